#include "assemble_owned_rows.h"

#include "node_neighbours.h"

#include "mesh/mesh_orientation_sign.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Neumann loads as the console program's record classes compute them: an
// edge shares value x length equally; a face shares value x its negative
// area (the 3D sign convention) equally. `turn` is -1 on a mesh that runs the
// other way round: its element matrices carry the opposite sign, and the
// loads must follow them for a value to stay the outward flux.
void add_neumann(mesh_share const& share, double turn, PetscScalar* rhs)
{
    auto const* c = share.coordinates.data();
    int const dim = share.dim;
    for (std::size_t r = 0; r < share.line_values.size(); ++r) {
        double const* a = c + static_cast<std::size_t>(share.line_nodes[2 * r]) * dim;
        double const* b = c + static_cast<std::size_t>(share.line_nodes[2 * r + 1]) * dim;
        double const dx = b[0] - a[0], dy = b[1] - a[1];
        double const load = turn * ((share.line_values[r] * std::sqrt(dx * dx + dy * dy)) * 0.5);
        for (int k = 0; k < 2; ++k)
            if (share.line_nodes[2 * r + k] < share.owned) rhs[share.line_nodes[2 * r + k]] += load;
    }
    for (std::size_t r = 0; r < share.surf_values.size(); ++r) {
        double const* p[3];
        for (int k = 0; k < 3; ++k) p[k] = c + static_cast<std::size_t>(share.surf_nodes[3 * r + k]) * dim;
        double const ux = p[1][0] - p[0][0], uy = p[1][1] - p[0][1], uz = p[1][2] - p[0][2];
        double const vx = p[2][0] - p[1][0], vy = p[2][1] - p[1][1], vz = p[2][2] - p[1][2];
        double const wx = uy * vz - uz * vy, wy = uz * vx - ux * vz, wz = ux * vy - uy * vx;
        double const negative_area = -(0.5 * std::sqrt((wx * wx + wy * wy) + wz * wz));
        double const load = turn * ((share.surf_values[r] * negative_area) / 3.0);
        for (int k = 0; k < 3; ++k)
            if (share.surf_nodes[3 * r + k] < share.owned) rhs[share.surf_nodes[3 * r + k]] += load;
    }
}

// Row by row over the owned nodes: the rows' columns (each node's
// neighbours, ordered by global row) first, for the exact preallocation,
// then each row's entries, every element's row of the closed-form P1 matrix
// summed in place and handed to PETSc at once, so that no copy of the
// matrix's values is held beside PETSc's.
template <int dim>
class row_builder {
public:
    static constexpr int n = dim + 1;

    explicit row_builder(mesh_share const& s)
        : share(s), neighbours(s.element_nodes, n, s.owned, s.local_count()),
          slot(static_cast<std::size_t>(s.local_count()), 0), start(static_cast<std::size_t>(s.owned) + 1, 0)
    {
        // Constrained rows are identity rows: they need no columns.
        for (PetscInt i = 0; i < s.owned; ++i) {
            if (!s.prescribed[static_cast<std::size_t>(i)]) {
                std::vector<PetscInt> const& found = neighbours.of(i);
                std::size_t const b = pattern.size();
                pattern.insert(pattern.end(), found.begin(), found.end());
                std::sort(pattern.begin() + static_cast<std::ptrdiff_t>(b), pattern.end(), [&](PetscInt x, PetscInt y) {
                    return s.row_of_local[static_cast<std::size_t>(x)] < s.row_of_local[static_cast<std::size_t>(y)];
                });
            }
            start[static_cast<std::size_t>(i) + 1] = static_cast<PetscInt>(pattern.size());
        }
    }

    // Row i's columns as local nodes, ordered by their global row.
    PetscInt const* columns(PetscInt i) const { return pattern.data() + start[static_cast<std::size_t>(i)]; }
    std::size_t column_count(PetscInt i) const
    {
        return static_cast<std::size_t>(start[static_cast<std::size_t>(i) + 1] - start[static_cast<std::size_t>(i)]);
    }

