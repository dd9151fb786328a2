// The run-time error report: the number, the error address and the chain
// of return addresses that led there, on std_out.
#pragma once

#include <cstdint>

#include "errors/run_time_error.h"
#include "platform/counted_string.h"
#include "textio/text_stream.h"

namespace report {

// Limit on the frame walk when the report stream is a character device.
inline constexpr std::uint16_t frame_dump_limit = 8;
// Limit on any walk.
inline constexpr int frame_walk_limit = 256;

// `digits` upper-case hexadecimal digits of `value`, zeros leading.
platform::CountedString hex_text(std::uint32_t value, int digits);

// "  $" and the address in eight hexadecimal digits.
platform::CountedString backtrace_line(std::uintptr_t address);

// One backtrace_line per return address of the chain from `frame`.
void dump_frames(textio::TextStream& stream, errors::FrameRecord* frame);

void write_error_report();

}  // namespace report
