// Newton's method for curve diffusivities; see newton_solve.h.
#include "system/newton_solve.h"

#include "mesh/p1_kernel.h"
#include "system/nonlinear_terms.h"

#include <Eigen/IterativeLinearSolvers>
#include <Eigen/SparseCholesky>
#include <Eigen/SparseLU>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// Twelve halvings allow a shortest step length of 2^-12, about 2.4e-4 of the full Newton step.
constexpr int max_halvings = 12;
constexpr double tolerance = 1e-10;

// A curve element's nodes, its D = 1 stiffness and its centroid value.
template <int dim>
struct curve_element {
    static constexpr int n = dim + 1;
    Eigen::Index ids[n];
    double K0[n][n];

    // The geometry enters here once, at D = 1, so later evaluations at a new u need just the node
    // values and not the coordinates.
    explicit curve_element(general_element_class const& element)
    {
        auto const& corners = element.get_local_coordinates();
        p1_simplex<dim> const simplex([&](int i, int k) { return corners(i, k); });
        for (int j = 0; j < n; ++j) {
            ids[j] = static_cast<Eigen::Index>(element.get_local_conectivity()(j));
            simplex.stiffness_row(1.0, j, K0[j]);
        }
    }
    // Uses the same shape values that curve_terms passes on as N, so the range check in
    // outside_curve looks at the value the element terms are built from. On a linear triangle with
    // corner values 1, 2 and 6 it is 3.
    double centroid(Eigen::VectorXd const& u) const
    {
        double sum = 0.0;
        for (int j = 0; j < n; ++j) sum += p1_reference<dim>::shape_value(j) * u(ids[j]);
        return sum;
    }
};

template <int dim>
class newton_system {
public:
    // A negative curve index marks an element without a curve, which stays wholly in K_lin.
    // `member_element[m]` leads from a member back to its element number, needed for D_lin, the
    // curve index and messages. An empty `element_curve` gives no members.
    explicit newton_system(newton_problem const& p) : problem(p)
    {
        for (std::size_t e = 0; e < p.curves.element_curve.size(); ++e)
            if (p.curves.element_curve[e] >= 0) {
                members.emplace_back(*p.elements[e]);
                member_element.push_back(e);
            }
    }

    // F(u), zero at the prescribed rows.
    Eigen::VectorXd residual(Eigen::VectorXd const& u) const
    {
        // Starts from the linear problem's residual; curve elements and radiation facets then add
        // what they contribute beyond it.
        Eigen::VectorXd F = problem.K_lin * u - problem.f_lin;
        for (std::size_t m = 0; m < members.size(); ++m)
            curve_terms(m, u, true, [&](int i, int, double f, double) { F(members[m].ids[i]) += f; });
        if (problem.radiation != nullptr)
            for (radiation_facet const& facet : problem.radiation->facets)
                radiate(facet, u, [&](Eigen::Index i, Eigen::Index, double f, double) { F(i) += f; });
        // Has to follow the additions above, which also write to prescribed rows. The norms used
        // for convergence and step length therefore measure the free rows alone.
        for (Eigen::Index i = 0; i < F.size(); ++i)
            if (problem.prescribed[static_cast<std::size_t>(i)]) F(i) = 0.0;
        return F;
    }

