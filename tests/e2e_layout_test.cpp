// Where an ordinary run's code lies in the image. The image keeps the code
// and constants every run reads in its first pages and what only the rare
// cases read in a segment after them (platform/every_run_first_linux.ld):
// a run that never touches that segment saves the page faults and the
// mappings of its pages. A routine on every run's path that falls among
// the rare ones (outlined by the compiler, say) costs every run a fault;
// the whole run is timed only by the benchmarks, so this test watches the
// layout: the run, stepped one instruction at a time, runs code only in
// the image's first segment, and a routine that strays is named.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "process.h"
#include "report_parse.h"
#include "syscall_trace.h"

namespace {

struct Segment {
    unsigned long long start;
    unsigned long long end;
};

// The loaded segments of a 64-bit ELF image that hold code, in the order
// of its headers.
std::vector<Segment> code_segments(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    Elf64_Ehdr header = {};
    in.read(reinterpret_cast<char*>(&header), sizeof header);
    std::vector<Segment> segments;
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr program_header = {};
        in.seekg(static_cast<std::streamoff>(header.e_phoff + i * header.e_phentsize));
        in.read(reinterpret_cast<char*>(&program_header), sizeof program_header);
        if (!in || program_header.p_type != PT_LOAD || !(program_header.p_flags & PF_X)) continue;
        segments.push_back(
            {program_header.p_vaddr, program_header.p_vaddr + program_header.p_memsz});
    }
    return segments;
}

TEST(Layout, AnOrdinaryRunRunsCodeOnlyInTheImagesFirstSegment) {
    if (e2e::on_windows()) GTEST_SKIP() << "steps a Linux process";
#ifdef RT_SANITIZED_BUILD
    GTEST_SKIP() << "a sanitizer's checks lay the code out otherwise than the product's";
#endif
    const std::vector<Segment> segments = code_segments(HYPOTENUSE_PATH);
    ASSERT_FALSE(segments.empty());
    if (segments.size() < 2) GTEST_SKIP() << "linked without a segment for the rare cases";
    const e2e::TracedRun r =
        e2e::run_traced(HYPOTENUSE_PATH, {}, {"--code-pages"}, e2e::Endpoint::pipe);
    ASSERT_EQ(r.result.exit_status, 0);
    ASSERT_EQ(r.result.out, "c =  5.000000000000000E+000\r\n");
    ASSERT_FALSE(r.trace.code_pages.empty());
    for (const e2e::CodePage& code : r.trace.code_pages) {
        for (std::size_t s = 1; s < segments.size(); ++s) {
            if (code.page + 4096 <= segments[s].start || code.page >= segments[s].end) continue;
            ADD_FAILURE() << std::hex << "code run at 0x" << code.first_run << " in segment "
                          << std::dec << s << " (0x" << std::hex << segments[s].start << " to 0x"
                          << segments[s].end << "), first in its page: "
                          << e2e::function_at(HYPOTENUSE_PATH,
                                              static_cast<std::uint32_t>(code.first_run));
        }
    }
}

// The program stack's area as a waiting run has it: the signal stack, the
// guard and the reserve (closed), then the program stack with the
// zero-filled data above it. Below the signal stack nothing is writable,
// so an error path that outgrew it would fault there; without the guard
// an overflow of the program stack would run into the signal stack.
TEST(Layout, BelowTheSignalStackNothingIsWritableAndTheGuardLiesAboveIt) {
    if (e2e::on_windows()) GTEST_SKIP() << "the Linux program stack's area";
    e2e::Child child(HYPOTENUSE_PATH, {.in = e2e::Endpoint::pipe, .out = e2e::Endpoint::pipe});
    ASSERT_TRUE(child.wait_until_reading(e2e::patience_ms()));
    struct Region {
        unsigned long long start, end;
        std::string access;
    };
    std::vector<Region> regions;
    std::ifstream maps("/proc/" + std::to_string(child.pid()) + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        Region r;
        char access[5] = {};
        if (std::sscanf(line.c_str(), "%llx-%llx %4s", &r.start, &r.end, access) != 3) continue;
        r.access = access;
        regions.push_back(r);
    }
    child.finish();
    constexpr unsigned long long kib = 1024;
    bool found = false;
    std::string all;
    for (std::size_t i = 0; i + 2 < regions.size(); ++i) {
        const Region* r = &regions[i];
        all += std::to_string(r->end - r->start) + ":" + r->access + " ";
        // Adjacent: the signal stack, guard and reserve, the stack (with
        // the zero-filled data that follows it).
        const bool area =
            r[0].access == "rw-p" && r[0].end - r[0].start == 64 * kib &&
            r[1].start == r[0].end && r[1].access == "---p" && r[1].end - r[1].start == 68 * kib &&
            r[2].start == r[1].end && r[2].access == "rw-p" && r[2].end - r[2].start >= 256 * kib;
        if (!area) continue;
        const bool below_writable =
            i > 0 && regions[i - 1].end == r[0].start && regions[i - 1].access[1] == 'w';
        EXPECT_FALSE(below_writable) << "a writable region right below the signal stack";
        found = true;
    }
    EXPECT_TRUE(found) << "regions (bytes:access): " << all;
}

}  // namespace
