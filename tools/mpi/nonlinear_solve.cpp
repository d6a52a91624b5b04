#include "nonlinear_solve.h"

#include "lowest_row_reason.h"

#include "mesh/p1_kernel.h"
#include "system/nonlinear_terms.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

constexpr double tolerance = 1e-10;
constexpr PetscInt max_steps = 50;

// The SNES context: the system, the ghosted values of the iterate, and
// what the monitor and the convergence test keep between steps.
struct newton_context {
    MPI_Comm comm;
    nonlinear_system const* system;
    VecScatter to_local = nullptr;
    Vec local = nullptr;  // owned then ghost values, in local node order
    double F0 = 0.0, floor = 0.0, last_norm = 0.0;
    std::string failure;
};

PetscErrorCode local_values(newton_context* c, Vec x, PetscScalar const** held)
{
    PetscFunctionBeginUser;
    PetscCall(VecScatterBegin(c->to_local, x, c->local, INSERT_VALUES, SCATTER_FORWARD));
    PetscCall(VecScatterEnd(c->to_local, x, c->local, INSERT_VALUES, SCATTER_FORWARD));
    PetscCall(VecGetArrayRead(c->local, held));
    PetscFunctionReturn(0);
}

// Every curve element's and radiation record's terms at the values `u`
// (local order): `put(local row, local column, residual share, Jacobian
// entry)`, for rows this rank owns and that are not prescribed; the
// residual share comes once per row (column = row), 0 otherwise.
template <int dim, class receiver>
void for_each_term(nonlinear_system const& s, PetscScalar const* u, bool jacobian, receiver const& put)
{
    constexpr int n = dim + 1;
    mesh_share const& share = *s.share;
    auto const free_row = [&](PetscInt i) { return i < share.owned && !share.prescribed[static_cast<std::size_t>(i)]; };
    double N[n], values[n], F[n], J[n * n], K0[n][n];
    for (int j = 0; j < n; ++j) N[j] = p1_reference<dim>::shape_value(j);
    for (std::size_t e = 0; e < share.element_curve.size(); ++e) {
        int const curve = share.element_curve[e];
        if (curve < 0) continue;
        PetscInt const* nodes = share.element_nodes.data() + e * n;
        p1_simplex<dim> const simplex(p1_table_corners<PetscInt>{share.coordinates.data(), nodes, dim});
        for (int j = 0; j < n; ++j) {
            simplex.stiffness_row(1.0, j, K0[j]);
            values[j] = u[nodes[j]];
        }
        curve_element_terms(n, &K0[0][0], values, N, (*s.curves)[static_cast<std::size_t>(curve)], s.D_lin[e], true, F,
                            jacobian ? J : nullptr);
        for (int i = 0; i < n; ++i)
            if (free_row(nodes[i]))
                for (int j = 0; j < n; ++j)
                    if (jacobian || j == i) put(nodes[i], nodes[j], j == i ? F[i] : 0.0, jacobian ? J[i * n + j] : 0.0);
    }
    for (std::size_t r = 0; r < share.radiation_row.size(); ++r) {
        PetscInt const* nodes = share.radiation_nodes.data() + r * dim;
        p1_table_corners<PetscInt> const corner{share.coordinates.data(), nodes, dim};
        radiation_facet_data const data{dim,
                                        s.sign < 0 ? -1 : 1,
                                        p1_facet_measure(corner, dim),
                                        s.radiation_film[r],
                                        share.radiation[2 * r],
                                        share.radiation[2 * r + 1],
                                        s.kelvin_offset};
        for (int j = 0; j < dim; ++j) values[j] = u[nodes[j]];
        radiation_facet_terms(data, values, F, J);
        for (int i = 0; i < dim; ++i)
            if (free_row(nodes[i]))
                for (int j = 0; j < dim; ++j) put(nodes[i], nodes[j], j == i ? F[i] : 0.0, J[i * dim + j]);
    }
}

template <class receiver>
void for_each_term(nonlinear_system const& s, PetscScalar const* u, bool jacobian, receiver const& put)
{
    if (s.share->dim == 2)
        for_each_term<2>(s, u, jacobian, put);
    else
        for_each_term<3>(s, u, jacobian, put);
}

// F(x) = K x - f plus the nonlinear terms, each with the rows' sign.
PetscErrorCode residual(SNES, Vec x, Vec F, void* ctx)
{
    auto* c = static_cast<newton_context*>(ctx);
    nonlinear_system const& s = *c->system;
    PetscScalar const* u = nullptr;
    PetscScalar* rows = nullptr;
    PetscFunctionBeginUser;
    PetscCall(MatMult(s.K, x, F));
    PetscCall(VecAXPY(F, -1.0, s.f));
    PetscCall(local_values(c, x, &u));
    PetscCall(VecGetArray(F, &rows));
    for_each_term(s, u, false, [&](PetscInt i, PetscInt, double f, double) { rows[i] += s.sign * f; });
    PetscCall(VecRestoreArray(F, &rows));
    PetscCall(VecRestoreArrayRead(c->local, &u));
    PetscFunctionReturn(0);
}