    // dF/du, the prescribed rows replaced by the identity (their step is 0);
    // or, without the dD/du terms and with the prescribed columns cleared
    // too, its symmetric part at D(u), whose factors precondition the steps.
    Eigen::SparseMatrix<double> jacobian(Eigen::VectorXd const& u, bool exact = true) const
    {
        constexpr int n = curve_element<dim>::n;
        std::vector<Eigen::Triplet<double>> triplets;
        triplets.reserve(static_cast<std::size_t>(problem.K_lin.nonZeros()) + members.size() * n * n);
        // Drops prescribed rows, and for the preconditioner their columns too, which keeps it
        // symmetric. Clearing those columns does not alter the solution sought: the step is 0 at
        // prescribed nodes, so they would multiply zeros.
        auto const add = [&](Eigen::Index r, Eigen::Index c, double v) {
            if (!problem.prescribed[static_cast<std::size_t>(r)] &&
                (exact || !problem.prescribed[static_cast<std::size_t>(c)]))
                triplets.emplace_back(r, c, v);
        };
        for (Eigen::Index c = 0; c < problem.K_lin.outerSize(); ++c)
            for (Eigen::SparseMatrix<double>::InnerIterator it(problem.K_lin, c); it; ++it)
                add(it.row(), it.col(), it.value());
        for (std::size_t m = 0; m < members.size(); ++m)
            curve_terms(m, u, exact,
                        [&](int i, int j, double, double d) { add(members[m].ids[i], members[m].ids[j], d); });
        if (problem.radiation != nullptr)
            for (radiation_facet const& facet : problem.radiation->facets)
                radiate(facet, u, [&](Eigen::Index i, Eigen::Index j, double, double d) { add(i, j, d); });
        // Bypasses `add`, which would reject these rows. Without the 1 on the diagonal a
        // prescribed row would be empty and the matrix singular.
        for (std::size_t i = 0; i < problem.prescribed.size(); ++i)
            if (problem.prescribed[i]) triplets.emplace_back(i, i, 1.0);
        Eigen::SparseMatrix<double> J(problem.K_lin.rows(), problem.K_lin.cols());
        // Entries at the same position are summed, which is what assembles contributions from
        // neighbouring elements. Entries that happen to be 0 are kept, so the pattern does not
        // depend on u.
        J.setFromTriplets(triplets.begin(), triplets.end());
        return J;
    }

    // The size of F's rounding: |K_lin| |u| + |f_lin|.
    double rounding_scale(Eigen::VectorXd const& u) const
    {
        // Taking magnitudes before multiplying prevents cancellation: the terms of F may nearly
        // cancel at the solution, while their rounding errors still scale with their sizes.
        Eigen::SparseMatrix<double> const absolute = problem.K_lin.cwiseAbs();
        return (absolute * u.cwiseAbs() + problem.f_lin.cwiseAbs()).norm();
    }

    // "" or the first curve element whose centroid value lies beyond its curve's points.
    std::string outside_curve(Eigen::VectorXd const& u) const
    {
        for (std::size_t m = 0; m < members.size(); ++m) {
            double const t = members[m].centroid(u);
            conductivity_curve const& curve = curve_of(m);
            if (!curve.holds(t)) {
                char text[256];
                std::snprintf(text, sizeof text,
                              "element %zu (element_curves.txt line %zu) reaches u = %.9g, outside curve %d's points "
                              "[%.9g, %.9g]: D there is not given",
                              member_element[m], member_element[m] + 1, t,
                              problem.curves.element_curve[member_element[m]], curve.u.front(), curve.u.back());
                return text;
            }
        }
        return "";
    }

    // "" or the first radiation node whose absolute temperature is negative.
    std::string negative_temperature(Eigen::VectorXd const& u) const
    {
        if (problem.radiation == nullptr) return "";
        newton_radiation const& r = *problem.radiation;
        for (radiation_facet const& facet : r.facets)
            for (int k = 0; k < r.nodes; ++k) {
                // With an offset of 273.15, u = -300 gives T = -26.85 and is reported. The fourth
                // power hides the sign, so the radiation loss itself would not reveal such a
                // state.
                double const T = u(facet.record.ids[k]) + r.kelvin_offset;
                if (T < 0.0) {
                    char text[256];
                    std::snprintf(text, sizeof text,
                                  "an absolute temperature became negative: node %ld (%s line %d) at T = %.9g K",
                                  static_cast<long>(facet.record.ids[k]), r.file, facet.record.row + 1, T);
                    return text;
                }
            }
        return "";
    }

private:
    // One facet's terms: `put(i, j, f, d)` receives, for row i, its share
    // f of the residual (j = i) and each Jacobian entry d of column j: the
    // loss eps sigma (T_i^4 - T_inf^4) measure / nodes and its derivative,
    // less the linearisation's h M (u - u_inf).
    template <class receiver>
    void radiate(radiation_facet const& facet, Eigen::VectorXd const& u, receiver const& put) const
    {
        newton_radiation const& r = *problem.radiation;
        radiation_facet_data const data{
            r.nodes,        r.sign, facet.measure, facet.linear_film, facet.record.emissivity, facet.record.ambient,
            r.kelvin_offset};
        // Room for three nodes, the corners of a triangular facet; `r.nodes` must not exceed that.
        double values[3], F[3], J[9];
        for (int i = 0; i < r.nodes; ++i) values[i] = u(facet.record.ids[i]);
        radiation_facet_terms(data, values, F, J);
        for (int i = 0; i < r.nodes; ++i) {
            Eigen::Index const a = facet.record.ids[i];
            // The residual's receiver adds f on each call, whatever j is. So f goes out once per
            // row, with the diagonal entry, and the other columns carry 0. J is stored by rows:
            // with three nodes, row 1 and column 2 is J[5].
            for (int j = 0; j < r.nodes; ++j)
                if (j != i) put(a, facet.record.ids[j], 0.0, J[i * r.nodes + j]);
            put(a, a, F[i], J[i * r.nodes + i]);
        }
    }

