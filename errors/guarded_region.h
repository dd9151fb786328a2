// Guarded regions: a run-time error raised inside one unwinds to it
// instead of halting. The report's frame walk is the only user.
#pragma once

namespace errors {

// Runs body(argument) inside a guarded region of the running thread. True
// when it returned normally; false when a run-time error ended it, in which
// case the error has been recorded and nothing after the error ran.
bool run_guarded(void (*body)(void*), void* argument);

// Unwinds to the innermost active guarded region; returns only when there
// is none.
void unwind_to_innermost_guarded_region();

}  // namespace errors
