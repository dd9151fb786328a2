// symbolize-report on real reports: each address named by the routine that
// made the call or faulted, not by the routine that happens to follow it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "process.h"
#include "report_parse.h"
#include "usage_answer.h"

namespace {

using e2e::Endpoint;

const std::string program = e2e::program(HYPOTENUSE_PATH);
const std::string probe = e2e::program(PROBE_PATH);
const std::string symbolizer = SYMBOLIZE_PATH;

struct Named {
    std::string address;  // as the report shows it, "$XXXXXXXX"
    std::string where;    // "FUNCTION at FILE:LINE" and the routines it is inlined into
};

struct Symbolized {
    std::string head;
    std::vector<Named> lines;
    int exit_status = -1;
};

Symbolized symbolize(const std::string& binary, const std::string& output) {
    const e2e::Result r = e2e::run(symbolizer, {.args = {binary}}, output);
    Symbolized s;
    s.exit_status = r.exit_status;
    std::istringstream in(r.out);
    std::string line;
    std::getline(in, s.head);
    while (std::getline(in, line)) {
        if (line.rfind("  $", 0) == 0) {
            s.lines.push_back({line.substr(2, 9), line.substr(13)});
        } else if (!s.lines.empty()) {
            s.lines.back().where += "\n" + line;
        }
    }
    return s;
}

bool names(const Named& n, const std::string& what) {
    return n.where.find(what) != std::string::npos;
}

TEST(SymbolizeReport, ClosedInputNamesTheStatementAndTheEntry) {
    // The report follows the program's text, there even on the same line.
    const std::string output = "c = " + e2e::run(program, {.in = Endpoint::closed}).out;
    const Symbolized s = symbolize(program, output);
    EXPECT_EQ(s.exit_status, 0);
    EXPECT_EQ(s.head, "Runtime error 6 at " + s.lines.at(0).address);
    ASSERT_EQ(s.lines.size(), 3u) << "the error address twice, one frame";
    EXPECT_TRUE(names(s.lines[0], "main_program() at ")) << s.lines[0].where;
    EXPECT_TRUE(names(s.lines[0], "main_program.cpp:")) << s.lines[0].where;
    EXPECT_EQ(s.lines[1].where, s.lines[0].where);
    EXPECT_TRUE(names(s.lines[2], "process_entry")) << s.lines[2].where;
}

TEST(SymbolizeReport, AFaultIsNamedByItsOwnInstruction) {
    const e2e::Result run = e2e::run(probe, {.args = {"null-read"}});
    const e2e::Report report = e2e::parse_report(run.out);
    ASSERT_TRUE(report.found);
    const Symbolized s = symbolize(probe, run.out);
    ASSERT_EQ(s.lines.size(), report.frames.size() + 2);
    EXPECT_TRUE(names(s.lines[0], "read_null()")) << s.lines[0].where;
    // The routine that called the faulting one, by its call.
    EXPECT_TRUE(names(s.lines[2], "runtime_probe.cpp:")) << s.lines[2].where;
    EXPECT_FALSE(names(s.lines[2], "read_null")) << s.lines[2].where;
    EXPECT_TRUE(names(s.lines.back(), "process_entry")) << s.lines.back().where;
}

TEST(SymbolizeReport, EveryFrameOfARecursion) {
    const e2e::Result run = e2e::run(probe, {.args = {"frames", "20"}});
    const Symbolized s = symbolize(probe, run.out);
    // The error address twice, the 19 activations that called another, the
    // scenario, main_program and the entry.
    ASSERT_EQ(s.lines.size(), 24u);
    for (int i = 0; i < 21; ++i) {
        EXPECT_TRUE(names(s.lines[i], "recurse_then_fail")) << i << ": " << s.lines[i].where;
    }
    EXPECT_FALSE(names(s.lines[21], "recurse_then_fail")) << s.lines[21].where;
    EXPECT_TRUE(names(s.lines[22], "main_program")) << s.lines[22].where;
    EXPECT_TRUE(names(s.lines[23], "process_entry")) << s.lines[23].where;
}

// The source folder.
const std::string source_folder = RT_SOURCE_DIR;

// "FILE:LINE" of the one line of a source file that holds `text`, FILE
// relative to the source folder, as the build's debug information names
// it wherever the build was made.
std::string line_of(const std::string& file, const std::string& text) {
    std::ifstream in(source_folder + "/" + file);
    std::string line;
    int number = 0;
    std::string found;
    while (std::getline(in, line)) {
        ++number;
        if (line.find(text) == std::string::npos) continue;
        EXPECT_EQ(found, "") << text << " is on more than one line of " << file;
        found = file + ":" + std::to_string(number);
    }
    EXPECT_NE(found, "") << text << " is on no line of " << file;
    return found;
}

// How the debug information names a routine of internal linkage that
// another is inlined into. GCC records no linkage name for such a routine,
// so only its bare name reaches the symbolizer; clang records the whole.
std::string inlined_into(const std::string& name) {
#ifdef RT_BUILT_BY_GCC
    return name;
#else
    return "(anonymous namespace)::" + name + "()";
#endif
}

// A fault of each family: its error address, on the first two lines, is
// the faulting instruction itself, named exactly by its function and line
// (the routine it was inlined into too); the first frame line is the
// return into the routine that called the faulting one, named by the line
// of that call.
TEST(SymbolizeReport, EachFaultFamilyByItsInstructionAndItsCall) {
    struct Case {
        const char* scenario;
        unsigned number;
        std::string error;  // the innermost routine's "FUNCTION at FILE:LINE"
        std::string inlined_into;  // the routine it is inlined into, or ""
        std::string first_frame;
    };
    const std::string store = "platform::x87::store_double(long double) at " +
                              line_of("platform/x87.h", "asm volatile(\"fstpl %0\\n\\t\"");
    const Case cases[] = {
        {"fdiv0", 200, store,
         inlined_into("real_divide_by_zero") + " at " +
             line_of("tools/runtime_probe.cpp", "store_double(q)"),
         line_of("tools/runtime_probe.cpp", "        real_divide_by_zero();")},
        {"sqrt-neg", 207, store,
         inlined_into("square_root_of_negative") + " at " +
             line_of("tools/runtime_probe.cpp", "square_root(minus_one)"),
         line_of("tools/runtime_probe.cpp", "        square_root_of_negative();")},
        {"null-read", 216,
         "(anonymous namespace)::read_null() at " +
             line_of("tools/runtime_probe.cpp", "void read_null()"),
         "", line_of("tools/runtime_probe.cpp", "{ read_null(); }")},
    };
    for (const Case& c : cases) {
        const e2e::Result run = e2e::run(probe, {.args = {c.scenario}});
        const Symbolized s = symbolize(probe, run.out);
        ASSERT_GE(s.lines.size(), 3u) << c.scenario << ": " << run.out;
        EXPECT_EQ(s.head.substr(0, s.head.find(" at ")),
                  "Runtime error " + std::to_string(c.number)) << c.scenario;
        std::string expected = c.error;
        if (!c.inlined_into.empty()) expected += "\n             inlined into " + c.inlined_into;
        EXPECT_EQ(s.lines[0].where, expected) << c.scenario;
        EXPECT_EQ(s.lines[1].address, s.lines[0].address) << c.scenario;
        EXPECT_EQ(s.lines[1].where, expected) << c.scenario << ": the second line";
        const std::string frame = s.lines[2].where.substr(0, s.lines[2].where.find('\n'));
        EXPECT_EQ(frame.substr(frame.rfind(" at ") + 4), c.first_frame) << c.scenario;
    }
}

// A stack overflow faults at whichever push first meets the guard: the
// routine's own entry or its call, as the target's code has it. So its
// error address is named by the routine and a line of it, and its first
// frame line by the recursive call.
TEST(SymbolizeReport, AStackOverflowByItsRoutineAndItsCall) {
    const e2e::Result run = e2e::run(probe, {.args = {"stack-overflow"}});
    const Symbolized s = symbolize(probe, run.out);
    ASSERT_GE(s.lines.size(), 3u) << run.out;
    const std::string call = line_of("tools/runtime_probe.cpp", "recurse_without_end(level + 1)");
    const std::string first = line_of("tools/runtime_probe.cpp", "void recurse_without_end(int");
    const std::string last = line_of("tools/runtime_probe.cpp", "sink = frame[0];");
    const auto line_number = [](const std::string& at) {
        return std::stoi(at.substr(at.rfind(':') + 1));
    };
    const std::string routine = "(anonymous namespace)::recurse_without_end(int) at ";
    for (int i : {0, 1}) {
        const std::string& where = s.lines[static_cast<std::size_t>(i)].where;
        ASSERT_EQ(where.rfind(routine, 0), 0u) << where;
        const std::string at = where.substr(routine.size());
        EXPECT_EQ(at.substr(0, at.rfind(':')), call.substr(0, call.rfind(':')));
        EXPECT_GE(line_number(at), line_number(first)) << where;
        EXPECT_LE(line_number(at), line_number(last)) << where;
    }
    EXPECT_EQ(s.lines[2].where, routine + call) << "the recursive call";
}

TEST(SymbolizeReport, AReturnAddressIsNamedByItsCallNotTheNextRoutine) {
    // error_at_caller's call is the last instruction of
    // open_standard_stream: the return address lies in the routine after.
    const e2e::Result run = e2e::run(probe, {.args = {"bad-mode"}});
    const Symbolized s = symbolize(probe, run.out);
    ASSERT_GE(s.lines.size(), 3u);
    EXPECT_TRUE(names(s.lines[0], "open_standard_stream")) << s.lines[0].where;
    EXPECT_TRUE(names(s.lines[1], "open_standard_stream")) << s.lines[1].where;
    EXPECT_TRUE(names(s.lines[2], "open_with_bad_mode")) << s.lines[2].where;
}

TEST(SymbolizeReport, CarriageReturnsAndTextAroundAreIgnored) {
    const e2e::Result run = e2e::run(probe, {.args = {"fault-in-exit-proc"}});
    const Symbolized plain = symbolize(probe, run.out);
    const Symbolized padded = symbolize(probe, "noise\r\nmore noise\r\n" + run.out + "after\r\n");
    ASSERT_FALSE(plain.lines.empty());
    EXPECT_EQ(padded.head, plain.head);
    ASSERT_EQ(padded.lines.size(), plain.lines.size());
    for (std::size_t i = 0; i < plain.lines.size(); ++i) {
        EXPECT_EQ(padded.lines[i].where, plain.lines[i].where);
        EXPECT_EQ(padded.lines[i].where.find('\r'), std::string::npos);
    }
    EXPECT_TRUE(names(plain.lines[0], "faulting_exit_proc")) << plain.lines[0].where;
}

// Twenty thousand frame lines, two addresses taking turns: each named in
// its place, in one addr2line run whatever the report's length.
TEST(SymbolizeReport, AReportOfAnyLengthFromASavedOutputFile) {
    const e2e::Result run = e2e::run(probe, {.args = {"frames", "3"}});
    const e2e::Report report = e2e::parse_report(run.out);
    ASSERT_EQ(report.frames.size(), 5u);
    const auto digits = [](std::uint32_t address) { return e2e::hex(address).substr(2); };
    const std::string recursion = "  $" + digits(report.frames[0]) + "\r\n";
    const std::string entry = "  $" + digits(report.frames[4]) + "\r\n";
    std::string output = run.out.substr(0, run.out.find("  $"));
    output += "  $" + digits(report.address) + "\r\n";
    for (int i = 0; i < 10000; ++i) output += recursion + entry;
    output += "\r\n";
    char path[] = "/tmp/symbolize-output-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_EQ(write(fd, output.data(), output.size()), static_cast<ssize_t>(output.size()));
    close(fd);
    const e2e::Result r = e2e::run(symbolizer, {.args = {probe, path}, .in = Endpoint::dev_null});
    unlink(path);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "Runtime error 2 at $" + digits(report.address));
    std::vector<std::string> named;
    while (std::getline(lines, line)) {
        if (line.rfind("  $", 0) == 0) named.push_back(line);
    }
    ASSERT_EQ(named.size(), 20002u);
    for (std::size_t i = 2; i < named.size(); ++i) {
        const bool in_recursion = i % 2 == 0;
        EXPECT_EQ(named[i].find("recurse_then_fail") != std::string::npos, in_recursion)
            << i << ": " << named[i];
        if (testing::Test::HasFailure()) break;
    }
}

