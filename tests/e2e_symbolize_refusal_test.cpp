// How symbolize-report judges whether a report is BINARY's: crafted reports
// against a real binary, each at the edge of one of its rules. Every return
// address must lie inside one of BINARY's code sections (a section's end is
// outside it), at least half of them must follow a call instruction (half
// is enough, fewer is not), and some address must name a routine. A fault's
// own error address is held to none of this: a call to an unmapped address
// faults there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "process.h"
#include "report_parse.h"

namespace {

using e2e::Endpoint;

const std::string probe = e2e::program(PROBE_PATH);
const std::string symbolizer = SYMBOLIZE_PATH;

struct CodeSection {
    std::uint32_t start;
    std::uint32_t end;  // the first address after it
};

// BINARY's code sections, as objdump lists them: "N NAME SIZE VMA ...",
// then a line of flags.
std::vector<CodeSection> code_sections(const std::string& binary) {
    const std::string listing =
        e2e::command_output(e2e::binary_tool("objdump") + " -h '" + binary + "'");
    std::vector<CodeSection> sections;
    std::istringstream lines(listing);
    std::string line;
    std::uint64_t size = 0, vma = 0;
    bool have_section = false;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string index, name, size_text, vma_text;
        if (fields >> index >> name >> size_text >> vma_text &&
            index.find_first_not_of("0123456789") == std::string::npos) {
            size = std::stoull(size_text, nullptr, 16);
            vma = std::stoull(vma_text, nullptr, 16);
            have_section = true;
        } else if (have_section && line.find("CODE") != std::string::npos) {
            sections.push_back({static_cast<std::uint32_t>(vma),
                                static_cast<std::uint32_t>(vma + size)});
            have_section = false;
        }
    }
    return sections;
}

bool in_code(const std::vector<CodeSection>& sections, std::uint32_t address) {
    for (const CodeSection& s : sections) {
        if (address >= s.start && address < s.end) return true;
    }
    return false;
}

struct Verdict {
    int status;
    std::string out;
    std::string err;
};

// symbolize-report BINARY FILE, FILE holding `report`.
Verdict judge(const std::string& binary, const std::string& report) {
    char path[] = "/tmp/crafted-report-XXXXXX";
    const int fd = mkstemp(path);
    const bool written = write(fd, report.data(), report.size()) ==
                         static_cast<ssize_t>(report.size());
    close(fd);
    EXPECT_TRUE(written);
    const e2e::Result r = e2e::run(symbolizer, {.args = {binary, path}, .in = Endpoint::dev_null});
    unlink(path);
    return {r.exit_status, r.out, r.err};
}

std::string shown(std::uint32_t address) { return "$" + e2e::hex(address).substr(2); }

// A report as the run-time writes it: its head with the error address,
// then a line for each address given, the error address again first and
// then the frames.
std::string report_text(unsigned number, const std::vector<std::uint32_t>& lines) {
    std::string text = "Runtime error " + std::to_string(number) + " at " + shown(lines.at(0)) +
                       "\r\n";
    for (std::uint32_t a : lines) text += "  " + shown(a) + "\r\n";
    return text + "\r\n";
}

// A real run's report and what the crafted ones are made of: its return
// addresses, each of which follows a call; one byte past any of them
// follows none (no call instruction is one byte long).
class SymbolizeRefusal : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const e2e::Result run = e2e::run(probe, {.args = {"frames", "3"}});
        real_ = new e2e::Report(e2e::parse_report(run.out));
        sections_ = new std::vector<CodeSection>(code_sections(probe));
    }
    static void TearDownTestSuite() {
        delete real_;
        delete sections_;
    }
    void SetUp() override {
        ASSERT_TRUE(real_->found);
        ASSERT_EQ(real_->frames.size(), 5u) << "three calls, the scenario, main_program, the entry";
        ASSERT_FALSE(sections_->empty()) << "objdump lists no code section of " << probe;
    }

    static std::uint32_t error() { return real_->address; }
    static std::uint32_t frame(std::size_t i) { return real_->frames.at(i); }
    // The end of a code section that no other code section holds.
    static std::uint32_t a_code_end() {
        for (const CodeSection& s : *sections_) {
            if (!in_code(*sections_, s.end)) return s.end;
        }
        ADD_FAILURE() << "every code section of " << probe << " runs into another";
        return 0;
    }

    static e2e::Report* real_;
    static std::vector<CodeSection>* sections_;
};

