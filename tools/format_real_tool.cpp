// format-real [FILE]...: answers lines "VALUE WIDTH DECIMALS KIND", from
// each FILE in turn or from standard input (no FILE, or -), with the text
// of format_real between square brackets, one line each.
//
// VALUE is a decimal number read as a double (correctly rounded; inf, -inf,
// nan and -0 too) and widened exactly, or 0x and 20 hexadecimal digits of
// the raw 80-bit value: 4 for sign and exponent, then 16 for the
// significand. A malformed line is named on standard error by its file and
// number and ends the run with status 1, after the lines before it have
// been answered. A FILE that cannot be opened or read is named there with
// the system's reason, and the others are still read; the status is then 1.
// A failed write of standard output is named too, and ends the run with 1.
//
// It is a filter: input and output go through buffers of their own, in
// large reads and writes, and a non-blocking input or output is waited for.
// Like any filter it keeps SIGPIPE's default action on Linux: when its
// reader goes away it ends by that signal. Windows has no such signal, and
// there a reader that has gone is a failed write. A file-size limit is a
// failed write like a full disk, named with status 1, not an end by SIGXFSZ.
//
// Its lines end in a line feed alone on every system, the Windows build's
// too: the answers are the same bytes wherever they are made, and compare
// byte for byte.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <fcntl.h>
#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

#include "platform/x87.h"
#include "textio/real/extended80.h"
#include "textio/real/format_real.h"

namespace {

// The longest line, line end not counted.
constexpr std::size_t max_line = 1000;

// --- the standard streams ----------------------------------------------------

long read_some(int fd, char* destination, std::size_t count) {
#if defined(_WIN32)
    return _read(fd, destination, static_cast<unsigned>(count));
#else
    return read(fd, destination, count);
#endif
}

long write_some(int fd, const char* source, std::size_t count) {
#if defined(_WIN32)
    const long n = _write(fd, source, static_cast<unsigned>(count));
    // A pipe whose reader has gone: the C library calls it an invalid
    // argument, the system's code says what it is (Wine gives the last).
    if (n < 0) {
        const DWORD code = GetLastError();
        if (code == ERROR_NO_DATA || code == ERROR_BROKEN_PIPE ||
            code == ERROR_PIPE_NOT_CONNECTED) {
            errno = EPIPE;
        }
    }
    return n;
#else
    return write(fd, source, count);
#endif
}

// A FILE for reading, or -1 with errno set.
int open_for_reading(const char* path) {
#if defined(_WIN32)
    return _open(path, _O_RDONLY | _O_BINARY);
#else
    return open(path, O_RDONLY | O_CLOEXEC);
#endif
}

void close_file(int fd) {
#if defined(_WIN32)
    _close(fd);
#else
    close(fd);
#endif
}

// Waits until a non-blocking descriptor has more for a read, or takes more
// for a write; false if it cannot.
bool wait_ready(int fd, bool for_reading) {
#if defined(_WIN32)
    (void)fd;
    (void)for_reading;
    return false;
#else
    pollfd entry = {fd, static_cast<short>(for_reading ? POLLIN : POLLOUT), 0};
    int ret;
    do {
        ret = poll(&entry, 1, -1);
    } while (ret < 0 && errno == EINTR);
    return ret > 0;
#endif
}

// Writes all of it, through interruptions, short writes and a full
// non-blocking pipe; false with errno set when the descriptor refuses.
bool write_all(int fd, const char* bytes, std::size_t count) {
    while (count > 0) {
        const long n = write_some(fd, bytes, count);
        if (n > 0) {
            bytes += n;
            count -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            const int saved = errno;
            if (!wait_ready(fd, false)) {
                errno = saved;
                return false;
            }
        } else {
            if (n == 0) errno = ENOSPC;  // took nothing and said nothing
            return false;
        }
    }
    return true;
}

// One message, in one write: "format-real: " and the parts, then a line end.
void say_on_stderr(std::initializer_list<const char*> parts) {
    char message[512] = "format-real: ";
    std::size_t length = std::strlen(message);
    for (const char* part : parts) {
        const std::size_t n = std::min(std::strlen(part), sizeof message - 1 - length);
        std::memcpy(message + length, part, n);
        length += n;
    }
    message[length++] = '\n';
    write_all(2, message, length);
}

[[noreturn]] void fail_io(const char* what) {
    say_on_stderr({what, ": ", std::strerror(errno)});
    std::exit(1);
}

class Output {
public:
    // Room for one more answer: a counted string, two brackets, a line feed.
    static constexpr std::size_t max_answer = platform::CountedString::capacity + 3;