    // Curve member m's terms: `put(i, j, f, d)` receives, for its node i,
    // the residual's share f (j = i) and each Jacobian entry d of node j.
    template <class receiver>
    void curve_terms(std::size_t m, Eigen::VectorXd const& u, bool exact, receiver const& put) const
    {
        constexpr int n = curve_element<dim>::n;
        curve_element<dim> const& element = members[m];
        double values[n], N[n], F[n], J[n * n];
        for (int j = 0; j < n; ++j) {
            values[j] = u(element.ids[j]);
            N[j] = p1_reference<dim>::shape_value(j);
        }
        // K0 is passed as a flat array of n * n values, row after row, the layout in which J is
        // read back below.
        curve_element_terms(n, &element.K0[0][0], values, N, curve_of(m), problem.D_lin[member_element[m]], exact, F,
                            J);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) put(i, j, j == i ? F[i] : 0.0, J[i * n + j]);
    }

    conductivity_curve const& curve_of(std::size_t m) const
    {
        // The constructor admits only indices of 0 or more, so the conversion to an unsigned type
        // cannot wrap.
        return problem.curves.curves[static_cast<std::size_t>(problem.curves.element_curve[member_element[m]])];
    }

    // Held by reference: the problem must outlive this object.
    newton_problem const& problem;
    std::vector<curve_element<dim>> members;
    std::vector<std::size_t> member_element;
};

// Step 0 is the start, the linear problem's solution.
std::string step_line(int step, double norm, double relative, double length)
{
    char text[160];
    if (step == 0)
        std::snprintf(text, sizeof text, "Newton step 0: |F| = %.6e (the linear problem's solution)", norm);
    else
        std::snprintf(text, sizeof text, "Newton step %d: |F| = %.6e, |F|/|F0| = %.3e, step length %.6g", step, norm,
                      relative, length);
    return text;
}

// Factors of a fixed matrix applied as BiCGSTAB's preconditioner.
struct factor_preconditioner {
    using StorageIndex = int;
    enum { ColsAtCompileTime = Eigen::Dynamic, MaxColsAtCompileTime = Eigen::Dynamic };
    // Not owned. `iterate` points it at the step solver's factors before the solve; a null pointer
    // here would be dereferenced in `solve`.
    Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> const* factors = nullptr;

    template <class matrix>
    factor_preconditioner& analyzePattern(matrix const&)
    {
        // BiCGSTAB calls these hooks when it is given J. They do nothing, so that the factors of
        // an earlier matrix remain in use.
        return *this;
    }
    template <class matrix>
    factor_preconditioner& factorize(matrix const&)
    {
        return *this;
    }
    template <class matrix>
    factor_preconditioner& compute(matrix const&)
    {
        return *this;
    }
    template <class vector>
    Eigen::VectorXd solve(vector const& b) const
    {
        return factors->solve(b);
    }
    // Whether the factoring succeeded is checked in `refactor`, before these factors are used.
    Eigen::ComputationInfo info() const { return Eigen::Success; }
};

