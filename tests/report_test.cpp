// The report's pieces and the frame walk over chains laid in memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "errors/guarded_region.h"
#include "report/report.h"
#include "scripted_io.h"

namespace {

std::string str(const platform::CountedString& s) { return std::string(s.bytes, s.length); }

TEST(HexText, UpperCaseWithLeadingZeros) {
    EXPECT_EQ(str(report::hex_text(255, 8)), "000000FF");
    EXPECT_EQ(str(report::hex_text(0xDEADBEEF, 8)), "DEADBEEF");
    EXPECT_EQ(str(report::hex_text(0, 8)), "00000000");
    EXPECT_EQ(str(report::hex_text(0x1234, 2)), "34");
    EXPECT_EQ(str(report::hex_text(0xABC, 4)), "0ABC");
    EXPECT_EQ(str(report::hex_text(7, 0)), "");
}

TEST(BacktraceLine, ElevenCharacters) {
    EXPECT_EQ(str(report::backtrace_line(0x00401A2B)), "  $00401A2B");
}

// A chain of frame records at rising addresses, like a real stack.
class FrameWalk : public ::testing::Test {
protected:
    // io_result is shared by all tests in the process, so it is zeroed here and again in TearDown.
    void SetUp() override {
        textio::io_result = 0;
        // The descriptor walk() passes when `device` is true; /dev/null is a character device.
        // ScriptedIo::write ignores the descriptor, so no bytes reach it.
        pipe_fd_ = open("/dev/null", O_WRONLY);  // replaced below where a pipe is wanted
        ASSERT_EQ(pipe(pipe_), 0);
    }
    void TearDown() override {
        close(pipe_fd_);
        close(pipe_[0]);
        close(pipe_[1]);
        textio::io_result = 0;
    }

    // `count` records, each pointing at the next; the last has a null
    // caller frame.
    errors::FrameRecord* chain(int count) {
        // One vector holds all records, so each caller frame lies at a higher address than the
        // last. The extra record stays zeroed and unlinked. A further call may reallocate, so
        // pointers from an earlier chain must not be used after it.
        records_.assign(static_cast<std::size_t>(count) + 1, {});
        for (int i = 0; i < count; ++i) {
            records_[static_cast<std::size_t>(i)].return_address = 0x401000u + static_cast<unsigned>(i);
            records_[static_cast<std::size_t>(i)].caller_frame =
                i + 1 < count ? &records_[static_cast<std::size_t>(i) + 1] : nullptr;
        }
        return records_.data();
    }

    std::vector<std::string> walk(errors::FrameRecord* start, bool device) {
        ScriptedIoScope io;
        textio::TextStream s = {};
        textio::open_standard_stream(s, textio::mode_output,
                                     static_cast<std::uint32_t>(device ? pipe_fd_ : pipe_[1]));
        report::dump_frames(s, start);
        textio::flush_stream(s);
        std::vector<std::string> lines;
        const std::string all = ScriptedIo::written();
        for (std::size_t pos = 0; pos < all.size();) {
            const std::size_t end = all.find("\r\n", pos);
            lines.push_back(all.substr(pos, end - pos));
            pos = end + 2;
        }
        return lines;
    }

    std::vector<errors::FrameRecord> records_;
    int pipe_fd_ = -1;
    int pipe_[2] = {-1, -1};
};

TEST_F(FrameWalk, OneLinePerReturnAddress) {
    const std::vector<std::string> lines = walk(chain(3), false);
    EXPECT_EQ(lines, (std::vector<std::string>{"  $00401000", "  $00401001", "  $00401002"}));
}

TEST_F(FrameWalk, NullFrameWritesNothing) { EXPECT_TRUE(walk(nullptr, false).empty()); }

TEST_F(FrameWalk, NullReturnAddressStops) {
    errors::FrameRecord* start = chain(5);
    // `start` points at records_[0], so edits made through records_ change the chain being walked.
    records_[0].return_address = 0;
    EXPECT_TRUE(walk(start, false).empty());
    // Any nonzero return address is printed, even 1; the zero in the third record then leaves two
    // lines.
    records_[0].return_address = 1;
    records_[2].return_address = 0;
    EXPECT_EQ(walk(start, false).size(), 2u);
}

TEST_F(FrameWalk, StopsAtAFrameNotAboveTheOneBefore) {
    errors::FrameRecord* start = chain(5);
    records_[1].caller_frame = &records_[1];  // itself
    // Records 0 and 1 give a line each before the link is refused; without that rule this loop
    // would run on to the line limit.
    EXPECT_EQ(walk(start, false).size(), 2u);
    records_[1].caller_frame = &records_[0];  // below
    EXPECT_EQ(walk(start, false).size(), 2u);
}

// At every offset that breaks the record's alignment, odd or even.
TEST_F(FrameWalk, MisalignedFrameIsNotRead) {
    for (std::size_t offset = 1; offset < alignof(errors::FrameRecord); ++offset) {
        errors::FrameRecord* start = chain(3);
        records_[0].caller_frame =
            reinterpret_cast<errors::FrameRecord*>(reinterpret_cast<char*>(&records_[1]) + offset);
        EXPECT_EQ(walk(start, false).size(), 1u) << "at +" << offset;
    }
}

// Each limit is tried one below, exactly at it and far above, where the chain is cut to 257 or 9
// lines.
TEST_F(FrameWalk, LimitsAre257AndOnADevice9) {
    EXPECT_EQ(walk(chain(256), false).size(), 256u);
    EXPECT_EQ(walk(chain(257), false).size(), 257u);
    EXPECT_EQ(walk(chain(600), false).size(), 257u);
    EXPECT_EQ(walk(chain(8), true).size(), 8u);
    EXPECT_EQ(walk(chain(9), true).size(), 9u);
    EXPECT_EQ(walk(chain(600), true).size(), 9u);
}

// --- guarded regions ---------------------------------------------------------

TEST(GuardedRegion, ARunTimeErrorInsideUnwindsToIt) {
    // Cleared first so that the address checked below can only come from this error, and at the
    // end so that it does not carry over into other tests.
    errors::error_address = 0;
    // The error does not return to the lambda; control comes back here with run_guarded returning
    // false.
    const bool finished = errors::run_guarded(
        [](void*) { errors::run_time_error(216, 0x401234, nullptr); }, nullptr);
    EXPECT_FALSE(finished);
    EXPECT_EQ(errors::error_number, 216);
    EXPECT_EQ(errors::error_address, 0x401234u);
    errors::error_address = 0;
}

TEST(GuardedRegion, NormalEndAndNesting) {
    // Passed through the void pointer, because the lambdas capture nothing. It reaches 1 only if
    // the outer body went on after the inner region.
    int inner_runs = 0;
    const bool outer = errors::run_guarded(
        [](void* arg) {
            int& runs = *static_cast<int*>(arg);
            const bool inner = errors::run_guarded(
                [](void*) { errors::run_time_error(2, 0x10, nullptr); }, nullptr);
            EXPECT_FALSE(inner);
            ++runs;  // the outer region goes on after the inner one unwound
        },
        &inner_runs);
    // An error caught by the inner region does not count against the outer one, which ends
    // normally.
    EXPECT_TRUE(outer);
    EXPECT_EQ(inner_runs, 1);
    errors::error_address = 0;
}

}  // namespace
