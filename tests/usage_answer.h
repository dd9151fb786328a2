// What a tool answers to its arguments: the check that the argument tests
// of format-real, runtime-probe and symbolize-report share.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process.h"

namespace e2e {

// A tool's usage, found by its first line and by lines of it that say the
// essentials.
struct Usage {
    std::string first_line;
    std::vector<std::string> marks;
};

// -h and --help: status 0 and the usage on standard output. A wrong
// argument: `status`, `error_line` on standard error with the usage after
// it, and nothing on standard output, as nothing else runs. `name` names
// the case in a failure.
inline void expect_usage_answer(const Result& r, const Usage& usage, int status,
                                const std::string& error_line, const std::string& name) {
    EXPECT_EQ(r.exit_status, status) << name;
    const std::string& text = status == 0 ? r.out : r.err;
    const std::size_t at = text.find(usage.first_line);
    ASSERT_NE(at, std::string::npos) << name << ": " << r.out << r.err;
    for (const std::string& mark : usage.marks) {
        EXPECT_NE(text.find(mark), std::string::npos) << name << ": " << mark;
    }
    if (status == 0) return;
    EXPECT_EQ(r.out, "") << name << ": nothing runs after a wrong argument";
    EXPECT_EQ(r.err.substr(0, at), error_line) << name;
}

}  // namespace e2e
