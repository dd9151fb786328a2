// Reading back the divisor of a faulting div or idiv: the one fact that
// tells a zero divisor from a quotient that does not fit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "case_names.h"
#include "platform/divisor_x86_64.h"

namespace {

using platform::Divisor;

// A small memory at 0x1000 that the decoder reads through; the rest of the
// address space cannot be read.
constexpr std::uintptr_t memory_base = 0x1000;
std::uint8_t memory[0x100];

bool read_memory(std::uintptr_t address, void* destination, std::size_t count) {
    // The whole range must lie in the array: four bytes at 0x10FC are read, at 0x10FD refused.
    if (address < memory_base || address + count > memory_base + sizeof memory) return false;
    std::memcpy(destination, memory + (address - memory_base), count);
    return true;
}

// The order is the processor's own register numbering, with rsp 4 and rbp 5. The values index
// GeneralRegisters in the test below, so they must not be reordered.
enum Reg { rax, rcx, rdx, rbx, rsp, rbp, rsi, rdi, r8, r9, r10, r11, r12, r13, r14, r15 };

struct DivisorCase {
    const char* instruction;
    std::vector<std::uint8_t> code;
    std::vector<std::pair<Reg, std::uint64_t>> registers;  // every other one is 0
    std::uintptr_t stored_at;  // where a divisor 0xFFFFFFFF lies, or 0 for none
    Divisor expected;
};

class DivisorOf : public ::testing::TestWithParam<DivisorCase> {};

TEST_P(DivisorOf, ReadsTheOperandTheInstructionNames) {
    const DivisorCase& c = GetParam();
    // The array is shared by all cases, so what an earlier one stored is cleared; an operand not
    // set then reads as zero.
    std::memset(memory, 0, sizeof memory);
    if (c.stored_at != 0) std::memset(memory + (c.stored_at - memory_base), 0xFF, 4);
    platform::GeneralRegisters registers = {};
    for (const auto& [reg, value] : c.registers) registers[reg] = value;
    // A case's code may hold at most 16 bytes. The zero padding is handed over too, so the length
    // passed does not tell where the instruction ends.
    std::uint8_t code[16] = {};
    std::memcpy(code, c.code.data(), c.code.size());
    // 0x1000 stands for the address of the instruction. The rip-relative case depends on it: six
    // bytes of instruction and a displacement of 0x10 give 0x1016.
    EXPECT_EQ(platform::divisor_of(code, sizeof code, 0x1000, registers, read_memory), c.expected)
        << c.instruction;
}

// Bit 32, the lowest one that a 32-bit read leaves out.
constexpr std::uint64_t high_half = 0x100000000;

// With rbp 0x1014, [rbp-4] is 0x1010, where the set bytes lie; with 0x1018 it is 0x1014, just past
// them. For the qword at 0x1040 with bytes stored at 0x1044, only the upper half is set, so a
// 32-bit read would see zero. F6 F4 names ah without a REX prefix and spl with one. The fs case
// expects unknown although 0x1000 itself is readable, as the segment's base is not among the
// values passed in.
const DivisorCase divisor_cases[] = {
    {"idiv ecx, ecx = 0", {0xF7, 0xF9}, {}, 0, Divisor::zero},
    {"idiv ecx, ecx = -1", {0xF7, 0xF9}, {{rcx, 0xFFFFFFFF}}, 0, Divisor::not_zero},
    {"idiv ecx reads 32 bits", {0xF7, 0xF9}, {{rcx, high_half}}, 0, Divisor::zero},
    {"idiv rcx reads 64 bits", {0x48, 0xF7, 0xF9}, {{rcx, high_half}}, 0, Divisor::not_zero},
    {"idiv cx reads 16 bits", {0x66, 0xF7, 0xF9}, {{rcx, 0x10000}}, 0, Divisor::zero},
    {"REX.W wins over 66", {0x66, 0x48, 0xF7, 0xF9}, {{rcx, high_half}}, 0, Divisor::not_zero},
    {"cs ds idiv ecx", {0x2E, 0x3E, 0xF7, 0xF9}, {{rcx, 1}}, 0, Divisor::not_zero},
    {"div r9d", {0x41, 0xF7, 0xF1}, {{r9, 3}, {rcx, 0}}, 0, Divisor::not_zero},
    {"div r9d, r9 = 0", {0x41, 0xF7, 0xF1}, {{rcx, 3}}, 0, Divisor::zero},
    {"div ah", {0xF6, 0xF4}, {{rax, 0x0100}}, 0, Divisor::not_zero},
    {"div ah, only al set", {0xF6, 0xF4}, {{rax, 0x00FF}, {rsp, 1}}, 0, Divisor::zero},
    {"div spl (any REX)", {0x40, 0xF6, 0xF4}, {{rax, 0x0100}}, 0, Divisor::zero},
    {"idiv dword [rbp-4]", {0xF7, 0x7D, 0xFC}, {{rbp, 0x1014}}, 0x1010, Divisor::not_zero},
    {"idiv dword [rbp-4], zero there", {0xF7, 0x7D, 0xFC}, {{rbp, 0x1018}}, 0x1010,
     Divisor::zero},
    {"idiv dword [rax+rbx*4+8]", {0xF7, 0x7C, 0x98, 0x08}, {{rax, 0x1000}, {rbx, 2}}, 0x1010,
     Divisor::not_zero},
    {"idiv dword [rbx*2+0x1020]", {0xF7, 0x3C, 0x5D, 0x20, 0x10, 0x00, 0x00}, {{rbx, 8}}, 0x1030,
     Divisor::not_zero},
    {"idiv dword [rip+0x10]", {0xF7, 0x3D, 0x10, 0x00, 0x00, 0x00}, {}, 0x1016,
     Divisor::not_zero},
    {"div qword [r12]", {0x49, 0xF7, 0x34, 0x24}, {{r12, 0x1040}, {rsp, 0x1000}}, 0x1044,
     Divisor::not_zero},
    {"div qword [r12], low half zero", {0x49, 0xF7, 0x34, 0x24}, {{r12, 0x1040}}, 0x1048,
     Divisor::zero},
    {"idiv dword [eax] (32-bit address)", {0x67, 0xF7, 0x38}, {{rax, 0xFFFFFFFF00001020}}, 0x1020,
     Divisor::not_zero},
    {"idiv dword [r13+r8]", {0x43, 0xF7, 0x7C, 0x05, 0x00}, {{r13, 0x1000}, {r8, 0x50}}, 0x1050,
     Divisor::not_zero},
    {"idiv dword fs:[rax]", {0x64, 0xF7, 0x38}, {{rax, 0x1000}}, 0x1000, Divisor::unknown},
    {"idiv dword [rax], unreadable", {0xF7, 0x38}, {{rax, 0x9000}}, 0, Divisor::unknown},
    {"not a division (mul ecx)", {0xF7, 0xE1}, {}, 0, Divisor::unknown},
    {"nop", {0x90}, {}, 0, Divisor::unknown},
};

// GoogleTest finds this overload through the argument's namespace and prints the instruction text
// for a case instead of its raw bytes.
void PrintTo(const DivisorCase& c, std::ostream* os) { *os << c.instruction; }

// Names within a suite must be unique, so two instruction texts have to differ after from_text
// too.
INSTANTIATE_TEST_SUITE_P(Instructions, DivisorOf, ::testing::ValuesIn(divisor_cases),
                         case_names::by(&DivisorCase::instruction));

}  // namespace
