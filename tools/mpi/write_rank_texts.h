// One file made of every rank's text in rank order, written in parallel
// with MPI-IO, each rank at the offset the prefix sum of the lengths gives.
#pragma once

#include <mpi.h>
#include <string>

// Collective. Creates or truncates `path`. Returns "" or the reason, the
// same on every rank.
std::string write_rank_texts(MPI_Comm comm, std::string const& path, std::string const& text);
