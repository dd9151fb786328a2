// What a tool answers to its arguments: the check that the argument tests
// of format-real, runtime-probe and symbolize-report share.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process.h"

namespace e2e {

// A tool's usage, found by its first line and by lines of it that say the
// essentials; `name` is the tool's, `line_end` that of its lines.
struct Usage {
    std::string first_line;
    std::vector<std::string> marks;
    std::string name;
    std::string line_end = "\n";
};

// -h and --help: status 0, the usage on standard output and nothing on
// standard error. A wrong argument: `status`, and on standard error only
// `error_line` and the line that points to --help, as a usage error is
// answered by convention; nothing on standard output, as nothing else
// runs. `what` names the case in a failure.
inline void expect_usage_answer(const Result& r, const Usage& usage, int status,
                                const std::string& error_line, const std::string& what) {
    EXPECT_EQ(r.exit_status, status) << what;
    if (status == 0) {
        EXPECT_EQ(r.out.find(usage.first_line), 0u) << what << ": " << r.out << r.err;
        for (const std::string& mark : usage.marks) {
            EXPECT_NE(r.out.find(mark), std::string::npos) << what << ": " << mark;
        }
        EXPECT_EQ(r.err, "") << what;
        return;
    }
    EXPECT_EQ(r.out, "") << what << ": nothing runs after a wrong argument";
    EXPECT_EQ(r.err, error_line + "Try '" + usage.name + " --help' for more information." +
                         usage.line_end)
        << what;
}

}  // namespace e2e