    char* reserve() {
        if (sizeof buffer_ - used_ < max_answer) flush();
        return buffer_ + used_;
    }
    void commit(std::size_t count) { used_ += count; }
    void flush() {
        if (used_ > 0 && !write_all(1, buffer_, used_)) fail_io("cannot write standard output");
        used_ = 0;
    }

private:
    char buffer_[64 * 1024];
    std::size_t used_ = 0;
};

class Input {
public:
    explicit Input(Output& answers) : answers_(answers) {}

    // Starts on another open descriptor, with nothing read from it yet.
    void start(int fd) {
        fd_ = fd;
        begin_ = end_ = 0;
        at_end_ = false;
        read_error_ = 0;
    }

    // The errno of the read that failed, or 0: a failed read ends the
    // input as its end does, and the caller names it.
    int read_error() const { return read_error_; }

    // The next line without its line end (LF, or CR LF), or false at the end
    // of the input. A line longer than max_line is reported as soon as its
    // byte past the limit has been read, not at its end.
    bool next_line(const char** line, std::size_t* length, bool* too_long) {
        *too_long = false;
        std::size_t scanned = 0;
        for (;;) {
            const char* start = buffer_ + begin_;
            const std::size_t available = end_ - begin_;
            const void* lf = std::memchr(start + scanned, '\n', available - scanned);
            if (lf != nullptr) {
                std::size_t n = static_cast<std::size_t>(static_cast<const char*>(lf) - start);
                begin_ += n + 1;
                if (n > 0 && start[n - 1] == '\r') --n;
                *line = start;
                *length = n;
                *too_long = n > max_line;
                return true;
            }
            scanned = available;
            // Past the limit: max_line bytes and a CR may still end well.
            if (available > max_line + 1 ||
                (available == max_line + 1 && start[max_line] != '\r')) {
                *too_long = true;
                return true;
            }
            if (read_error_ != 0) return false;
            if (at_end_) {
                if (available == 0) return false;
                begin_ = end_;  // the last line, without a line end
                *line = start;
                *length = available;
                *too_long = available > max_line;
                return true;
            }
            refill();
        }
    }