    // Row i's entries, in the order of its columns, and its element load.
    std::vector<double> const& entries(PetscInt i, double& load)
    {
        PetscInt const* local = columns(i);
        std::size_t const count = column_count(i);
        values.assign(count, 0.0);
        for (std::size_t p = 0; p < count; ++p) slot[static_cast<std::size_t>(local[p])] = static_cast<PetscInt>(p);
        constexpr double weight = dim == 2 ? 0.5 : 1.0 / 6.0;
        load = 0.0;
        for (PetscInt p = neighbours.first(i); p < neighbours.first(i + 1); ++p) {
            PetscInt const e = neighbours.element_list()[static_cast<std::size_t>(p)];
            PetscInt const* nodes = element(e);
            double g[n][dim];
            double const det = scaled_gradients(nodes, g);
            int j = 0;
            while (nodes[j] != i) ++j;
            // K_jk = D w det (g_j / det) . (g_k / det)
            double const scale = share.material[static_cast<std::size_t>(e)] * weight / det;
            for (int k = 0; k < n; ++k) {
                double dot = 0.0;
                for (int c = 0; c < dim; ++c) dot += g[j][c] * g[k][c];
                values[static_cast<std::size_t>(slot[static_cast<std::size_t>(nodes[k])])] += scale * dot;
            }
            load += share.source[static_cast<std::size_t>(e)] * weight * det / n;
        }
        return values;
    }

private:
    PetscInt const* element(PetscInt e) const { return share.element_nodes.data() + static_cast<std::size_t>(e) * n; }

    // The element's Jacobian determinant (edge matrix rows x_i - x_last, its
    // sign kept) and g_i = det J x the gradient of shape function i, from the
    // adjugate: no factorisation, no heap.
    double scaled_gradients(PetscInt const* nodes, double (&g)[n][dim]) const
    {
        double const* last = share.coordinates.data() + static_cast<std::size_t>(nodes[dim]) * dim;
        double e[dim][dim];
        for (int i = 0; i < dim; ++i) {
            double const* x = share.coordinates.data() + static_cast<std::size_t>(nodes[i]) * dim;
            for (int k = 0; k < dim; ++k) e[i][k] = x[k] - last[k];
        }
        double det;
        if constexpr (dim == 2) {
            det = e[0][0] * e[1][1] - e[0][1] * e[1][0];
            g[0][0] = e[1][1];
            g[0][1] = -e[1][0];
            g[1][0] = -e[0][1];
            g[1][1] = e[0][0];
        } else {
            auto cross = [](double const* a, double const* b, double* c) {
                c[0] = a[1] * b[2] - a[2] * b[1];
                c[1] = a[2] * b[0] - a[0] * b[2];
                c[2] = a[0] * b[1] - a[1] * b[0];
            };
            cross(e[1], e[2], g[0]);
            cross(e[2], e[0], g[1]);
            cross(e[0], e[1], g[2]);
            det = e[0][0] * g[0][0] + e[0][1] * g[0][1] + e[0][2] * g[0][2];
        }
        for (int k = 0; k < dim; ++k) g[dim][k] = -(g[0][k] + g[1][k] + (dim == 3 ? g[dim - 1][k] : 0.0));
        return det;
    }

    mesh_share const& share;
    node_neighbours neighbours;
    std::vector<PetscInt> slot, start, pattern;
    std::vector<double> values;
};

