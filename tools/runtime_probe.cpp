// runtime-probe: the program's own frame and run-time with a body chosen by
// the first argument, to drive the error and fault paths from outside.
#include "app/frame.h"
#include "errors/run_time_error.h"
#include "platform/services.h"
#include "textio/text_stream.h"

namespace {

struct Arguments {
    char storage[4096];
    const char* items[16];
    int count;
};

constinit Arguments arguments = {};

void read_arguments() {
    std::size_t length = 0;
    if (!platform::get_command_line(arguments.storage, sizeof arguments.storage - 1, &length)) return;
    arguments.storage[length] = '\0';
    std::size_t i = 0;
    while (i < length && arguments.count < 16) {
        arguments.items[arguments.count++] = &arguments.storage[i];
        while (i < length && arguments.storage[i] != '\0') ++i;
        ++i;
    }
}

bool equal(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

// A decimal or 0x-hexadecimal unsigned number; false for anything else.
bool parse_number(const char* text, std::uint32_t* value) {
    std::uint64_t v = 0;
    int base = 10;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text += 2;
    }
    if (*text == '\0') return false;
    for (; *text; ++text) {
        int d;
        if (*text >= '0' && *text <= '9') d = *text - '0';
        else if (base == 16 && *text >= 'a' && *text <= 'f') d = *text - 'a' + 10;
        else if (base == 16 && *text >= 'A' && *text <= 'F') d = *text - 'A' + 10;
        else return false;
        v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
        if (v > 0xFFFFFFFFu) return false;
    }
    *value = static_cast<std::uint32_t>(v);
    return true;
}

void say(const textio::CountedString& text) {
    textio::write_text(textio::output, text, 0);
    textio::write_line_end(textio::output);
}

const char* argument(int index) { return index < arguments.count ? arguments.items[index] : ""; }

// --- exit-procs -----------------------------------------------------------

void exit_proc_third() { say("exit procedure 3"); }

void exit_proc_second() {
    say("exit procedure 2");
    app::exit_proc = exit_proc_third;
    app::halt(9);
}

void exit_proc_first() {
    say("exit procedure 1");
    app::exit_proc = exit_proc_second;
}

[[noreturn]] void usage() {
    say("usage: runtime-probe SCENARIO [ARGUMENT]");
    app::halt(2);
}

}  // namespace

namespace app {

void main_program() {
    initialize_modules();
    read_arguments();
    const char* scenario = argument(1);
    std::uint32_t n = 0;
    if (equal(scenario, "halt")) {
        if (!parse_number(argument(2), &n) || n > 255) usage();
        say("halting");
        halt(static_cast<std::uint8_t>(n));
    } else if (equal(scenario, "exit-procs")) {
        exit_proc = exit_proc_first;
        say("main program done");
        shut_down();
    }
    usage();
}

}  // namespace app