// dF/dx: K's rows plus the terms' derivatives in the unprescribed columns
// (the prescribed ones left the matrix with the Dirichlet conditions; their
// step is 0), all within K's pattern.
PetscErrorCode jacobian(SNES, Vec x, Mat J, Mat P, void* ctx)
{
    auto* c = static_cast<newton_context*>(ctx);
    nonlinear_system const& s = *c->system;
    mesh_share const& share = *s.share;
    PetscScalar const* u = nullptr;
    PetscErrorCode error = 0;
    PetscFunctionBeginUser;
    PetscCall(MatCopy(s.K, P, SAME_NONZERO_PATTERN));
    PetscCall(local_values(c, x, &u));
    for_each_term(s, u, true, [&](PetscInt i, PetscInt j, double, double d) {
        if (error || share.prescribed[static_cast<std::size_t>(j)]) return;
        PetscInt const row = share.row_of_local[static_cast<std::size_t>(i)];
        PetscInt const column = share.row_of_local[static_cast<std::size_t>(j)];
        PetscScalar const value = s.sign * d;
        error = MatSetValues(P, 1, &row, 1, &column, &value, ADD_VALUES);
    });
    PetscCall(error);
    PetscCall(VecRestoreArrayRead(c->local, &u));
    PetscCall(MatAssemblyBegin(P, MAT_FINAL_ASSEMBLY));
    PetscCall(MatAssemblyEnd(P, MAT_FINAL_ASSEMBLY));
    if (J != P) {
        PetscCall(MatAssemblyBegin(J, MAT_FINAL_ASSEMBLY));
        PetscCall(MatAssemblyEnd(J, MAT_FINAL_ASSEMBLY));
    }
    PetscFunctionReturn(0);
}

// One line a step on rank 0's standard error, as the console program writes them.
PetscErrorCode monitor(SNES snes, PetscInt step, PetscReal norm, void* ctx)
{
    auto* c = static_cast<newton_context*>(ctx);
    SNESLineSearch search;
    PetscReal length = 0.0;
    PetscFunctionBeginUser;
    if (step == 0) {
        c->F0 = norm;
        PetscCall(PetscFPrintf(c->comm, PETSC_STDERR, "Newton step 0: |F| = %.6e (the linear problem's solution)\n",
                               static_cast<double>(norm)));
    } else {
        PetscCall(SNESGetLineSearch(snes, &search));
        PetscCall(SNESLineSearchGetLambda(search, &length));
        PetscCall(PetscFPrintf(c->comm, PETSC_STDERR, "Newton step %d: |F| = %.6e, |F|/|F0| = %.3e, step length %.6g\n",
                               static_cast<int>(step), static_cast<double>(norm),
                               c->F0 > 0.0 ? static_cast<double>(norm / c->F0) : 0.0, static_cast<double>(length)));
    }
    c->last_norm = norm;
    PetscFunctionReturn(0);
}

// "" or the first radiation record (by row) with a node below absolute zero.
PetscErrorCode negative_temperature(newton_context* c, Vec x, std::string* found)
{
    nonlinear_system const& s = *c->system;
    mesh_share const& share = *s.share;
    PetscScalar const* u = nullptr;
    std::string mine;
    long long row = no_row;
    PetscFunctionBeginUser;
    PetscCall(VecGetArrayRead(x, &u));
    int const dim = share.dim;
    for (std::size_t r = 0; r < share.radiation_row.size(); ++r)
        for (int k = 0; k < dim; ++k) {
            PetscInt const node =
                share.radiation_nodes[r * static_cast<std::size_t>(dim) + static_cast<std::size_t>(k)];
            if (node >= share.owned || share.radiation_row[r] >= row) continue;
            double const T = u[node] + s.kelvin_offset;
            if (T < 0.0) {
                char text[256];
                std::snprintf(text, sizeof text,
                              "an absolute temperature became negative: node %lld (%s line %lld) at T = %.9g K",
                              static_cast<long long>(share.input_of_local[static_cast<std::size_t>(node)]),
                              s.radiation_file, static_cast<long long>(share.radiation_row[r]) + 1, T);
                mine = text;
                row = share.radiation_row[r];
            }
        }
    PetscCall(VecRestoreArrayRead(x, &u));
    PetscCall(lowest_row_reason(c->comm, row, mine, found));
    PetscFunctionReturn(0);
}

