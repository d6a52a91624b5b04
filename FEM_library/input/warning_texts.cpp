/*
 * Builds the sentences for the input warnings and decides nothing about the tables, except that a
 * count of zero yields no diffusivity warning. Callers pass 0-based rows, which are printed as
 * 1-based lines, while node and element ids are printed unchanged. Each text ends its finding with
 * and_more, so one line can stand for many.
 */
#include "input/warning_texts.h"

#include "io/exact_text.h"

std::string and_more(std::size_t count, char const* what)
{
    return count > 1 ? " (" + std::to_string(count) + " " + what + " in all)" : "";
}

std::string dirichlet_disagreement(long long node, long long first_row, long long row, double held, double value,
                                   std::size_t disagreeing)
{
    return "dirichlet_bc.txt: node " + std::to_string(node) + " is listed on lines " + std::to_string(first_row + 1) +
           " and " + std::to_string(row + 1) + " with different values (" + exact_text(held) + ", " +
           exact_text(value) + "); the last listing holds" + and_more(disagreeing, "nodes with different values");
}

std::string non_positive_diffusivity_warning(long long first, double value, std::size_t count)
{
    // Callers may pass a meaningless first and value when nothing was found, since neither is read
    // then.
    if (count == 0) return "";
    return "warning: material.txt line " + std::to_string(first + 1) + ": element " + std::to_string(first) +
           " has diffusivity " + exact_text(value) + and_more(count, "elements with zero or negative diffusivity") +
           "; the system may be singular or indefinite";
}

std::string repeated_record_warning(char const* file, long long first, std::string const& nodes, long long twin,
                                    std::size_t count, int vertices, char const* term)
{
    // nodes must bring its own leading space, as in " 4 7", because it is joined directly to the
    // word before it.
    return std::string("warning: ") + file + " line " + std::to_string(first + 1) + ": nodes" + nodes + " repeat the " +
           (vertices == 2 ? "edge" : "face") + " of line " + std::to_string(twin + 1) +
           and_more(count, "repeated records") + "; its " + term + " is applied once per listing";
}

std::string record_off_boundary_warning(char const* file, long long first, std::string const& nodes, int uses,
                                        std::size_t count, int vertices, char const* term)
{
    // Any vertices other than 2 is worded as a face.
    char const* const side = vertices == 2 ? "edge" : "face";
    return std::string("warning: ") + file + " line " + std::to_string(first + 1) + ": nodes" + nodes + " are " +
           (uses == 0 ? std::string(vertices == 2 ? "not an " : "not a ") + side + " of the mesh"
                      : std::string("an inner ") + side + " (shared by " + std::to_string(uses) + " elements)") +
           ", not a boundary " + side + and_more(count, "such records") + "; its " + term + " is applied there anyway";
}