    // The bytes read and not yet taken, for a reader that finds the end of
    // a line itself; take_through(lf) takes them up to the line end at lf.
    const char* unread_begin() const { return buffer_ + begin_; }
    const char* unread_end() const { return buffer_ + end_; }
    void take_through(const char* lf) { begin_ = static_cast<std::size_t>(lf + 1 - buffer_); }

private:
    void refill() {
        // What is answered goes out before a read that may wait: a person
        // at a terminal, or a program that feeds a line and waits for its
        // answer, gets it when the line ends; a file read in large pieces
        // costs a write per piece.
        answers_.flush();
        if (begin_ > 0) {
            std::memmove(buffer_, buffer_ + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
        }
        for (;;) {
            const long n = read_some(fd_, buffer_ + end_, sizeof buffer_ - end_);
            if (n > 0) {
                end_ += static_cast<std::size_t>(n);
                return;
            }
            if (n == 0) {
                at_end_ = true;
                return;
            }
            if (errno == EINTR) continue;
            // A non-blocking input left so by whoever started the filter
            // is waited for, as a blocking one would be.
            if (errno == EAGAIN) {
                const int saved = errno;
                if (wait_ready(fd_, true)) continue;
                errno = saved;
            }
            read_error_ = errno;
            return;
        }
    }

    Output& answers_;
    char buffer_[64 * 1024];  // far more than a line
    int fd_ = 0;
    std::size_t begin_ = 0, end_ = 0;
    bool at_end_ = false;
    int read_error_ = 0;
};

// --- the fields --------------------------------------------------------------

bool is_kind(std::int32_t kind) {
    return kind >= textio::real::kind_single && kind <= textio::real::kind_float128;
}

// Fields are separated by blanks and tabs.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

struct Field {
    const char* begin;
    const char* end;
    std::size_t size() const { return static_cast<std::size_t>(end - begin); }
};

bool parse_hex80(Field f, textio::real::Extended80* value) {
    if (f.size() != 22) return false;
    std::uint64_t parts[2] = {0, 0};
    for (int i = 0; i < 20; ++i) {
        const char c = f.begin[2 + i];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return false;
        std::uint64_t& part = i < 4 ? parts[0] : parts[1];
        part = (part << 4) | static_cast<std::uint64_t>(digit);
    }
    *value = textio::real::Extended80(static_cast<std::uint16_t>(parts[0]), parts[1]);
    return true;
}

// An infinity or a NaN, told by the bits: no arithmetic on the value, which
// the program's control word would let fault.
bool is_special(double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return ((bits >> 52) & 0x7FF) == 0x7FF;
}

// Whether `f` is exactly `word` (lower case), in any case.
bool spelled(Field f, const char* word) {
    for (const char* p = f.begin; p != f.end; ++p, ++word) {
        if (*word == '\0' || (*p | 0x20) != *word) return false;
    }
    return *word == '\0';
}

// A decimal number with an optional sign, or inf or nan in any case.
bool parse_value(Field f, textio::real::Extended80* value) {
    if (f.size() > 1 && f.begin[0] == '0' && (f.begin[1] == 'x' || f.begin[1] == 'X')) {
        return parse_hex80(f, value);
    }
    Field digits = f;
    if (digits.begin != digits.end && *digits.begin == '+') ++digits.begin;
    if (digits.begin != digits.end && (*digits.begin == '+' || (*digits.begin == '-' &&
                                                                 digits.begin != f.begin))) {
        return false;
    }
    double d;
    const std::from_chars_result r = std::from_chars(digits.begin, digits.end, d);
    if (r.ptr != digits.end) return false;
    if (r.ec == std::errc::result_out_of_range) {
        // Past the double's range: the correctly rounded result is an
        // infinity, a subnormal or a zero, which strtod gives.
        char text[max_line + 1];
        std::memcpy(text, digits.begin, digits.size());
        text[digits.size()] = '\0';
        d = std::strtod(text, nullptr);
    } else if (r.ec != std::errc()) {
        return false;
    } else if (is_special(d)) {
        // The named specials only as "inf" and "nan": not "infinity", not
        // "nan(...)".
        if (*digits.begin == '-') ++digits.begin;
        if (!spelled(digits, "inf") && !spelled(digits, "nan")) return false;
    }
    *value = textio::real::Extended80::from_double(d);
    return true;
}

bool parse_int(Field f, std::int32_t* out) {
    const char* digits = f.begin;
    if (digits != f.end && *digits == '+') ++digits;
    if (digits != f.end && *digits == '+') return false;
    if (digits != f.end && *digits == '-' && digits != f.begin) return false;
    const std::from_chars_result r = std::from_chars(digits, f.end, *out);
    return r.ptr == f.end && r.ec == std::errc() && digits != f.end;
}

enum class Split { ok, empty, wrong_count, nul };

// Splits on blanks and tabs into exactly `count` fields, in the one pass
// that also finds a NUL anywhere in the line.
Split split(const char* line, std::size_t length, Field* fields, int count) {
    const char* p = line;
    const char* end = line + length;
    int found = 0;
    bool extra = false;
    for (;;) {
        while (p != end && is_blank(*p)) ++p;
        if (p == end) break;
        Field field = {p, p};
        while (p != end && !is_blank(*p)) {
            if (*p == '\0') return Split::nul;
            ++p;
        }
        field.end = p;
        if (found < count) fields[found++] = field;
        else extra = true;
    }
    if (found == 0) return Split::empty;
    return found == count && !extra ? Split::ok : Split::wrong_count;
}

// A decimal 32-bit integer at p, as from_chars reads one (a '-' or not,
// then digits), for the short fields of the common line; null where there
// is no digit or the number needs more than ten digits or 32 bits, which
// the general path then reads and names.
const char* read_small_int(const char* p, const char* end, std::int32_t* out) {
    const bool negative = p != end && *p == '-';
    const char* const digits = p + (negative ? 1 : 0);
    const char* q = digits;
    std::int64_t v = 0;
    while (q != end && q - digits <= 10 && static_cast<unsigned char>(*q - '0') < 10) {
        v = v * 10 + (*q - '0');
        ++q;
    }
    if (q == digits || q - digits > 10) return nullptr;
    if (negative) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return nullptr;
    *out = static_cast<std::int32_t>(v);
    return q;
}

// The common line in one pass, straight from the input buffer: a finite
// decimal VALUE and three integers without a '+', each ended by a blank, a
// tab or the line end, and a line end (LF or CR LF) within the buffer and
// the length limit. Each number is read where it starts and ends where its
// reading stops, so no byte is looked at twice and the line end needs no
// search of its own. Returns the LF, or nullptr for anything else (a sign
// '+', a raw value, inf or nan, a value out of range, a NUL, a malformed
// field, a line not yet read to its end), which the general path reads the
// same way or names what is wrong with.
const char* parse_plain_line(const char* line, const char* limit, textio::real::Extended80* value,
                             std::int32_t* width, std::int32_t* decimals, std::int32_t* kind) {
    const char* p = line;
    auto line_end = [](char c) { return c == '\n' || c == '\r'; };
    auto next_field = [&]() {
        while (p != limit && is_blank(*p)) ++p;
        return p != limit && *p != '+' && !line_end(*p);
    };
    auto field_ended = [&](const char* at) { return at != limit && (is_blank(*at) || line_end(*at)); };

    if (!next_field()) return nullptr;
    double d;
    const std::from_chars_result r = std::from_chars(p, limit, d);
    if (r.ec != std::errc() || !field_ended(r.ptr) || is_special(d)) return nullptr;
    p = r.ptr;
    for (std::int32_t* out : {width, decimals, kind}) {
        if (!next_field()) return nullptr;
        const char* const after = read_small_int(p, limit, out);
        if (after == nullptr || !field_ended(after)) return nullptr;
        p = after;
    }
    while (p != limit && is_blank(*p)) ++p;
    const char* const content_end = p;
    if (p != limit && *p == '\r') ++p;
    if (p == limit || *p != '\n') return nullptr;
    if (content_end - line > static_cast<std::ptrdiff_t>(max_line) || !is_kind(*kind)) {
        return nullptr;
    }
    *value = textio::real::Extended80::from_double(d);
    return p;
}

constexpr char usage_text[] =
    "usage: format-real [FILE]...\n"
    "  or:  format-real -h | --help | --version\n"
    "\n"
    "Reads lines \"VALUE WIDTH DECIMALS KIND\" from each FILE in turn, or from\n"
    "standard input where FILE is - or none is given, and answers each with the\n"
    "run-time's text of the real number between square brackets, one line each,\n"
    "on standard output. -- ends the options: a FILE after it may begin with -.\n"
    "\n"
    "  VALUE     a decimal number, read as the nearest double (inf, nan and -0\n"
    "            too, in any case, with a sign); or 0x and 20 hexadecimal digits\n"
    "            of a raw 80-bit extended value: 4 for the sign and exponent,\n"
    "            16 for the significand\n"
    "  WIDTH     the least width of the text, a whole number from -2147483648 to\n"
    "            2147483647: blanks pad a shorter text to WIDTH characters, but\n"
    "            to no more than 255 in all; a longer text is not cut, and -32767\n"
    "            means no width (the kind's own)\n"
    "  DECIMALS  a whole number from -2147483648 to 2147483647: from 0, the fixed\n"
    "            form with that many decimals (at most the kind's digits); below\n"
    "            0 (say -1), the scientific form d.dddE+xxx\n"
    "  KIND      the type the value came from, which sets the digits and the\n"
    "            rounding: 0 single, 1 double, 2 extended, 3 int64, 4 fixed4 (a\n"
    "            64-bit integer counted in ten-thousandths), 5 float128\n"
    "\n"
    "Fields are separated by blanks or tabs. A line ends in LF or CR LF and\n"
    "holds at most 1,000 bytes; an empty line is an error. Each answer ends in\n"
    "LF alone, on every system. A malformed line is named on standard error as\n"
    "FILE:LINE (standard input as -) after the lines before it are answered, and\n"
    "ends the run with status 1. A FILE that cannot be opened or read is named\n"
    "with the system's reason, and the other FILEs are still read. What is\n"
    "answered goes out before each read that may wait, so a line typed at a\n"
    "terminal is answered when it ends.\n"
    "\n"
    "  -h, --help  show this text and exit\n"
    "  --version   show the name and version and exit\n"
    "\n"
    "Exit status: 0 when every line is answered; 1 after a malformed line, a\n"
#if defined(_WIN32)
    "FILE that could not be read or a failed write (a reader that has gone\n"
    "away is one); 2 for a wrong argument.\n"
#else
    "FILE that could not be read or a failed write; 2 for a wrong argument.\n"
    "When its reader goes away it ends by SIGPIPE, as any filter does.\n"
#endif
    "\n"
    "Example: echo '5 -32767 -1 1' | format-real    gives [ 5.000000000000000E+000]\n";

constexpr char version_text[] = "format-real (" RT_PROJECT_NAME ") " RT_PROJECT_VERSION "\n";

// What the first and last fields can be, for the messages that refuse them.
constexpr char value_rule[] =
    "VALUE must be a decimal number, inf or nan, or 0x and 20 hexadecimal digits";
constexpr char kind_rule[] =
    "KIND must be 0 to 5 (0 single, 1 double, 2 extended, 3 int64, 4 fixed4, 5 float128)";

[[noreturn]] void answer_and_exit(const char* text, std::size_t length) {
    if (!write_all(1, text, length)) fail_io("cannot write standard output");
    std::exit(0);
}

// A wrong argument: what is wrong with it, where to read more, status 2.
[[noreturn]] void usage_error(std::initializer_list<const char*> parts) {
    say_on_stderr(parts);
    constexpr char more[] = "Try 'format-real --help' for more information.\n";
    write_all(2, more, sizeof more - 1);
    std::exit(2);
}

// The FILE arguments, in order, in argv's own storage (the options and the
// first "--" taken out); none for standard input. -h, --help and --version
// answer alone on the command line.
int read_arguments(int argc, char** argv) {
    int files = 0;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (options_ended || arg == "-" || arg.empty() || arg[0] != '-') {
            argv[files++] = argv[i];
        } else if (arg == "--") {
            options_ended = true;
        } else if (arg == "-h" || arg == "--help" || arg == "--version") {
            if (argc != 2) usage_error({argv[i], " takes no other argument"});
            if (arg == "--version") answer_and_exit(version_text, sizeof version_text - 1);
            answer_and_exit(usage_text, sizeof usage_text - 1);
        } else {
            usage_error({"unknown option '", argv[i], "'"});
        }
    }
    return files;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
    // Lines end in a line feed alone on every system.
    _setmode(0, _O_BINARY);
    _setmode(1, _O_BINARY);
    _setmode(2, _O_BINARY);
#else
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    const int files = read_arguments(argc, argv);
    platform::x87::reset_fpu();
    static Output output;
    static Input input(output);
    int status = 0;
    // Standard input is named "-" in the messages, as it is on the command
    // line, whether it was given so or implied.
    const char* name = "-";
    unsigned long line_number = 0;
    char number_text[24];

