// The input tables of a run, read from one folder, as the console program
// and the fuzz target of the input path hold them for check_input; the MPI
// tool shares the counts general.txt announces.
#pragma once

#include "io/content_digest.h"

#include <Eigen/Dense>
#include <map>
#include <string>

struct input_tables {
    Eigen::MatrixXd general, connectivity, coordinates, dirichlet_bc, material, source, line_neumann_bc,
        surf_neumann_bc;
    // Convection records (node ids, h, u_inf). Optional files: the placeholder
    // 0 ("no records") unless set.
    Eigen::MatrixXd line_robin_bc = Eigen::MatrixXd::Zero(1, 1), surf_robin_bc = Eigen::MatrixXd::Zero(1, 1);
    // Radiation records (node ids, emissivity, u_inf), optional as convection.
    Eigen::MatrixXd line_radiation_bc = Eigen::MatrixXd::Zero(1, 1), surf_radiation_bc = Eigen::MatrixXd::Zero(1, 1);
    // temperature_unit.txt: T = u + kelvin_offset; `unit_problem` says why
    // the file does not give it (refused only where radiation needs it).
    double kelvin_offset = 0.0;
    std::string unit_problem;
    std::string problem;  // the first table file that is not well formed, with the reason
    // Each table file that could not be opened, as "cannot open PATH: reason",
    // by file name ("coordinates.txt"); such a file reads as the placeholder 0.
    std::map<std::string, std::string> unopened;
    // What each table file read held, by file name, for the result stamp.
    std::map<std::string, content_digest> digests;
};

// Reads the files of `folder` in the order of input_table_registry.h.
input_tables read_input_tables(std::string const& folder);

// Reads entry `i` (0-based) of general.txt, 0 where the table has no such
// line: general.txt's lines 8 and 9 (convection edges, faces) may be left out.
double general_entry(Eigen::MatrixXd const& general, int i);

// The counts general.txt announces, each truncated toward zero. An entry the
// table lacks, or that no int can hold, counts as 0: the check rejects such
// tables, but the summary printed before the check must not overflow.
struct announced_counts {
    int element_type, nodes, elements, dirichlet_conditions, line_records, surface_records, line_convection_records,
        surface_convection_records;
};
announced_counts counts_announced_by(Eigen::MatrixXd const& general);
// One of them: the count at general.txt entry `i`, as counts_announced_by takes it.
int counts_announced_at(Eigen::MatrixXd const& general, int i);
