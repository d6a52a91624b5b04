/*
 * Asks for the folder, method, solver and thread count in a fixed order and stores them in
 * run_answers. Each answer is read through answer_input, so words typed ahead serve later
 * questions, and the first failure ends the dialogue with the remaining fields untouched. Prompts
 * go to standard output and reasons to standard error. usable_threads is a separate step for the
 * caller, applied to the thread answer afterwards.
 */
#include "dialogue.h"

#include <cstdio>
#include <iostream>
#include <omp.h>

namespace {

// Reads one whole-number answer; on failure says on standard error which
// one, and why.
bool read_answer(answer_input& input, int& value, char const* what)
{
    // Kept outside the switch because the messages quote the word exactly as typed, even when no
    // int came of it.
    std::string word;
    switch (next_whole_number(input, value, word)) {
    case whole_answer::ok: return true;
    case whole_answer::end_of_input:
        // The leading newline leaves the prompt's line, which is still open while the answer is
        // awaited.
        std::fprintf(stderr, "\nno answer for the %s: standard input ended; exiting\n", what);
        return false;
    case whole_answer::out_of_range:
        std::fprintf(stderr, "\nthe answer for the %s, '%s', is out of range; exiting\n", what, word.c_str());
        return false;
    case whole_answer::not_whole: break;
    }
    std::fprintf(stderr, "\nthe answer for the %s, '%s', is not a whole number; exiting\n", what, word.c_str());
    return false;
}

}  // namespace

bool run_dialogue(answer_input& input, run_answers& answers)
{
    std::string const stars(74, '*');
    std::cout << stars << std::endl
              << "This program solves the Poisson problem in 2D or 3D, with source term and" << std::endl
              << "Dirichlet and Neuman boundary conditions (constant along the edge/surface)" << std::endl
              << stars << std::endl
              << std::endl
              << std::endl;

    // No explicit flush is needed: std::cin is tied to std::cout, so waiting for input on it
    // pushes the prompt out first.
    std::cout << "Write the path folder for the input files: ";
    if (!input.next_folder(answers.folder)) {
        std::fprintf(stderr, "\nno answer for the input folder: standard input ended; exiting\n");
        return false;
    }
    // next_folder also succeeds with a first word that names no usable folder, so the path is
    // tested again here, this time to obtain the reason.
    std::string const folder_problem = general_table_problem(answers.folder);
    if (!folder_problem.empty()) {
        std::fprintf(stderr, "%s\n", folder_problem.c_str());
        std::cout << "Bad path..exiting" << std::endl;
        return false;
    }

    std::cout << std::endl
              << "Choose method for applying the boundary conditions" << std::endl
              << "[1]=Lagrange multipliers method (SPD properties are lost) \n"
                 "[2]=Row substitution method (SPD properties are kept) "
              << std::endl
              << " " << std::endl
              << "Method:";
    // Only the form of the number is checked here; the choice itself is passed on as typed.
    if (!read_answer(input, answers.method, "method")) return false;

    std::cout << std::endl
              << "Choose the linear solver" << std::endl
              << "[1]=Conjugate Gradient using lower triangle (iterative;large SPD matrix)\n"
                 "[2]=Conjugate Gradient using upper triangle (iterative;large SPD matrix)\n"
                 "[3]=BiCGSTAB (iterative;SPD matrix)\n"
                 "[4]=Least squares conjugate gradient (iterative;SPD matrix)\n"
                 "[5]=Cholesky LDLT (direct)\n"
                 "[6]=Cholesky LLT (direct)"
              << std::endl
              << " " << std::endl
              << "Linear solver:";
    if (!read_answer(input, answers.solver, "linear solver")) return false;

    std::cout << std::endl << "Number of threads to use:";
    if (!read_answer(input, answers.threads, "number of threads")) return false;
    std::cout << std::endl;
    return true;
}

// With 8 processors, 64 becomes 8 with a message, while 4 and 0 come back unchanged; 0 has to
// survive because it asks for the default.
int usable_threads(int asked)
{
    int const processors = omp_get_num_procs();
    if (asked <= processors) return asked;
    std::fprintf(stderr, "%d threads asked, but this machine has %d processors: using %d\n", asked, processors,
                 processors);
    return processors;
}