e2e::Report* SymbolizeRefusal::real_ = nullptr;
std::vector<CodeSection>* SymbolizeRefusal::sections_ = nullptr;

const std::string not_from_this_program = ": the report is not from this program\n";

TEST_F(SymbolizeRefusal, EachRuleAtItsEdge) {
    const std::string fewer_than_half =
        "symbolize-report: fewer than half of the return addresses follow a call in " + probe +
        not_from_this_program;
    const auto outside = [](std::uint32_t a) {
        return "symbolize-report: " + shown(a) + " lies outside the code of " + probe +
               not_from_this_program;
    };
    const std::uint32_t end = a_code_end();
    const std::uint32_t nowhere = 0x10;
    ASSERT_FALSE(in_code(*sections_, nowhere));
    struct Case {
        const char* what;
        unsigned number;
        // The error address first, on the head and on the report's first
        // line, where the judge counts it twice; then the frame lines.
        std::vector<std::uint32_t> lines;
        std::string refusal;  // "" when it is named
    };
    // Error 2 is no fault: every address of its report is a return
    // address, the error address too. Error 216 is a fault: its error
    // address is the faulting instruction's, held to no rule.
    const Case cases[] = {
        {"every return address after a call", 2,
         {error(), frame(0), frame(1), frame(2), frame(3), frame(4)}, ""},
        {"exactly half after a call", 2, {error(), frame(3) + 1, frame(4) + 1}, ""},
        {"one in four after a call", 2, {error() + 1, frame(3), frame(4) + 1}, fewer_than_half},
        {"each one byte past a return address", 2,
         {error() + 1, frame(0) + 1, frame(1) + 1, frame(2) + 1, frame(3) + 1, frame(4) + 1},
         fewer_than_half},
        {"a code section's end", 2, {error(), frame(3), frame(4), end}, outside(end)},
        {"a code section's last byte", 2, {error(), frame(3), frame(4), end - 1}, ""},
        {"an address outside the code", 2, {error(), frame(3), nowhere, frame(4)},
         outside(nowhere)},
        {"a fault's own address outside the code", 216, {nowhere, frame(2), frame(3), frame(4)},
         ""},
    };
    for (const Case& c : cases) {
        const Verdict v = judge(probe, report_text(c.number, c.lines));
        if (c.refusal.empty()) {
            EXPECT_EQ(v.status, 0) << c.what << ": " << v.err;
            EXPECT_TRUE(v.out.starts_with("Runtime error " + std::to_string(c.number) + " at " +
                                          shown(c.lines[0]) + "\n"))
                << c.what << ":\n" << v.out;
            EXPECT_EQ(v.err, "") << c.what;
        } else {
            EXPECT_EQ(v.status, 1) << c.what << ":\n" << v.out;
            EXPECT_EQ(v.out, "") << c.what;
            EXPECT_EQ(v.err, c.refusal) << c.what;
        }
    }
}

// A copy of the binary stripped of its symbols and of all its debug
// information but the line table: every address lies in its code and
// follows its calls, yet none names a routine. It is no longer the
// program that wrote the report, and is refused rather than printing
// "??" for every line.
TEST_F(SymbolizeRefusal, ABinaryWithNoRoutineNamed) {
    char copy[] = "/tmp/line-table-only-XXXXXX";
    close(mkstemp(copy));
    const e2e::Result stripped =
        e2e::run(e2e::binary_tool("objcopy"),
                 {.args = {"--strip-all", "--keep-section=.debug_line", probe, copy}});
    ASSERT_EQ(stripped.exit_status, 0) << stripped.err;
    const std::string report =
        report_text(2, {error(), frame(0), frame(1), frame(2), frame(3), frame(4)});
    const Verdict v = judge(copy, report);
    const Verdict own = judge(probe, report);
    unlink(copy);
    EXPECT_EQ(v.status, 1) << v.out;
    EXPECT_EQ(v.out, "");
    EXPECT_EQ(v.err, std::string("symbolize-report: no address of the report names a routine of ") +
                         copy + not_from_this_program);
    EXPECT_EQ(own.status, 0) << "the same report, with the binary whole: " << own.err;
}

}  // namespace
