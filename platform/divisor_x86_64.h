// The divisor of a faulting x86-64 `div` or `idiv`, read back from the
// instruction's bytes and the registers at the fault.
//
// The processor raises one trap, and Linux one signal code, both for a zero
// divisor and for a quotient too wide for its register (the most negative
// value divided by -1); Windows tells them apart by the divisor. Kept apart
// from the signal handler so that the decoding can be tested on its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/cpu.h"

namespace platform {

enum class Divisor { zero, not_zero, unknown };

// The general registers in their encoding order: rax, rcx, rdx, rbx, rsp,
// rbp, rsi, rdi, r8 to r15.
using GeneralRegisters = std::uint64_t[16];

// Reads `count` bytes at `address`; false when they cannot be read.
using MemoryReader = bool (*)(std::uintptr_t address, void* destination, std::size_t count);

// `code` holds up to 16 bytes of the instruction at `pc`. Anything that is
// not a readable div or idiv (another opcode, an FS or GS operand whose base
// the context does not hold, an unreadable operand) is `unknown`.
inline Divisor divisor_of(const std::uint8_t* code, std::size_t size, std::uintptr_t pc,
                          const GeneralRegisters& registers, MemoryReader read) {
    std::size_t i = 0;
    bool operand_16 = false;
    bool address_32 = false;
    auto byte = [&](std::size_t at) -> int { return at < size ? code[at] : -1; };
    // Legacy prefixes; an instruction has at most 15 bytes in all.
    for (; i < 14; ++i) {
        const int b = byte(i);
        if (b == 0x66) {
            operand_16 = true;
        } else if (b == 0x67) {
            address_32 = true;
        } else if (b == 0x64 || b == 0x65) {
            return Divisor::unknown;  // FS, GS: a base the context does not hold
        } else if (b < 0 || !cpu::is_legacy_prefix(static_cast<std::uint8_t>(b))) {
            break;  // past the prefixes; the others change nothing in 64-bit mode
        }
    }
    int rex = 0;
    if ((byte(i) & 0xF0) == 0x40) rex = byte(i++);
    const int opcode = byte(i++);
    const int modrm = byte(i++);
    if ((opcode != 0xF6 && opcode != 0xF7) || modrm < 0) return Divisor::unknown;
    if (((modrm >> 3) & 7) != 6 && ((modrm >> 3) & 7) != 7) return Divisor::unknown;

    const bool rex_w = rex & 8, rex_x = rex & 2, rex_b = rex & 1;
    const std::size_t width = opcode == 0xF6 ? 1 : rex_w ? 8 : operand_16 ? 2 : 4;
    const int mod = modrm >> 6;
    const int rm = modrm & 7;

    std::uint64_t value = 0;
    if (mod == 3) {
        const int reg = rm + (rex_b ? 8 : 0);
        if (width == 1 && rex == 0 && rm >= 4) {
            value = (registers[rm - 4] >> 8) & 0xFF;  // ah, ch, dh, bh
        } else {
            value = registers[reg];
        }
    } else {
        std::uint64_t address = 0;
        bool rip_relative = false;
        int base = rm;
        if (rm == 4) {
            const int sib = byte(i++);
            if (sib < 0) return Divisor::unknown;
            const int index = ((sib >> 3) & 7) + (rex_x ? 8 : 0);
            if (index != 4) address += registers[index] << (sib >> 6);
            base = sib & 7;
            if (base == 5 && mod == 0) {
                base = -1;  // no base, a 32-bit displacement
            }
        } else if (rm == 5 && mod == 0) {
            rip_relative = true;
            base = -1;
        }
        if (base >= 0) address += registers[base + (rex_b ? 8 : 0)];
        std::int64_t displacement = 0;
        if (mod == 1) {
            if (byte(i) < 0) return Divisor::unknown;
            displacement = static_cast<std::int8_t>(code[i]);
            i += 1;
        } else if (mod == 2 || base < 0) {
            if (i + 4 > size) return Divisor::unknown;
            std::uint32_t d32 = 0;
            for (std::size_t k = 4; k-- > 0;) d32 = (d32 << 8) | code[i + k];
            displacement = static_cast<std::int32_t>(d32);
            i += 4;
        }
        address += static_cast<std::uint64_t>(displacement);
        if (rip_relative) address += pc + i;  // relative to the next instruction
        if (address_32) address &= 0xFFFFFFFFu;
        if (!read(static_cast<std::uintptr_t>(address), &value, width)) return Divisor::unknown;
    }
    const std::uint64_t mask = width == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * width)) - 1;
    return (value & mask) == 0 ? Divisor::zero : Divisor::not_zero;
}

}  // namespace platform