// SNES's own test (rtol 1e-10 and 50 steps unless -snes_* say otherwise),
// and the console program's two more: F down to its rounding converges, an
// absolute temperature below zero ends the steps.
PetscErrorCode converged(SNES snes, PetscInt step, PetscReal xnorm, PetscReal snorm, PetscReal norm,
                         SNESConvergedReason* reason, void* ctx)
{
    auto* c = static_cast<newton_context*>(ctx);
    Vec x;
    PetscFunctionBeginUser;
    PetscCall(SNESConvergedDefault(snes, step, xnorm, snorm, norm, reason, nullptr));
    if (*reason == SNES_CONVERGED_ITERATING && norm <= c->floor) *reason = SNES_CONVERGED_FNORM_ABS;
    if (step > 0 && *reason >= 0) {
        PetscCall(SNESGetSolution(snes, &x));
        PetscCall(negative_temperature(c, x, &c->failure));
        if (!c->failure.empty()) *reason = SNES_DIVERGED_FUNCTION_DOMAIN;
    }
    PetscFunctionReturn(0);
}

// The size of F's rounding at the start, 64 eps (|K|_F |x| + |f|): a bound
// of the console program's |K| |x| + |f|, which PETSc has no product for.
PetscErrorCode rounding_floor(nonlinear_system const& s, Vec x, double* floor)
{
    PetscReal K_norm = 0.0, x_norm = 0.0, f_norm = 0.0;
    PetscFunctionBeginUser;
    PetscCall(MatNorm(s.K, NORM_FROBENIUS, &K_norm));
    PetscCall(VecNorm(x, NORM_2, &x_norm));
    PetscCall(VecNorm(s.f, NORM_2, &f_norm));
    *floor = 64.0 * std::numeric_limits<double>::epsilon() * (K_norm * x_norm + f_norm);
    PetscFunctionReturn(0);
}

// The console program's wording of why the steps stopped.
std::string stopped(SNES snes, SNESConvergedReason reason, PetscInt steps, newton_context const& c)
{
    char text[320];
    double const norm = c.last_norm, relative = c.F0 > 0.0 ? c.last_norm / c.F0 : 0.0;
    PetscInt most = 0;
    (void)SNESGetTolerances(snes, nullptr, nullptr, nullptr, &most, nullptr);
    if (reason == SNES_DIVERGED_FUNCTION_DOMAIN && !c.failure.empty()) return c.failure;
    if (reason == SNES_DIVERGED_MAX_IT)
        std::snprintf(text, sizeof text, "no convergence in %d Newton steps: |F| = %.6e, |F|/|F0| = %.3e",
                      static_cast<int>(most), norm, relative);
    else if (reason == SNES_DIVERGED_LINEAR_SOLVE)
        std::snprintf(text, sizeof text,
                      "the linear solve of Newton step %d failed (the Jacobian is singular or ill-conditioned; "
                      "-ksp_type and -pc_type choose another solver) at |F| = %.6e",
                      static_cast<int>(steps) + 1, norm);
    else
        std::snprintf(text, sizeof text, "SNES stopped (%s) after %d steps: |F| = %.6e, |F|/|F0| = %.3e",
                      SNESConvergedReasons[reason], static_cast<int>(steps), norm, relative);
    return text;
}

// Each element's D at the iterate (curve elements at their centroid value),
// and "" or the first curve element (by row) whose centroid value lies
// beyond its curve's points, where D is not given.
PetscErrorCode final_diffusivities(newton_context* c, Vec x, std::vector<double>* D, std::string* outside)
{
    nonlinear_system const& s = *c->system;
    mesh_share const& share = *s.share;
    PetscScalar const* u = nullptr;
    std::string mine;
    long long row = no_row;
    PetscFunctionBeginUser;
    *D = share.material;
    PetscCall(local_values(c, x, &u));
    std::size_t const n = share.nodes_per_element();
    for (std::size_t e = 0; e < share.element_curve.size(); ++e) {
        int const curve = share.element_curve[e];
        if (curve < 0) continue;
        double t = 0.0;
        for (std::size_t j = 0; j < n; ++j)
            t += (share.dim == 2 ? p1_reference<2>::shape_value(static_cast<int>(j))
                                 : p1_reference<3>::shape_value(static_cast<int>(j))) *
                 u[share.element_nodes[e * n + j]];
        conductivity_curve const& points = (*s.curves)[static_cast<std::size_t>(curve)];
        (*D)[e] = points.value(t);
        PetscInt const element = share.element_row[e];
        if (points.holds(t) || element >= row) continue;
        char text[256];
        std::snprintf(text, sizeof text,
                      "element %lld (element_curves.txt line %lld) reaches u = %.9g, outside curve %d's points "
                      "[%.9g, %.9g]: D there is not given",
                      static_cast<long long>(element), static_cast<long long>(element) + 1, t, curve, points.u.front(),
                      points.u.back());
        mine = text;
        row = element;
    }
    PetscCall(VecRestoreArrayRead(c->local, &u));
    PetscCall(lowest_row_reason(c->comm, row, mine, outside));
    PetscFunctionReturn(0);
}

}  // namespace

