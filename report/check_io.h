// The I/O check that follows every I/O statement.
#pragma once

namespace report {

// Ends the program with the pending I/O result, if there is one, located
// just past this call in the routine that made the I/O statement.
void check_io();

}  // namespace report