template <int dim>
PetscErrorCode assemble(MPI_Comm comm, mesh_share const& share, double sign, Mat K, PetscScalar* rhs)
{
    PetscFunctionBeginUser;
    int rank = 0;
    MPI_Comm_rank(comm, &rank);
    PetscInt const first = share.first_rows[static_cast<std::size_t>(rank)];
    PetscInt const owned = share.owned;
    row_builder<dim> rows(share);

    // A constrained row is the identity row; constrained columns leave the
    // matrix for the right-hand side.
    auto kept = [&](PetscInt column) { return !share.prescribed[static_cast<std::size_t>(column)]; };
    std::vector<PetscInt> d_nnz(static_cast<std::size_t>(owned), 1), o_nnz(static_cast<std::size_t>(owned), 0);
    for (PetscInt i = 0; i < owned; ++i) {
        if (share.prescribed[static_cast<std::size_t>(i)]) continue;
        d_nnz[static_cast<std::size_t>(i)] = 0;
        for (std::size_t p = 0; p < rows.column_count(i); ++p) {
            PetscInt const c = rows.columns(i)[p];
            if (kept(c)) ++(c < owned ? d_nnz : o_nnz)[static_cast<std::size_t>(i)];
        }
    }
    PetscCall(MatXAIJSetPreallocation(K, 1, d_nnz.data(), o_nnz.data(), nullptr, nullptr));
    PetscCall(MatSetOption(K, MAT_NO_OFF_PROC_ENTRIES, PETSC_TRUE));
    PetscCall(MatSetOption(K, MAT_NEW_NONZERO_ALLOCATION_ERR, PETSC_TRUE));
    d_nnz = {};
    o_nnz = {};

    add_neumann(share, mesh_orientation_sign(dim, sign), rhs);
    std::vector<PetscInt> global;
    std::vector<PetscScalar> entries;
    for (PetscInt i = 0; i < owned; ++i) {
        PetscInt const row = first + i;
        if (share.prescribed[static_cast<std::size_t>(i)]) {
            PetscScalar const one = 1.0;
            PetscCall(MatSetValues(K, 1, &row, 1, &row, &one, INSERT_VALUES));
            rhs[i] = share.prescribed_value[static_cast<std::size_t>(i)];
            continue;
        }
        PetscInt const* columns = rows.columns(i);
        double load = 0.0;
        std::vector<double> const& values = rows.entries(i, load);
        double b = sign * (rhs[i] + load);
        global.clear();
        entries.clear();
        for (std::size_t p = 0; p < rows.column_count(i); ++p) {
            auto const c = static_cast<std::size_t>(columns[p]);
            double const v = sign * values[p];
            if (share.prescribed[c]) {
                b -= share.prescribed_value[c] * v;
            } else {
                global.push_back(share.row_of_local[c]);
                entries.push_back(v);
            }
        }
        rhs[i] = b;
        PetscCall(MatSetValues(K, 1, &row, static_cast<PetscInt>(global.size()), global.data(), entries.data(),
                               INSERT_VALUES));
    }
    PetscFunctionReturn(0);
}

}  // namespace

PetscErrorCode assemble_owned_rows(MPI_Comm comm, mesh_share const& share, int orientation, Mat* K, Vec* f)
{
    PetscFunctionBeginUser;
    PetscCall(MatCreate(comm, K));
    PetscCall(MatSetSizes(*K, share.owned, share.owned, share.node_count, share.node_count));
    PetscCall(MatSetType(*K, MATAIJ));
    PetscCall(MatSetFromOptions(*K));
    PetscCall(VecCreate(comm, f));
    PetscCall(VecSetSizes(*f, share.owned, share.node_count));
    PetscCall(VecSetFromOptions(*f));
    PetscCall(VecSet(*f, 0.0));
    PetscScalar* rhs = nullptr;
    PetscCall(VecGetArray(*f, &rhs));
    double const sign = orientation < 0 ? -1.0 : 1.0;
    if (share.dim == 2)
        PetscCall(assemble<2>(comm, share, sign, *K, rhs));
    else
        PetscCall(assemble<3>(comm, share, sign, *K, rhs));
    PetscCall(VecRestoreArray(*f, &rhs));
    PetscCall(MatAssemblyBegin(*K, MAT_FINAL_ASSEMBLY));
    PetscCall(MatAssemblyEnd(*K, MAT_FINAL_ASSEMBLY));
    PetscCall(MatSetOption(*K, MAT_SYMMETRIC, PETSC_TRUE));
    PetscCall(MatSetOption(*K, MAT_SYMMETRY_ETERNAL, PETSC_TRUE));
    PetscCall(MatSetOption(*K, MAT_SPD, PETSC_TRUE));
    PetscFunctionReturn(0);
}
