// Wine's start: the classifier that tells a run Wine ended before the
// program started from the program's own failure, and Wine's own failure
// at a run's end from the program's, on crafted evidence (Wine's words as
// it prints them);
// and, under Wine, the launcher's part end to end: every Wine process it
// starts, and every one those start, runs without address randomisation,
// and a run that Wine really ends before the program fails its case with
// Wine's words.
#include <dirent.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/personality.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "process.h"
#include "wine_start.h"

namespace {

constexpr const char* shared_page =
    "err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: c0000018\n";

struct Evidence {
    const char* what;
    int status;
    const char* out;
    const char* err;
    const char* start_lines;  // the start failures found, "" for none
    const char* end_lines = "";  // the failures at the run's end found
};

const Evidence evidence[] = {
    // Wine ended the run before the program's first instruction.
    {"the loader's heap over the shared page", 1, "", shared_page, shared_page},
    {"the same with the thread's number", 1, "",
     "0024:err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: "
     "c0000018\n",
     "0024:err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: "
     "c0000018\n"},
    {"no line end at the end", 1, "",
     "err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: c0000018",
     shared_page},
    {"a carriage return before the line end", 1, "",
     "err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: c0000018\r\n",
     "err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: c0000018\r\n"},
    {"a missing executable", 1, "", "wine: failed to open L\"Z:\\\\nothing.exe\": c0000135\n",
     "wine: failed to open L\"Z:\\\\nothing.exe\": c0000135\n"},
    {"no ntdll", 1, "", "wine: could not load ntdll.so: cannot open shared object file\n",
     "wine: could not load ntdll.so: cannot open shared object file\n"},
    // A program that a test program starts, whose own Wine ended before it:
    // the test program's words follow Wine's, with its own status.
    {"the injected program's Wine", 125, "",
     "err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: c0000018\n"
     "service-injector: cannot start the program (error 1359)\n",
     shared_page},

    // The program ran: its failure is its own.
    {"the program's report", 2, "Runtime error 2 at $0040100A\r\n", "", ""},
    // Silent: WINEDEBUG hid the virtual channel's errors. Nothing shows that
    // Wine ended the run, so it counts as the program's.
    {"status 1 and nothing printed", 1, "", "", ""},
    {"a note before a normal run", 0, "c =  5.000000000000000E+000\r\n",
     "wine: configuration in L\"/tmp/prefix\" has been updated.\n", ""},
    {"a note before a failed run", 1, "",
     "wine: created the configuration directory '/tmp/prefix'\n", ""},
    {"an unhandled exception", 1, "",
     "wine: Unhandled page fault on read access to 0000000000000000 at address 0000000140001000 "
     "(thread 0024), starting debugger...\n",
     ""},
    {"an unimplemented function", 1, "",
     "wine: Call from 00006FFFFFF4A4E2 to unimplemented function kernel32.dll.Nothing, "
     "aborting\n",
     ""},
    {"a second stack overflow", 1, "Runtime error 202 at $00000000004028F7\r\n",
     "0304:err:virtual:virtual_setup_exception stack overflow 1808 bytes addr 0x4028f7 stack "
     "0x208f0 (0x20000-0x21000-0x120000)\n",
     ""},

    // Wine failed as the run ended, after the program ran: the case's own
    // checks judge it, told whose the error output is.
    {"Wine's client threads cut off at a process's end", 203,
     "Runtime error 203 at $0040100A\r\n", "wine client error:108: wine client error:10c: ", "",
     "wine client error:108: wine client error:10c: \n"},
    {"a client thread's whole message", 0, "c =  5.000000000000000E+000\r\n",
     "wine client error:10c: read: Connection reset by peer\n", "",
     "wine client error:10c: read: Connection reset by peer\n"},
    {"the loader's check at Wine's exit", 127, "Runtime error 203 at $0040100A\r\n",
     "Inconsistency detected by ld.so: dl-fini.c: 87: _dl_fini: Assertion `ns != LM_ID_BASE || "
     "i == nloaded' failed!\n",
     "",
     "Inconsistency detected by ld.so: dl-fini.c: 87: _dl_fini: Assertion `ns != LM_ID_BASE || "
     "i == nloaded' failed!\n"},
    // Only the message's own start counts: the program's text may quote it.
    {"the words inside another line", 3, "",
     "probe: wine: failed to map the shared user data\n", ""},
};

TEST(WineStart, TellsWineEndingOrFailingTheRunFromTheProgramFailing) {
    for (const Evidence& e : evidence) {
        EXPECT_EQ(e2e::wine_start_failure_lines(e.err), e.start_lines) << e.what;
        EXPECT_EQ(e2e::wine_end_failure_lines(e.err), e.end_lines) << e.what;
        const std::string end = e2e::wine_end_verdict(e.err);
        if (*e.end_lines == '\0') {
            EXPECT_EQ(end, "") << e.what;
        } else {
            EXPECT_TRUE(end.starts_with("Wine itself failed as the run ended")) << e.what;
            EXPECT_TRUE(end.ends_with(std::string("Wine printed:\n") + e.err)) << e.what;
        }
        const std::string verdict = e2e::wine_start_verdict(e.status, e.out, e.err);
        if (*e.start_lines == '\0') {
            EXPECT_EQ(verdict, "") << e.what;
            continue;
        }
        EXPECT_TRUE(verdict.starts_with("Wine ended this run before the program started"))
            << e.what << ": " << verdict;
        // Everything Wine printed, and the status, as they were.
        EXPECT_TRUE(verdict.ends_with(std::string("Wine printed:\n") + e.err)) << e.what;
        EXPECT_NE(verdict.find("status " + std::to_string(e.status) + ","), std::string::npos)
            << e.what;
    }
}

TEST(WineStart, KeepsOnlyTheLinesThatSaySo) {
    const std::string err = std::string("fixme:ntdll:NtQuerySystemInformation info_class 0\n") +
                            shared_page + "launch-with-handles: cannot start the program\n";
    EXPECT_EQ(e2e::wine_start_failure_lines(err), shared_page);
}

// --- under Wine ------------------------------------------------------------------

const std::string hypotenuse = e2e::program(HYPOTENUSE_PATH);

unsigned long personality_of(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/personality");
    std::string hex;
    f >> hex;
    return hex.empty() ? ~0ul : std::stoul(hex, nullptr, 16);
}

// The processes whose environment holds `entry`: a Wine process started
// through CreateProcess is no child of the one that started it (Wine
// detaches it), but it inherits the environment.
std::vector<pid_t> processes_with(const std::string& entry) {
    std::vector<pid_t> found;
    DIR* dir = opendir("/proc");
    if (dir == nullptr) return found;
    while (const dirent* e = readdir(dir)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        std::ifstream f(std::string("/proc/") + e->d_name + "/environ", std::ios::binary);
        for (std::string variable; std::getline(f, variable, '\0');) {
            if (variable == entry) {
                found.push_back(std::stoi(e->d_name));
                break;
            }
        }
    }
    closedir(dir);
    return found;
}

TEST(WineStart, EveryWineProcessRunsWithoutAddressRandomisation) {
    if (!e2e::on_windows()) GTEST_SKIP() << "Wine's processes";
    const std::string mark = "RT_WINE_START_MARK=" + std::to_string(getpid());
    // The program alone, and the program started by another Windows
    // program (the launcher, when a handle is to be missing), which waits
    // for its line. A Wine server that one of them starts is among them.
    for (const e2e::Endpoint err : {e2e::Endpoint::pipe, e2e::Endpoint::closed}) {
        e2e::Child child(hypotenuse, {.err = err, .environment = {mark}});
        const std::size_t processes = err == e2e::Endpoint::closed ? 2 : 1;
        std::vector<pid_t> wine;
        for (int waited = 0; wine.size() < processes && waited < e2e::patience_ms(); waited += 10) {
            usleep(10000);
            wine = processes_with(mark);
        }
        ASSERT_GE(wine.size(), processes) << "Wine processes with the error handle "
                                          << (processes == 2 ? "closed" : "on a pipe");
        for (pid_t p : wine) EXPECT_TRUE(personality_of(p) & ADDR_NO_RANDOMIZE) << "process " << p;
        child.write_input("\n");
        EXPECT_EQ(child.finish().exit_status, 0);
    }
}

// Wine's loader made to meet the shared page, as randomisation made it
// now and then: the case fails, saying so with Wine's words, and the run
// shows Wine's status.
TEST(WineStart, ARunWineEndsBeforeTheProgramFailsItsCaseSayingSo) {
    if (!e2e::on_windows()) GTEST_SKIP() << "Wine's loader";
    if (e2e::binary_tool("").starts_with("i686")) {
        GTEST_SKIP() << "the library that covers the page is a 64-bit one; the 32-bit loader's "
                        "heap lies below 0x7f004000 with randomisation too";
    }
    const e2e::Options options = {.environment = {"LD_PRELOAD=" SHARED_PAGE_BLOCKER_PATH}};
    e2e::Result r;
    EXPECT_NONFATAL_FAILURE(r = e2e::run(hypotenuse, options, "\n"),
                            "Wine ended this run before the program started");
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.wine_start_failure.find("wine: failed to map the shared user data"),
              std::string::npos)
        << r.wine_start_failure;
    // A case that stops at a wait for the program, which never comes,
    // still says so when it lets the run go.
    EXPECT_NONFATAL_FAILURE(
        {
            e2e::Child child(hypotenuse, options);
            EXPECT_FALSE(child.wait_until_reading(e2e::patience_ms()));
        },
        "Wine ended this run before the program started");
    // Where the program runs, the verdict stays empty.
    const e2e::Result plain = e2e::run(hypotenuse, {}, "\n");
    EXPECT_EQ(plain.exit_status, 0);
    EXPECT_EQ(plain.wine_start_failure, "") << plain.err;
}

}  // namespace
