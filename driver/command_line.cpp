/*
 * Interprets the program's arguments, of which only the help flags have an effect, and holds the
 * help text. Nothing is printed here: the verdict carries an action and possibly a note, and
 * acting on them is left to the caller.
 */
#include "command_line.h"

#include <cstring>

// A help flag wins wherever it stands, so "poisson mesh --help" asks for help and yields no note
// about "mesh". Without one the action keeps its default value, and any arguments are merely
// noted.
command_line_verdict read_command_line(int const argc, char const* const* const argv)
{
    command_line_verdict verdict;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            verdict.action = command_line_action::show_help;
            return verdict;
        }
    // Names only the first argument, however many were given. Index 0 is the program's own name,
    // hence the test for more than one.
    if (argc > 1)
        verdict.note = std::string("poisson takes no arguments (ignoring '") + argv[1] +
                       "'): it asks for the input folder and three numbers on standard input; "
                       "poisson --help shows how to pipe them";
    return verdict;
}

// The string is built on the first call and lives until the program ends, so the returned
// reference stays valid.
std::string const& help_text()
{
    // The text contains a literal %s, so it must be printed as data and not as a printf format. In
    // the piped example the answers are the folder, 2 for row substitution, 5 for LDLT, 0 for the
    // default thread count and -1 to end the element reports; a change to the questions or their
    // numbering has to be repeated here.
    static std::string const text = "usage: poisson            (answers on standard input)\n"
                                    "       poisson --help\n"
                                    "\n"
                                    "Solves -div(D grad u) = s on the mesh of an input folder and writes\n"
                                    "FOLDER/results.vtk (and the values with 17 digits, FOLDER/solution.txt),\n"
                                    "then FOLDER/results.stamp: which tables, by content, they answer and\n"
                                    "whether the solve passed its checks (poisson-fluxes and poisson-probe read it).\n"
                                    "The program asks four questions, in this order:\n"
                                    "  1. the input folder (general.txt, coordinates.txt, connectivity.txt, ...)\n"
                                    "  2. the method for the Dirichlet conditions:\n"
                                    "       1 = Lagrange multipliers, 2 = row substitution\n"
                                    "  3. the linear solver:\n"
                                    "       1 = conjugate gradient (lower triangle), 2 = conjugate gradient (upper),\n"
                                    "       3 = BiCGSTAB, 4 = least-squares conjugate gradient,\n"
                                    "       5 = Cholesky LDLT (direct), 6 = Cholesky LLT (direct)\n"
                                    "  4. the number of threads (0: the OpenMP default)\n"
                                    "After the solve it prints any element's report by id until -1.\n"
                                    "\n"
                                    "To run without typing, pipe the answers, one a line:\n"
                                    "  printf '%s\\n' examples/square_2d 2 5 0 -1 | poisson\n"
                                    "\n"
                                    "Warnings and reasons for refusing input go to standard error; the exit\n"
                                    "status is 0 when results.vtk holds a checked solution, 1 otherwise.\n";
    return text;
}
