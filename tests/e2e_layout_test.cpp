// Where an ordinary run's code lies in the image. The image keeps the code
// and constants every run reads in its first pages and what only the rare
// cases read in a segment after them (platform/every_run_first_linux.ld):
// a run that never touches that segment saves the page faults and the
// mappings of its pages. A routine on every run's path that falls among
// the rare ones (outlined by the compiler, say) costs every run a fault;
// the whole run is timed only by the benchmarks, so this test watches the
// layout: the run, stepped one instruction at a time, runs code only in
// the image's first segment.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "process.h"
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
    for (const unsigned long long page : r.trace.code_pages) {
        for (std::size_t s = 1; s < segments.size(); ++s) {
            EXPECT_FALSE(page + 4096 > segments[s].start && page < segments[s].end)
                << std::hex << "code run at page 0x" << page << ", in segment " << std::dec << s
                << " (0x" << std::hex << segments[s].start << " to 0x" << segments[s].end << ")";
        }
    }
}

}  // namespace
