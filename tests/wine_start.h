// Telling a run that Wine ended before the Windows program started from a
// run of the program's own: by what Wine itself printed, never by how
// long the run took.
#pragma once

#include <string>

namespace e2e {

// The lines of `err` in which Wine says that it could not start the
// program, each ending in its line feed; empty when there is none. Wine
// prints them on its way out before the program's first instruction (a
// loader whose heap covers the page every Windows program reads, a missing
// executable, a system library that will not load), and never once the
// program runs: the messages of a running program's end ("wine: Call
// from ... to unimplemented function", an unhandled exception's "starting
// debugger") and the notes before a normal run ("wine: created the
// configuration directory", "wine: configuration in ... has been updated")
// are not among them.
std::string wine_start_failure_lines(const std::string& err);

// The verdict on one run of a Windows program under Wine: what the case
// says when Wine's own words show that the run ended before the program
// started, or "" when nothing shows that, and the run's status and output
// are the program's. The evidence is the lines above and nothing else: a
// run with such a line ended because a Wine process of it (the program's
// own, or one that a test program started) could not start, whatever its
// status and however fast it was.
std::string wine_start_verdict(int exit_status, const std::string& out, const std::string& err);

// The lines of `err` that a Wine process writes as it is torn down, after
// the program ran, each ending in its line feed; empty when there is none:
// a thread of it cut off from Wine's server ("wine client error:ID: ",
// whose own words may be lost when the process ends under it) or the
// dynamic loader's check failing in its exit ("Inconsistency detected by
// ld.so: ...", which ends it with 127). The program writes neither.
std::string wine_end_failure_lines(const std::string& err);

// What a failing case should know of such lines: that Wine itself failed
// as the run ended, so the error output, and the status where the loader's
// check set it, are Wine's; "" when there are none.
std::string wine_end_verdict(const std::string& err);

}  // namespace e2e
