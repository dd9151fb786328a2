/*
 * Checks the text streams' buffering, hand-overs and error results against scripted writes. The
 * tests open a stream on a pipe or on `/dev/null`, write through the public operations, and
 * compare the recorded writes with the bytes still waiting in the buffer. Errors travel through
 * the global `io_result`: while it is not 0 the operations do nothing, so a test has to clear it
 * before it can expect any effect. Descriptors are real, so that the file type decides about
 * flushing at line ends and closing can be observed.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "scripted_io.h"
#include "platform/services.h"
#include "textio/text_stream.h"

namespace {

using namespace textio;
using platform::CountedString;

// A stream on a real descriptor of the wanted file type, with the kernel
// behind the platform scripted.
class StreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The result is shared by the whole program, and one left pending by an earlier test would
        // turn each stream operation into a no-op.
        io_result = 0;
        ASSERT_EQ(pipe(pipe_), 0);
        null_fd_ = open("/dev/null", O_WRONLY);
        ASSERT_GE(null_fd_, 0);
    }
    void TearDown() override {
        io_result = 0;
        close(pipe_[0]);
        close(pipe_[1]);
        close(null_fd_);
    }

    void open_on_pipe(TextStream& s, std::int32_t mode) {
        open_standard_stream(s, mode, static_cast<std::uint32_t>(pipe_[1]));
    }
    // `/dev/null` is a character device, which gives the stream a flush at line ends without the
    // need for a terminal.
    void open_on_device(TextStream& s) {
        open_standard_stream(s, mode_output, static_cast<std::uint32_t>(null_fd_));
    }

    ScriptedIoScope io_;
    TextStream stream_ = {};
    // The descriptors start at -1 because `TearDown` runs even when an assertion in `SetUp` has
    // failed, and closing -1 touches no open descriptor.
    int pipe_[2] = {-1, -1};
    int null_fd_ = -1;
};

std::string repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

// The length is a single byte, so a string may have at most 255 characters; 256 would be stored as
// length 0. Tests that need a full buffer of 256 therefore write 255 and then one more.
CountedString counted(const std::string& s) {
    CountedString out;
    out.length = static_cast<std::uint8_t>(s.size());
    s.copy(out.bytes, s.size());
    return out;
}

TEST_F(StreamTest, OpenedStandardStreamIsBufferedOutput) {
    open_on_pipe(stream_, mode_output);
    EXPECT_EQ(stream_.mode, mode_output);
    EXPECT_EQ(stream_.buffer_size, 256);
    EXPECT_EQ(stream_.buffer, stream_.builtin_buffer);
    EXPECT_EQ(stream_.buffer_pos, 0);
    EXPECT_EQ(stream_.line_end.count, 2);
    EXPECT_EQ(std::string(stream_.line_end.bytes, 2), "\r\n");
    EXPECT_EQ(stream_.flush_op, nullptr) << "a pipe gets no flush at line ends";
    EXPECT_EQ(stream_.name[0], '\0');
}

// Four characters and the two of the line end make 6 waiting bytes, which leave in one write at
// the flush.
TEST_F(StreamTest, LineEndOnPipeStaysInBuffer) {
    open_on_pipe(stream_, mode_output);
    write_text(stream_, "c = ", 0);
    write_line_end(stream_);
    EXPECT_TRUE(ScriptedIo::writes.empty());
    EXPECT_EQ(stream_.buffer_pos, 6);
    flush_stream(stream_);
    ASSERT_EQ(ScriptedIo::writes.size(), 1u);
    EXPECT_EQ(ScriptedIo::writes[0], "c = \r\n");
}

TEST_F(StreamTest, LineEndOnCharacterDeviceHandsLineOverInOneWrite) {
    open_on_device(stream_);
    ASSERT_NE(stream_.flush_op, nullptr);
    write_text(stream_, "c = ", 0);
    write_text(stream_, " 5.000000000000000E+000", 0);
    EXPECT_TRUE(ScriptedIo::writes.empty());
    write_line_end(stream_);
    ASSERT_EQ(ScriptedIo::writes.size(), 1u);
    EXPECT_EQ(ScriptedIo::writes[0], "c =  5.000000000000000E+000\r\n");
    EXPECT_EQ(stream_.buffer_pos, 0);
}

// The width is a minimum and never cuts: "ab" in 5 gets three blanks, while 2, 1, 0 and -7 add
// none. An empty text in 3 is three blanks.
TEST_F(StreamTest, WidthPutsBlanksBeforeShorterTextOnly) {
    open_on_pipe(stream_, mode_output);
    write_text(stream_, "ab", 5);
    write_text(stream_, "cd", 2);
    write_text(stream_, "ef", 1);
    write_text(stream_, "gh", 0);
    write_text(stream_, "ij", -7);
    write_text(stream_, "", 3);
    flush_stream(stream_);
    EXPECT_EQ(ScriptedIo::written(), "   abcdefghij   ");
}

TEST_F(StreamTest, WriteUnsigned) {
    open_on_pipe(stream_, mode_output);
    write_unsigned(stream_, 0, 0);
    write_text(stream_, "|", 0);
    write_unsigned(stream_, 4294967295u, 0);
    write_text(stream_, "|", 0);
    write_unsigned(stream_, 995, 6);
    flush_stream(stream_);
    EXPECT_EQ(ScriptedIo::written(), "0|4294967295|   995");
}

// The first write takes 200 + 56 bytes. The second takes the remaining 144, then 300 - 255 = 45
// blanks and 67 of the last text, again 256. That leaves 255 - 67 = 188 in the buffer.
TEST_F(StreamTest, HandOversDuringAWriteCarryExactly256Bytes) {
    open_on_pipe(stream_, mode_output);
    write_text(stream_, counted(repeat('a', 200)), 0);
    write_text(stream_, counted(repeat('b', 200)), 0);  // overflows once
    write_text(stream_, counted(repeat('c', 255)), 300);  // 45 blanks, then the text
    ASSERT_EQ(ScriptedIo::writes.size(), 2u);
    EXPECT_EQ(ScriptedIo::writes[0], repeat('a', 200) + repeat('b', 56));
    EXPECT_EQ(ScriptedIo::writes[1], repeat('b', 144) + repeat(' ', 45) + repeat('c', 67));
    EXPECT_EQ(stream_.buffer_pos, 188);
    flush_stream(stream_);
    EXPECT_EQ(ScriptedIo::writes.back(), repeat('c', 188));
}

// A full buffer is handed over when another byte needs room, not when it fills up. So the position
// may stand at 256, one past the last index, between two calls.
TEST_F(StreamTest, ExactlyFullBufferWaitsForTheNextByte) {
    open_on_pipe(stream_, mode_output);
    write_text(stream_, counted(repeat('x', 255)), 0);
    write_text(stream_, "y", 0);
    EXPECT_TRUE(ScriptedIo::writes.empty());
    EXPECT_EQ(stream_.buffer_pos, 256);
    write_text(stream_, "z", 0);
    ASSERT_EQ(ScriptedIo::writes.size(), 1u);
    EXPECT_EQ(ScriptedIo::writes[0], repeat('x', 255) + "y");
    EXPECT_EQ(stream_.buffer_pos, 1);
}

// 599 blanks and the "x" make 600 bytes: two full buffers leave 88, the last of them the "x".
TEST_F(StreamTest, BlanksBeyondTheBufferAreHandedOverInFullBuffers) {
    open_on_pipe(stream_, mode_output);
    write_text(stream_, "x", 600);
    ASSERT_EQ(ScriptedIo::writes.size(), 2u);
    EXPECT_EQ(ScriptedIo::writes[0], repeat(' ', 256));
    EXPECT_EQ(ScriptedIo::writes[1], repeat(' ', 256));
    EXPECT_EQ(stream_.buffer_pos, 88);
}

// The script records a write of no bytes as "<empty>". The flush does not skip the call, which is
// how an error can arise from an empty buffer, as a later test shows.
TEST_F(StreamTest, FlushOfEmptyBufferIsAZeroByteWrite) {
    open_on_pipe(stream_, mode_output);
    flush_stream(stream_);
    ASSERT_EQ(ScriptedIo::writes.size(), 1u);
    EXPECT_EQ(ScriptedIo::writes[0], "<empty>");
    EXPECT_EQ(io_result, 0);
}

// Lost bytes give 101 and not the system's own code. The buffer is emptied even so, and the stream
// stays open for output.
TEST_F(StreamTest, FailedHandOverIs101AndDropsTheBytes) {
    open_on_pipe(stream_, mode_output);
    write_text(stream_, "hello", 0);
    ScriptedIo::write_results = {-ENOSPC};
    flush_stream(stream_);
    EXPECT_EQ(io_result, 101);
    EXPECT_EQ(stream_.buffer_pos, 0);
    EXPECT_EQ(stream_.mode, mode_output);
}

// The script takes 2 of the 5 bytes and then answers with an error, so partial progress must not
// pass for success.
TEST_F(StreamTest, ShortHandOverIs101) {
    open_on_pipe(stream_, mode_output);
    write_text(stream_, "hello", 0);
    ScriptedIo::write_results = {2, -EPIPE};
    flush_stream(stream_);
    EXPECT_EQ(io_result, 101);
}

// With no bytes to lose there is no short count to report as 101, so the system's error comes
// through, here as 6.
TEST_F(StreamTest, FailedZeroByteWriteKeepsTheSystemsCode) {
    open_on_pipe(stream_, mode_output);
    ScriptedIo::write_results = {-EBADF};
    flush_stream(stream_);
    EXPECT_EQ(io_result, 6);
}

// A refused hand-over loses its block and everything after it on that
// stream: the rest of the line end is not handed over by the flush op that
// still runs, nor anything written once io_result is cleared.
TEST_F(StreamTest, ARefusedHandOverDropsWhatFollowsOnThatStream) {
    open_on_device(stream_);
    write_text(stream_, counted(repeat('x', 255)), 0);
    ScriptedIo::write_results = {-EIO};
    // 255 characters and the CR fill the buffer, and the LF is the byte that forces the hand-over.
    write_line_end(stream_);  // the overflow fails, then the flush op runs
    EXPECT_EQ(io_result, 101);
    EXPECT_EQ(ScriptedIo::writes.size(), 1u) << "no stray LF after the refused block";
    EXPECT_EQ(stream_.buffer_pos, 0);

    // Clearing the result does not revive the stream. Even the flush, which on a working stream
    // makes a zero-byte write, reaches the system no more.
    io_result = 0;
    write_text(stream_, "later", 0);
    write_line_end(stream_);
    flush_stream(stream_);
    EXPECT_EQ(io_result, 0);
    EXPECT_EQ(ScriptedIo::writes.size(), 1u);

    // Another stream on the same handle is not touched by it.
    TextStream other;
    open_on_device(other);
    write_text(other, "fine", 0);
    write_line_end(other);
    ASSERT_EQ(ScriptedIo::writes.size(), 2u);
    EXPECT_EQ(ScriptedIo::writes[1], "fine\r\n");
}

// The close is held back as well: the four bytes stay in the buffer and the mode stays output.
TEST_F(StreamTest, NothingHappensWhileAResultIsPending) {
    open_on_device(stream_);
    write_text(stream_, "kept", 0);
    io_result = 7;
    write_text(stream_, "x", 10);
    write_unsigned(stream_, 5, 0);
    write_line_end(stream_);
    flush_stream(stream_);
    close_stream(stream_);
    read_line_end(stream_);
    EXPECT_EQ(io_result, 7);
    EXPECT_EQ(stream_.buffer_pos, 4);
    EXPECT_EQ(stream_.mode, mode_output);
    EXPECT_TRUE(ScriptedIo::writes.empty());
}

// Which result each public operation gives on a stream of each mode.
struct ModeCase {
    const char* operation;
    void (*run)(TextStream&);
    std::uint16_t on_input;
    std::uint16_t on_output;
    std::uint16_t on_closed;
};

// The results tell the cases apart: 105 for output on a stream opened for input, 104 for input on
// one opened for output, 103 for a closed one. Closing accepts both open modes.
const ModeCase mode_cases[] = {
    {"write_text", [](TextStream& s) { write_text(s, "x", 0); }, 105, 0, 103},
    {"write_unsigned", [](TextStream& s) { write_unsigned(s, 1, 0); }, 105, 0, 103},
    {"write_line_end", [](TextStream& s) { write_line_end(s); }, 105, 0, 103},
    {"read_line_end", [](TextStream& s) { read_line_end(s); }, 0, 104, 103},
    {"flush_stream", [](TextStream& s) { flush_stream(s); }, 105, 0, 103},
    {"close_stream", [](TextStream& s) { close_stream(s); }, 0, 0, 103},
};

TEST_F(StreamTest, ModeRules) {
    for (const ModeCase& c : mode_cases) {
        for (std::int32_t mode : {mode_input, mode_output, mode_closed}) {
            const std::uint16_t expected =
                mode == mode_input ? c.on_input : mode == mode_output ? c.on_output : c.on_closed;
            if (mode == mode_closed) {
                assign_stream(stream_, "");
            } else {
                open_on_pipe(stream_, mode);
            }
            // Cleared after the set-up and just before the call, because a result left by the
            // previous case would keep the operation from running and be taken for its own.
            io_result = 0;
            c.run(stream_);
            EXPECT_EQ(io_result, expected) << c.operation << " on mode " << std::hex << mode;
        }
    }
}

TEST_F(StreamTest, CloseKeepsAStandardHandleOpen) {
    const int fd = dup(pipe_[1]);
    const std::uint32_t saved = standard_output_handle;
    // The stream counts as standard because its handle equals this global, not because of how it
    // was opened. A duplicate is used so that the fixture's descriptor is not involved, and the
    // old value is put back before the checks.
    standard_output_handle = static_cast<std::uint32_t>(fd);
    open_standard_stream(stream_, mode_output, static_cast<std::uint32_t>(fd));
    write_text(stream_, "bye", 0);
    close_stream(stream_);
    standard_output_handle = saved;
    EXPECT_EQ(ScriptedIo::written(), "bye");
    EXPECT_EQ(stream_.mode, mode_closed);
    EXPECT_EQ(stream_.handle, static_cast<std::uint32_t>(fd));
    EXPECT_NE(fcntl(fd, F_GETFD), -1) << "the descriptor must stay open";
    close(fd);
}

// The handle differs from the standard one, so closing the stream closes the descriptor and the
// test must not do it again.
TEST_F(StreamTest, CloseReleasesAnOtherHandle) {
    const int fd = dup(pipe_[1]);
    open_standard_stream(stream_, mode_output, static_cast<std::uint32_t>(fd));
    close_stream(stream_);
    EXPECT_EQ(stream_.handle, no_handle);
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
}

// The refused last hand-over is reported, but it does not keep the stream open.
TEST_F(StreamTest, ClosedAfterAFailedHandOver) {
    open_on_pipe(stream_, mode_output);
    write_text(stream_, "x", 0);
    ScriptedIo::write_results = {-EIO};
    close_stream(stream_);
    EXPECT_EQ(io_result, 101);
    EXPECT_EQ(stream_.mode, mode_closed);
}

TEST(OsErrorToIoResult, Table) {
    // Some codes are translated (19, 25 and 31 rise by 131; 32, 145 and 183 become 5), and the
    // other nonzero ones here keep their low 16 bits: 0x12345 gives 0x2345. When those bits are
    // all 0, as in 0x10000, the result would read as success, so the fault passed as second
    // argument takes its place.
    const struct {
        std::uint32_t code;
        std::uint16_t expected;
    } cases[] = {
        {2, 2},     {6, 6},     {18, 18},     {19, 150},   {25, 156}, {31, 162},
        {32, 5},    {33, 33},   {145, 5},     {183, 5},    {112, 112}, {995, 995},
        {109, 109}, {0x12345, 0x2345},
        // No trace in the low 16 bits: the device's own fault, never 0.
        {0, 161},   {0x10000, 161}, {0x20000000, 161},
    };
    for (const auto& c : cases) {
        io_result = 0;
        internal::os_error_to_io_result(c.code, platform::error_read_fault);
        EXPECT_EQ(io_result, c.expected) << c.code;
    }
    io_result = 0;
    // The same code with the write fault gives 160 instead of 161, which shows that the fallback
    // comes from the caller.
    internal::os_error_to_io_result(0x10000, platform::error_write_fault);
    EXPECT_EQ(io_result, 160);
    // This test has no fixture to clear the result for whatever runs next.
    io_result = 0;
}

}  // namespace
