// Writes the solved mesh at full precision as results.h5 (serial HDF5) and
// results.xdmf, which ParaView and meshio open: the nodal temperature Ux,
// and per element the heat flux q = -D grad u, its magnitude and its group.
// The datasets are those poisson-mpi writes, so one reader serves both.
#pragma once

#include "output/element_flux.h"

#include <Eigen/Dense>
#include <string>
#include <vector>

struct xdmf_fields {
    element_kind const& kind;             // of every element
    Eigen::MatrixXd const& coordinates;   // one row per node
    Eigen::MatrixXd const& connectivity;  // one row of the kind's node ids per element
    std::vector<double> const& u;
    element_flux_field const& flux;
    std::vector<int> const& group;
};

// Both files are replaced as results.vtk is (whole or not at all). Returns
// "" or why one of them could not be written.
std::string export_xdmf(std::string const& folder, xdmf_fields const& fields);