// The step J s = -F: BiCGSTAB preconditioned by the LDLT factors of J's
// symmetric part, factored at the first step and kept while they serve
// (each factoring costs a solve of the linear problem; a sparse LU of the
// whole J took ten times that on a 2D mesh of 9e4 nodes). When the kept
// factors do not reach the tolerance they are renewed at u; when fresh ones
// do not either, the sparse LU decides. Empty when nothing solves.
template <int dim>
class step_solver {
public:
    // On the first call `factored` is false, so the solver starts by factoring at u. A failed
    // attempt may leave numbers in s, but the next one overwrites them or the LU result is
    // returned instead.
    Eigen::VectorXd step(newton_system<dim> const& system, Eigen::VectorXd const& u,
                         Eigen::SparseMatrix<double> const& J, Eigen::VectorXd const& F)
    {
        Eigen::VectorXd s;
        if (factored && iterate(J, F, s)) return s;
        if (refactor(system.jacobian(u, false)) && iterate(J, F, s)) return s;
        Eigen::SparseLU<Eigen::SparseMatrix<double>> lu(J);
        return lu.info() == Eigen::Success ? Eigen::VectorXd(lu.solve(-F)) : Eigen::VectorXd();
    }

private:
    bool refactor(Eigen::SparseMatrix<double> const& symmetric)
    {
        // The pattern is the same for each u, so one analysis serves later factorings as well.
        if (!analysed) ldlt.analyzePattern(symmetric);
        analysed = true;
        ldlt.factorize(symmetric);
        // After a failed factoring this is false, and the next step factors anew instead of
        // iterating with unusable factors.
        factored = ldlt.info() == Eigen::Success;
        return factored;
    }
    bool iterate(Eigen::SparseMatrix<double> const& J, Eigen::VectorXd const& F, Eigen::VectorXd& s) const
    {
        Eigen::BiCGSTAB<Eigen::SparseMatrix<double>, factor_preconditioner> iteration;
        iteration.preconditioner().factors = &ldlt;
        iteration.setTolerance(1e-11);
        iteration.setMaxIterations(100);
        iteration.compute(J);
        s = iteration.solve(-F);
        // Success means the tolerance was met within 100 iterations; the finiteness test also
        // turns away a solution holding NaN or infinity.
        return iteration.info() == Eigen::Success && s.allFinite();
    }

    Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> ldlt;
    bool analysed = false, factored = false;
};