// -h and --help give the usage with status 0; a wrong use of the command
// line is named in one line on standard error, and one more points to
// --help; a BINARY or OUTPUT that cannot serve is named in one line. Both
// with status 2, before any input is read.
TEST(SymbolizeReport, HelpAndWhatIsWrongWithAnArgument) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string error;
    };
    const Case cases[] = {
        {{"--help"}, 0, ""},
        {{"-h"}, 0, ""},
        {{"-h", "foo"}, 2, "-h takes no other argument"},
        {{"--help", probe}, 2, "--help takes no other argument"},
        {{}, 2, "no BINARY given"},
        {{probe, "/no/such/output", "x"}, 2, "too many arguments: at most BINARY and OUTPUT"},
        {{"--verbose"}, 2, "unknown option --verbose"},
        {{probe, "-", "--version"}, 2, "--version takes no other argument"},
    };
    const e2e::Usage usage = {"usage: symbolize-report BINARY [OUTPUT]\n",
                              {"  OUTPUT  a file holding the run's output", "where it is -",
                               "  ADDR2LINE  ", "  OBJDUMP    ", "c++filt", "  --version   ",
                               "Exit status:\n", "  2  a wrong argument\n"},
                              "symbolize-report"};
    for (const Case& c : cases) {
        const e2e::Result r = e2e::run(symbolizer, {.args = c.args}, "");
        e2e::expect_usage_answer(r, usage, c.status, "symbolize-report: " + c.error + "\n",
                                 c.args.empty() ? "(none)" : c.args.back());
    }
    const std::string script = SYMBOLIZE_PATH;
    const std::vector<std::pair<std::vector<std::string>, std::string>> unusable = {
        {{"/no/such/binary"}, "no such BINARY: /no/such/binary"},
        {{"--", "-binary"}, "no such BINARY: -binary"},
        {{"/"}, "cannot read BINARY: /"},
        {{script}, "BINARY is not an executable that objdump can read: " + script},
        {{probe, "/no/such/output"}, "no such OUTPUT file: /no/such/output"},
        {{probe, "/"}, "cannot read OUTPUT file: /"},
    };
    for (const auto& [args, error] : unusable) {
        const e2e::Result r = e2e::run(symbolizer, {.args = args}, "");
        EXPECT_EQ(r.exit_status, 2) << error;
        EXPECT_EQ(r.out, "") << error;
        EXPECT_EQ(r.err, "symbolize-report: " + error + "\n");
    }
}

