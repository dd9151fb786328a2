// A fake kernel behind the platform's I/O seam: reads are answered from a
// script of chunks and results, writes are logged and may be made to fail
// or fall short.
#pragma once

#include <cerrno>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/io_seam.h"

struct ScriptedIo {
    struct ReadStep {
        std::string bytes;
        long result;  // used when bytes is empty: 0 for end of input, or -errno
    };

    static inline std::deque<ReadStep> reads;
    static inline std::vector<std::string> writes;  // every write call, zero-byte ones too
    static inline std::deque<long> write_results;   // scripted results; empty: take all

    static long read(int, void* destination, std::size_t count) {
        if (reads.empty()) return 0;
        ReadStep& step = reads.front();
        if (step.bytes.empty()) {
            const long r = step.result;
            reads.pop_front();
            return r;
        }
        const std::size_t n = std::min(count, step.bytes.size());
        std::memcpy(destination, step.bytes.data(), n);
        step.bytes.erase(0, n);
        if (step.bytes.empty()) reads.pop_front();
        return static_cast<long>(n);
    }

    static long write(int, const void* source, std::size_t count) {
        long result = static_cast<long>(count);
        if (!write_results.empty()) {
            result = write_results.front();
            write_results.pop_front();
            if (result > static_cast<long>(count)) result = static_cast<long>(count);
        }
        writes.emplace_back(static_cast<const char*>(source),
                            result > 0 ? static_cast<std::size_t>(result) : 0);
        if (result >= 0 && result < static_cast<long>(count)) writes.back() += "<short>";
        if (count == 0) writes.back() = "<empty>";
        return result;
    }

    static std::string written() {
        std::string all;
        for (const std::string& w : writes) {
            if (w != "<empty>") all += w.substr(0, w.find("<short>"));
        }
        return all;
    }
};

// Installs ScriptedIo for the lifetime of a test.
class ScriptedIoScope {
public:
    ScriptedIoScope() : saved_(platform::internal::io_syscalls) {
        ScriptedIo::reads.clear();
        ScriptedIo::writes.clear();
        ScriptedIo::write_results.clear();
        platform::internal::io_syscalls = {ScriptedIo::read, ScriptedIo::write};
    }
    ~ScriptedIoScope() { platform::internal::io_syscalls = saved_; }

private:
    platform::internal::IoSyscalls saved_;
};
