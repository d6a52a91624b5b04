#include "dialogue.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sys/stat.h>

namespace {

// Reads one answer; on failure says on standard error which one, and why.
template <class value_type>
bool read_answer(value_type& value, char const* what)
{
    if (std::cin >> value) return true;
    if (std::cin.eof())
        std::fprintf(stderr, "\nno answer for the %s: standard input ended; exiting\n", what);
    else
        std::fprintf(stderr, "\nthe answer for the %s is not a whole number; exiting\n", what);
    return false;
}

// general.txt must be a file we can open; a directory of that name would
// open on Linux and then fail to read.
bool has_general_table(std::string const& folder)
{
    std::string const path = folder + "/general.txt";
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::fprintf(stderr, "%s is a directory, not a table file\n", path.c_str());
        return false;
    }
    std::ifstream file(path);
    if (!file.is_open()) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool run_dialogue(run_answers& answers)
{
    std::string const stars(74, '*');
    std::cout << stars << std::endl
              << "This program solves the Poisson problem in 2D or 3D, with source term and" << std::endl
              << "Dirichlet and Neuman boundary conditions (constant along the edge/surface)" << std::endl
              << stars << std::endl
              << std::endl
              << std::endl;

    std::cout << "Write the path folder for the input files: ";
    if (!read_answer(answers.folder, "input folder")) return false;
    if (!has_general_table(answers.folder)) {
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
    if (!read_answer(answers.method, "method")) return false;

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
    if (!read_answer(answers.solver, "linear solver")) return false;

    std::cout << std::endl << "Number of threads to use:";
    if (!read_answer(answers.threads, "number of threads")) return false;
    std::cout << std::endl;
    return true;
}