template <int dim>
newton_outcome solve(newton_problem const& problem, Eigen::VectorXd u)
{
    newton_system<dim> const system(problem);
    newton_outcome outcome;
    Eigen::VectorXd F = system.residual(u);
    double const F0 = F.norm();
    double norm = F0;
    // 64 epsilon is about 1.4e-14, so a rounding scale of 1e3 gives a floor near 1.4e-11. Without
    // it, a start that already solves the system to rounding would have to gain another factor of
    // 1e10, which arithmetic cannot deliver.
    double const floor = 64.0 * std::numeric_limits<double>::epsilon() * system.rounding_scale(u);
    // Captures `norm` by reference, so each call sees the current iterate. F0 = 0 counts as
    // converged at once, without dividing by it.
    auto const converged = [&] { return norm <= tolerance * F0 || norm <= floor; };
    auto const relative = [&] { return F0 > 0.0 ? norm / F0 : 0.0; };
    outcome.lines.push_back(step_line(0, norm, relative(), 0.0));
    step_solver<dim> solver;
    while (!converged()) {
        // Tested after the convergence check, so reaching the tolerance on the last permitted step
        // is a success.
        if (outcome.steps == problem.max_steps) {
            char text[200];
            std::snprintf(text, sizeof text, "no convergence in %d Newton steps: |F| = %.6e, |F|/|F0| = %.3e",
                          problem.max_steps, norm, relative());
            outcome.failure = text;
            break;
        }
        Eigen::SparseMatrix<double> const J = system.jacobian(u);
        Eigen::VectorXd const step = solver.step(system, u, J, F);
        // Measures the step against J itself, whichever path of the step solver produced it. An
        // empty step, meaning that nothing solved, becomes infinity and fails the test below.
        double const check = step.size() ? (J * step + F).norm() / norm : std::numeric_limits<double>::infinity();
        // Written as a negation so that a NaN residual is refused too.
        if (!(check <= 1e-8)) {
            char text[200];
            std::snprintf(text, sizeof text,
                          "the linear solve of Newton step %d failed (relative residual %.3e; the Jacobian is "
                          "singular or ill-conditioned) at |F| = %.6e",
                          outcome.steps + 1, check, norm);
            outcome.failure = text;
            break;
        }
        double length = 1.0;
        Eigen::VectorXd trial = u + step, F_trial = system.residual(trial);
        // Asks for a small decrease in proportion to the length: at length 0.5 the new norm must
        // be at most 0.99995 of the old. A NaN norm fails the comparison and causes another
        // halving. When the halvings run out, the last trial is taken even without a decrease, and
        // `max_steps` bounds the loop.
        for (int h = 0; h < max_halvings && !(F_trial.norm() <= (1.0 - 1e-4 * length) * norm); ++h) {
            length *= 0.5;
            trial = u + length * step;
            F_trial = system.residual(trial);
        }
        ++outcome.steps;
        u = trial;
        F = F_trial;
        norm = F.norm();
        outcome.lines.push_back(step_line(outcome.steps, norm, relative(), length));
        // The assignment is intended: an empty text lets the loop go on. The step's line is
        // recorded first, so the log includes the iterate that failed.
        if (!(outcome.failure = system.negative_temperature(u)).empty()) break;
    }
    // Curve ranges are judged at the final u alone, so iterates on the way may leave a curve's
    // points and return.
    if (outcome.failure.empty()) outcome.failure = system.outside_curve(u);
    // Covers a start that converged without a step, which the check inside the loop does not see.
    if (outcome.failure.empty()) outcome.failure = system.negative_temperature(u);
    // The last iterate is handed back even after a failure, so callers must look at `failure`
    // before using it. The move comes after the checks, which still read u.
    outcome.u = std::move(u);
    return outcome;
}

}  // namespace

Eigen::VectorXd newton_residual(newton_problem const& problem, Eigen::VectorXd const& u)
{
    // A `dim` other than 2 is treated as 3. The temporary system lives until the residual has been
    // returned.
    return problem.dim == 2 ? newton_system<2>(problem).residual(u) : newton_system<3>(problem).residual(u);
}

Eigen::SparseMatrix<double> newton_jacobian(newton_problem const& problem, Eigen::VectorXd const& u)
{
    return problem.dim == 2 ? newton_system<2>(problem).jacobian(u) : newton_system<3>(problem).jacobian(u);
}

newton_outcome newton_solve(newton_problem const& problem, Eigen::VectorXd start)
{
    return problem.dim == 2 ? solve<2>(problem, std::move(start)) : solve<3>(problem, std::move(start));
}

// Starts from D_lin and replaces the entries of curve elements with their curve's value at the
// centroid of u. It does not check that this value lies within the curve's points; `newton_solve`
// reports that through `failure`.
std::vector<double> element_diffusivities(newton_problem const& problem, Eigen::VectorXd const& u)
{
    std::vector<double> D = problem.D_lin;
    for (std::size_t e = 0; e < D.size(); ++e) {
        // An empty `element_curve` means no element has a curve; otherwise it needs an entry for
        // each element in D_lin.
        int const c = problem.curves.element_curve.empty() ? -1 : problem.curves.element_curve[e];
        if (c < 0) continue;
        general_element_class const& element = *problem.elements[e];
        double t = 0.0;
        int const n = element.get_nodes_per_element();
        for (int j = 0; j < n; ++j)
            t += (problem.dim == 2 ? p1_reference<2>::shape_value(j) : p1_reference<3>::shape_value(j)) *
                 u(static_cast<Eigen::Index>(element.get_local_conectivity()(j)));
        D[e] = problem.curves.curves[static_cast<std::size_t>(c)].value(t);
    }
    return D;
}