// Never status 0 with less than every line: a write that fails, a limit on
// the file size, a step of the pipeline that loses lines without saying so.
TEST(SymbolizeReport, AFailedWriteOrALostLineIsAnErrorNeverSuccess) {
    const e2e::Result run = e2e::run(probe, {.args = {"frames", "300"}});
    const e2e::Report report = e2e::parse_report(run.out);
    ASSERT_TRUE(report.found);
    // The error address twice, then the frames.
    const std::string addresses = std::to_string(report.frames.size() + 2);

    const e2e::Result full = e2e::run(symbolizer, {.args = {probe}, .out = Endpoint::dev_full}, run.out);
    EXPECT_EQ(full.exit_status, 1);
    EXPECT_TRUE(full.err.ends_with(
        "symbolize-report: cannot write the named report to standard output\n")) << full.err;

    if (!e2e::on_windows()) {
        // Large enough for the report's addresses, too small for their names.
        const e2e::Result limited = e2e::run(
            symbolizer, {.args = {probe}, .out = Endpoint::file, .limits = {{RLIMIT_FSIZE, 8192}}},
            run.out);
        // Its own message and status, not an end by SIGXFSZ (153 in a
        // shell) nor the status of a wrong argument.
        EXPECT_EQ(limited.signal, 0);
        EXPECT_EQ(limited.exit_status, 1);
        EXPECT_NE(limited.err.find("symbolize-report: "), std::string::npos) << limited.err;
        EXPECT_TRUE(limited.err.ends_with("\n")) << limited.err;

        // Appended to a log that the limit leaves almost no room in: its
        // own files fit, its last write does not.
        const e2e::Result small = e2e::run(probe, {.args = {"frames", "3"}});
        char log[] = "/tmp/symbolize-log-XXXXXX";
        const int log_fd = mkstemp(log);
        const std::string filler(8000, 'x');
        ASSERT_EQ(write(log_fd, filler.data(), filler.size()), static_cast<ssize_t>(filler.size()));
        close(log_fd);
        const std::string append = "exec '" + symbolizer + "' '" + probe + "' >>'" + log + "'";
        const e2e::Result appended = e2e::run(
            "/bin/sh", {.args = {"-c", append}, .limits = {{RLIMIT_FSIZE, 8192}}}, small.out);
        unlink(log);
        EXPECT_EQ(appended.signal, 0);
        EXPECT_EQ(appended.exit_status, 1);
        EXPECT_TRUE(appended.err.ends_with(
            "symbolize-report: cannot write the named report to standard output\n")) << appended.err;
    }

    // An addr2line that names the first two addresses and then stops, as one
    // whose writes fail may, with status 0.
    char path[] = "/tmp/short-addr2line-XXXXXX";
    const int fd = mkstemp(path);
    const std::string script = "#!/bin/sh\n'" + e2e::binary_tool("addr2line") +
                               "' \"$@\" | head -n 6\n";
    ASSERT_EQ(write(fd, script.data(), script.size()), static_cast<ssize_t>(script.size()));
    close(fd);
    chmod(path, 0700);
    const std::string command = "ADDR2LINE=" + std::string(path) + " exec '" + symbolizer + "' '" +
                                probe + "'";
    const e2e::Result lost = e2e::run("/bin/sh", {.args = {"-c", command}}, run.out);
    unlink(path);
    EXPECT_EQ(lost.exit_status, 1);
    EXPECT_EQ(lost.out, "");
    EXPECT_TRUE(lost.err.starts_with("symbolize-report: named ")) << lost.err;
    EXPECT_TRUE(lost.err.ends_with(" of the report's " + addresses + " addresses\n")) << lost.err;
}

