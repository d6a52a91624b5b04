// The wording of the input warnings that the console program and the MPI
// tool both give, each written once: the console program scans the tables
// whole, the MPI tool reduces the first finding and the count over its
// ranks, and both hand them here.
#pragma once

#include <cstddef>
#include <string>

// The tail of a warning that names the first finding of several: " (N
// WHAT in all)"; "" for a single finding.
std::string and_more(std::size_t count, char const* what);

// Node `node` listed in dirichlet_bc.txt first on 0-based row `first_row`
// and again on `row` with `value` while `held` was its value; `disagreeing`
// nodes in all.
std::string dirichlet_disagreement(long long node, long long first_row, long long row, double held, double value,
                                   std::size_t disagreeing);

// Elements whose diffusivity is zero or negative. `first`: the 0-based row
// of material.txt of the first such element, with its diffusivity `value`;
// `count`: how many there are. "" when count is 0.
std::string non_positive_diffusivity_warning(long long first, double value, std::size_t count);

// Whether a diffusivity draws that warning (NaN does).
inline bool non_positive_diffusivity(double value) { return !(value > 0.0); }

// A boundary record (node ids `nodes`, as its row lists them) on 0-based
// row `first` of `file` that repeats the edge (`vertices` 2) or face (3) of
// row `twin`; `count` repeated records in all; `term` its role's word.
std::string repeated_record_warning(char const* file, long long first, std::string const& nodes, long long twin,
                                    std::size_t count, int vertices, char const* term);

// A boundary record on row `first` whose edge or face `uses` elements have
// (0: none, more than 1: an inner one) instead of exactly one; `count` such
// records in all.
std::string record_off_boundary_warning(char const* file, long long first, std::string const& nodes, int uses,
                                        std::size_t count, int vertices, char const* term);