PetscErrorCode solve_nonlinear(MPI_Comm comm, nonlinear_system const& system, PetscBool definite, Vec x,
                               nonlinear_outcome* outcome)
{
    SNES snes;
    KSP ksp;
    PC pc;
    Mat J;
    Vec F;
    IS wanted;
    SNESConvergedReason reason;
    PetscBool gmres = PETSC_FALSE, side_set = PETSC_FALSE;
    newton_context c{comm, &system, nullptr, nullptr, 0.0, 0.0, 0.0, ""};
    mesh_share const& share = *system.share;
    PetscFunctionBeginUser;
    PetscCall(
        ISCreateGeneral(PETSC_COMM_SELF, share.local_count(), share.row_of_local.data(), PETSC_USE_POINTER, &wanted));
    PetscCall(VecCreateSeq(PETSC_COMM_SELF, share.local_count(), &c.local));
    PetscCall(VecScatterCreate(x, wanted, c.local, nullptr, &c.to_local));
    PetscCall(ISDestroy(&wanted));
    PetscCall(rounding_floor(system, x, &c.floor));

    PetscCall(MatDuplicate(system.K, MAT_COPY_VALUES, &J));
    // The dD/du terms make it unsymmetric; K's flags do not carry over (and
    // GAMG coarsens the symmetrised graph of a matrix not marked symmetric).
    PetscCall(MatSetOption(J, MAT_SPD, PETSC_FALSE));
    PetscCall(MatSetOption(J, MAT_SYMMETRIC, PETSC_FALSE));
    PetscCall(MatSetOption(J, MAT_NEW_NONZERO_ALLOCATION_ERR, PETSC_TRUE));
    PetscCall(VecDuplicate(x, &F));

    PetscCall(SNESCreate(comm, &snes));
    PetscCall(SNESSetType(snes, SNESNEWTONLS));
    PetscCall(SNESSetFunction(snes, F, residual, &c));
    PetscCall(SNESSetJacobian(snes, J, J, jacobian, &c));
    PetscCall(SNESSetTolerances(snes, PETSC_DEFAULT, tolerance, 0.0, max_steps, PETSC_DEFAULT));
    PetscCall(SNESSetConvergenceTest(snes, converged, &c, nullptr));
    PetscCall(SNESMonitorSet(snes, monitor, &c, nullptr));
    PetscCall(SNESGetKSP(snes, &ksp));
    PetscCall(KSPSetType(ksp, KSPGMRES));
    PetscCall(KSPGetPC(ksp, &pc));
    PetscCall(PCSetType(pc, definite ? PCGAMG : PCJACOBI));
    PetscCall(KSPSetTolerances(ksp, 1e-10, PETSC_DEFAULT, PETSC_DEFAULT, 10000));
    PetscCall(SNESSetFromOptions(snes));
    // The steps' solves take the -ksp_* and -pc_* options as the linear
    // solve does; -newton_ksp_* and -newton_pc_* then set theirs alone.
    PetscCall(KSPAppendOptionsPrefix(ksp, "newton_"));
    PetscCall(KSPSetFromOptions(ksp));
    // GMRES preconditioned on the right measures the true residual of each
    // step, as the linear solve's CG does.
    PetscCall(PetscObjectTypeCompare(reinterpret_cast<PetscObject>(ksp), KSPGMRES, &gmres));
    PetscCall(PetscOptionsHasName(nullptr, nullptr, "-ksp_pc_side", &side_set));
    if (gmres && !side_set) {
        PetscCall(KSPSetPCSide(ksp, PC_RIGHT));
        PetscCall(KSPSetNormType(ksp, KSP_NORM_UNPRECONDITIONED));
    }

    PetscCall(SNESSolve(snes, nullptr, x));
    PetscCall(SNESGetConvergedReason(snes, &reason));
    PetscCall(SNESGetIterationNumber(snes, &outcome->steps));
    outcome->failure = reason > 0 ? "" : stopped(snes, reason, outcome->steps, c);
    std::string outside;
    PetscCall(final_diffusivities(&c, x, &outcome->D, &outside));
    if (outcome->failure.empty()) outcome->failure = outside;

    PetscCall(SNESDestroy(&snes));
    PetscCall(MatDestroy(&J));
    PetscCall(VecDestroy(&F));
    PetscCall(VecScatterDestroy(&c.to_local));
    PetscCall(VecDestroy(&c.local));
    PetscFunctionReturn(0);
}