// Its reader going away ends it as it ends any filter: by SIGPIPE, which
// the shell shows as 141.
TEST(SymbolizeReport, AReaderThatGoesAwayEndsItBySigpipe) {
    const e2e::Result run = e2e::run(probe, {.args = {"frames", "300"}});
    const e2e::Result r = e2e::run(symbolizer, {.args = {probe}, .out = Endpoint::broken_pipe}, run.out);
    EXPECT_EQ(r.exit_status, 141);
    EXPECT_EQ(r.err, "");
}

// A report given with another program is refused, never named by that
// program's routines: a return address outside its code, or most of them
// following none of its calls. Which of the two it meets depends on where
// each linker puts the code.
TEST(SymbolizeReport, AReportOfAnotherProgramIsRefused) {
    const e2e::Result run = e2e::run(probe, {.args = {"frames", "3"}});
    ASSERT_TRUE(e2e::parse_report(run.out).found);
    for (const std::string& other : {e2e::program(FORMAT_REAL_PATH), program}) {
        const e2e::Result r = e2e::run(symbolizer, {.args = {other}}, run.out);
        EXPECT_EQ(r.exit_status, 1) << other;
        EXPECT_EQ(r.out, "") << other;
        const bool outside = r.err.starts_with("symbolize-report: $") &&
                             r.err.find(" lies outside the code of " + other + ": ") !=
                                 std::string::npos;
        const bool no_call = r.err.starts_with(
            "symbolize-report: fewer than half of the return addresses follow a call in " + other +
            ": ");
        EXPECT_TRUE(outside || no_call) << r.err;
        EXPECT_TRUE(r.err.ends_with(": the report is not from this program\n")) << r.err;
    }
    // Its own program names it.
    EXPECT_EQ(e2e::run(symbolizer, {.args = {probe}}, run.out).exit_status, 0);
}

