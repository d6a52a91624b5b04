// Newton's method with a line search for -div(D(u) grad u) = s, where some
// elements follow a curve D(u) (conductivity_curves.h). The rest of the
// problem is linear and comes assembled: K_lin u = f_lin with every element
// at a fixed D_lin (the curve elements at their starting value), Neumann
// and convection terms in, no Dirichlet condition yet. Each step corrects
// the curve elements by the P1 kernel's stiffness at D(u_e) - D_lin, u_e
// the element's centroid value (its one quadrature point), and the exact
// Jacobian adds dD/du (K0 u_e) N_j(centroid).
#pragma once

#include "input/conductivity_curves.h"
#include "input/radiation_records.h"
#include "mesh/general_element_class.h"

#include <Eigen/Dense>
#include <Eigen/Sparse>
#include <string>
#include <vector>

// Radiation facets as the steps use them: each record with its length or
// area and the film coefficient of its linearisation, which K_lin and f_lin
// hold as a convection term (h M (u - u_inf)); the steps replace it by the
// loss eps sigma (T^4 - T_inf^4), each node taking its share measure / nodes
// (the nodal rule), and add 4 eps sigma T^3 to the Jacobian. `sign` is the
// boundary terms' sign (the convection records' orientation).
struct radiation_facet {
    radiation_record record;
    double measure, linear_film;
};
struct newton_radiation {
    std::vector<radiation_facet> facets;
    int nodes = 2;
    double kelvin_offset = 0.0;
    int sign = 1;
    char const* file = "";
};

struct newton_problem {
    int dim;
    Eigen::SparseMatrix<double> const& K_lin;
    Eigen::VectorXd const& f_lin;
    std::vector<general_element_class*> const& elements;
    std::vector<double> const& D_lin;  // per element, as K_lin holds it
    conductivity_curves const& curves;
    std::vector<int> const& prescribed;  // per node: 1 where u is given (the start holds it exactly)
    newton_radiation const* radiation = nullptr;
    int max_steps = 50;
};

struct newton_outcome {
    Eigen::VectorXd u;
    std::vector<std::string> lines;  // one per step: iteration, |F|, |F|/|F0|, step length
    std::string failure;             // "" when converged, else the reason with the last norms
    int steps = 0;
};

// From `start` (the linear problem's solution, Dirichlet values in place):
// converged when |F| <= 1e-10 |F0| (or F is down to the rounding of its
// terms) and every Jacobian solve passed its residual check; at most
// max_steps steps; the converged field must keep every curve element within its
// curve's points, and no radiation node may reach a negative absolute
// temperature.
newton_outcome newton_solve(newton_problem const& problem, Eigen::VectorXd start);

// The residual F(u) (0 at the prescribed rows) and its Jacobian (their rows
// the identity's), as the steps use them.
Eigen::VectorXd newton_residual(newton_problem const& problem, Eigen::VectorXd const& u);
Eigen::SparseMatrix<double> newton_jacobian(newton_problem const& problem, Eigen::VectorXd const& u);

// D of every element at the field u (curve elements at their centroid value).
std::vector<double> element_diffusivities(newton_problem const& problem, Eigen::VectorXd const& u);
