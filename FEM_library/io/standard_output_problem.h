// Whether what a program wrote to standard output reached it. Standard
// output is buffered: a full disk (> /dev/full) or a file past its size
// limit shows only when the buffer is flushed, so every program asks this
// before it ends and fails with the reason instead of status 0.
#pragma once

#include <string>

// Flushes std::cout and stdout; "" when everything written arrived, else
// "cannot write standard output: <reason>" (the reason of the last flush, or
// that an earlier write failed).
std::string standard_output_problem();