TEST(SymbolizeReport, NoReportIsAnError) {
    const e2e::Result r = e2e::run(symbolizer, {.args = {probe}}, "halting\r\n");
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "symbolize-report: no run-time error report in the output\n");
}

// OUTPUT "-" is standard input, as no OUTPUT is; after "--" a name that
// begins with "-" is an argument.
TEST(SymbolizeReport, OutputDashIsStandardInput) {
    const e2e::Result run = e2e::run(probe, {.args = {"frames", "3"}});
    const e2e::Result plain = e2e::run(symbolizer, {.args = {probe}}, run.out);
    ASSERT_EQ(plain.exit_status, 0) << plain.err;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{probe, "-"}, {"--", probe, "-"}, {probe, "--", "-"}}) {
        const e2e::Result r = e2e::run(symbolizer, {.args = args}, run.out);
        EXPECT_EQ(r.exit_status, 0) << args[0] << ": " << r.err;
        EXPECT_EQ(r.out, plain.out) << args[0];
        EXPECT_EQ(r.err, "");
    }
}

// A tool it needs that is not there is named as missing, with status 1:
// neither BINARY blamed nor the shell's own words.
TEST(SymbolizeReport, AMissingToolIsNamedAsMissing) {
    const e2e::Result run = e2e::run(probe, {.args = {"frames", "3"}});
    char folder[] = "/tmp/symbolize-path-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    struct Case {
        const char* tool;
        std::string error;
    };
    const Case cases[] = {
        {"objdump", "objdump is missing: no command 'objdump' (binutils has one; OBJDUMP names "
                    "another)"},
        {"addr2line", "addr2line is missing: no command 'addr2line' (binutils has one; "
                      "ADDR2LINE names another)"},
        {"c++filt", "c++filt is missing: no command 'c++filt' on the PATH (binutils has one)"},
    };
    for (const Case& c : cases) {
        // A PATH of every command of the system's but the one.
        const std::string bin = std::string(folder) + "/" + c.tool;
        const std::string make_path =
            "mkdir '" + bin + "' && for f in /usr/bin/* /bin/*; do n=${f##*/}; "
            "[ \"$n\" = '" + c.tool + "' ] || [ -e \"" + bin + "/$n\" ] || ln -s \"$f\" \"" +
            bin + "/$n\"; done";
        ASSERT_EQ(e2e::run("/bin/sh", {.args = {"-c", make_path}}).exit_status, 0) << c.tool;
        const std::string command =
            "PATH='" + bin + "' exec '" + symbolizer + "' '" + probe + "'";
        const e2e::Result r = e2e::run("/bin/sh", {.args = {"-c", command}}, run.out);
        EXPECT_EQ(r.exit_status, 1) << c.tool;
        EXPECT_EQ(r.out, "") << c.tool;
        EXPECT_EQ(r.err, "symbolize-report: " + c.error + "\n");
    }
    e2e::run("/bin/rm", {.args = {"-rf", folder}});
}