    auto reject = [&](const char* why) {
        output.flush();
        const std::to_chars_result r =
            std::to_chars(number_text, number_text + sizeof number_text - 1, line_number);
        *r.ptr = '\0';
        say_on_stderr({name, ":", number_text, ": ", why});
        std::exit(1);
    };

    for (int file = 0; file < (files == 0 ? 1 : files); ++file) {
        name = files == 0 ? "-" : argv[file];
        const bool standard_input = std::strcmp(name, "-") == 0;
        const int fd = standard_input ? 0 : open_for_reading(name);
        if (fd < 0) {
            const int reason = errno;
            output.flush();
            say_on_stderr({name, ": ", std::strerror(reason)});
            status = 1;
            continue;
        }
        input.start(fd);
        line_number = 0;
        for (;;) {
            textio::real::Extended80 value(0, 0);
            std::int32_t width, decimals, kind;
            const char* const lf = parse_plain_line(input.unread_begin(), input.unread_end(),
                                                    &value, &width, &decimals, &kind);
            if (lf != nullptr) {
                input.take_through(lf);
                ++line_number;
            } else {
                // Everything else, and every error, field by field.
                const char* line;
                std::size_t length;
                bool too_long;
                if (!input.next_line(&line, &length, &too_long)) break;
                ++line_number;
                if (too_long) reject("line longer than 1000 bytes");
                Field fields[4];
                const Split split_as = split(line, length, fields, 4);
                if (split_as == Split::nul) reject("line holds a NUL byte");
                // A CR that is not the one of the line's CR LF: before the
                // line's last byte, or last with no LF after it.
                if (std::memchr(line, '\r', length) != nullptr) {
                    reject("a CR without its LF; a line ends in LF or CR LF");
                }
                if (split_as == Split::empty) {
                    reject("empty line; expected VALUE WIDTH DECIMALS KIND");
                }
                if (split_as != Split::ok) {
                    reject("expected 4 fields, VALUE WIDTH DECIMALS KIND, separated by blanks");
                }
                if (!parse_value(fields[0], &value)) reject(value_rule);
                if (!parse_int(fields[1], &width)) {
                    reject("WIDTH must be a whole number from -2147483648 to 2147483647");
                }
                if (!parse_int(fields[2], &decimals)) {
                    reject("DECIMALS must be a whole number from -2147483648 to 2147483647");
                }
                if (!parse_int(fields[3], &kind) || !is_kind(kind)) reject(kind_rule);
            }

            char* out = output.reserve();
            const platform::CountedString text =
                textio::real::format_real(value, width, decimals, kind);
            out[0] = '[';
            // Nearly every text fits one fixed-size copy, which the compiler
            // makes two vector moves instead of a call; the bytes it takes
            // past the text land where the next text goes.
            constexpr std::size_t short_text = 32;
            if (text.length <= short_text) {
                std::memcpy(out + 1, text.bytes, short_text);
            } else {
                std::memcpy(out + 1, text.bytes, text.length);
            }
            out[1 + text.length] = ']';
            out[2 + text.length] = '\n';
            output.commit(3u + text.length);
        }
        if (input.read_error() != 0) {
            output.flush();
            say_on_stderr({name, ": ", std::strerror(input.read_error())});
            status = 1;
        }
        if (!standard_input) close_file(fd);
    }
    output.flush();
    return status;
}
