// The console dialogue before the run: banner, input folder (checked for
// general.txt), Dirichlet method, linear solver and thread count.
#pragma once

#include <string>

struct run_answers {
    std::string folder;
    int method = 0;
    int solver = 0;
    int threads = 0;
};

// Runs the dialogue on standard input and output. Returns false when the
// run must end here: a folder without a readable general.txt ("Bad
// path..exiting"), or an answer that is missing or not a number (reason on
// standard error).
bool run_dialogue(run_answers& answers);
