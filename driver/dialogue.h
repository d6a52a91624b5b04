// The console dialogue before the run: banner, input folder (checked for
// general.txt), Dirichlet method, linear solver and thread count.
#pragma once

#include "answer_input.h"

#include <string>

struct run_answers {
    std::string folder;
    int method = 0;
    int solver = 0;
    int threads = 0;
};

// Runs the dialogue on `input` and standard output. Returns false when the
// run must end here: a folder without a readable general.txt ("Bad
// path..exiting"), or an answer that is missing or not a whole number
// (reason on standard error).
bool run_dialogue(answer_input& input, run_answers& answers);

// The thread count handed to Eigen: the answer, capped at the processors the
// OpenMP runtime can serve (far more threads crash the runtime); says so on
// standard error when it caps.
int usable_threads(int asked);