// The output's lines may be of any length: the report is found after
// text of any length on its head's line, wherever the pieces it is read
// in begin and end (every 4 KiB), and a line that only ends like a frame
// line ends the report. An output of one endless line is refused as
// holding no report.
TEST(SymbolizeReport, LinesOfAnyLengthAroundTheReport) {
    const e2e::Result run = e2e::run(program, {.in = Endpoint::closed});
    const std::string report = run.out.substr(run.out.find("Runtime error"));
    const e2e::Result plain = e2e::run(symbolizer, {.args = {program}}, report);
    ASSERT_EQ(plain.exit_status, 0) << plain.err;
    for (const std::size_t before :
         {std::size_t{1}, std::size_t{4050}, std::size_t{4070}, std::size_t{4080},
          std::size_t{4090}, std::size_t{4095}, std::size_t{4096}, std::size_t{4100},
          std::size_t{8170}, std::size_t{1} << 20}) {
        const e2e::Result r = e2e::run(
            symbolizer, {.args = {program}}, "x\n" + std::string(before, 'c') + report);
        EXPECT_EQ(r.exit_status, 0) << before << ": " << r.err;
        EXPECT_EQ(r.out, plain.out) << before;
    }
    // The report's head and the error address again, then a line that
    // runs into the next piece with what a frame line holds, after other
    // text: only its end is kept, and that is no frame line, so the report
    // ends before it.
    const std::size_t frame = report.find("  $", report.find("  $") + 1);
    std::string head = report.substr(0, frame);
    std::erase(head, '\r');
    const std::string cut_short = head + std::string(4096 - 64 - head.size(), 'c') + "  $" +
                                  std::string(100, '0') + report.substr(frame + 3);
    const e2e::Result cut = e2e::run(symbolizer, {.args = {program}}, cut_short);
    EXPECT_EQ(cut.exit_status, 0) << cut.err;
    std::size_t three_lines = 0;
    for (int i = 0; i < 3; ++i) three_lines = plain.out.find('\n', three_lines) + 1;
    EXPECT_EQ(cut.out, plain.out.substr(0, three_lines)) << "the head and two addresses";

    const e2e::Result endless =
        e2e::run(symbolizer, {.args = {program}}, std::string(std::size_t{32} << 20, 'c'));
    EXPECT_EQ(endless.exit_status, 1);
    EXPECT_EQ(endless.out, "");
    EXPECT_EQ(endless.err, "symbolize-report: no run-time error report in the output\n");
}

}  // namespace
