#include "assemble_owned_rows.h"

#include "convection_rows.h"
#include "node_neighbours.h"

#include "mesh/boundary_role.h"
#include "mesh/p1_kernel.h"

#include <algorithm>
#include <numeric>

namespace {

// Every term is assembled as the console program assembles it, with the
// sign of the elements' Jacobian determinant (p1_kernel.h); each finished
// row is then multiplied by that sign once, which makes the system positive
// definite whichever way the elements run.

// The loads of every boundary table whose role adds no matrix (Neumann:
// the kernel's share of value x measure for each node of an edge or face),
// times the determinant sign.
void add_neumann(mesh_share const& share, double determinant_sign, PetscScalar* rhs)
{
    std::vector<double> load;
    for (input_table const& table : input_table_registry()) {
        boundary_role const& role = boundary_role_of(table);
        if (!table.is_boundary() || role.has_matrix || !role.linear()) continue;
        mesh_share::const_boundary_lists const lists = share.lists_of(table);
        int const n = facet_nodes(table);
        auto const columns = static_cast<std::size_t>(table.value_columns);
        load.resize(static_cast<std::size_t>(n));
        for (std::size_t r = 0; r < lists.values->size() / columns; ++r) {
            PetscInt const* nodes = lists.nodes->data() + r * static_cast<std::size_t>(n);
            p1_table_corners<PetscInt> const corner{share.coordinates.data(), nodes, share.dim};
            role.terms(lists.values->data() + r * columns, p1_facet_measure(corner, n), n, nullptr, load.data());
            for (int k = 0; k < n; ++k)
                if (nodes[k] < share.owned) rhs[nodes[k]] += determinant_sign * load[static_cast<std::size_t>(k)];
        }
    }
}

// Row by row over the owned nodes: the rows' columns (each node's
// neighbours, ordered by global row) first, for the exact preallocation,
// then each row's entries, every element's row of the closed-form P1 matrix
// and every convection record's row summed in place and handed to PETSc at
// once, so that no copy of the matrix's values is held beside PETSc's.
template <int dim>
class row_builder {
public:
    static constexpr int n = p1_simplex<dim>::n;

    // `sign`, the sign of the elements' determinants, turns the assembled
    // rows into the positive definite system's.
    row_builder(mesh_share const& s, double sign)
        : share(s), sign(sign), neighbours(s.element_nodes, n, s.owned, s.local_count()), convection(s, sign),
          slot(static_cast<std::size_t>(s.local_count()), 0), start(static_cast<std::size_t>(s.owned) + 1, 0)
    {
        // Constrained rows are identity rows: they need no columns.
        for (PetscInt i = 0; i < s.owned; ++i) {
            if (!s.prescribed[static_cast<std::size_t>(i)]) {
                std::vector<PetscInt> const& found = neighbours.of(i);
                std::size_t const b = pattern.size();
                pattern.insert(pattern.end(), found.begin(), found.end());
                convection.add_columns(i, pattern, b);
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

    // Row i's entries of the positive definite system, in the order of its
    // columns, and its element and convection load (times `sign`, as the
    // row is).
    std::vector<double> const& entries(PetscInt i, double& load)
    {
        PetscInt const* local = columns(i);
        std::size_t const count = column_count(i);
        values.assign(count, 0.0);
        for (std::size_t p = 0; p < count; ++p) slot[static_cast<std::size_t>(local[p])] = static_cast<PetscInt>(p);
        load = 0.0;
        for (PetscInt p = neighbours.first(i); p < neighbours.first(i + 1); ++p) {
            PetscInt const e = neighbours.element_list()[static_cast<std::size_t>(p)];
            PetscInt const* nodes = element(e);
            p1_simplex<dim> const simplex(p1_table_corners<PetscInt>{share.coordinates.data(), nodes, dim});
            int j = 0;
            while (nodes[j] != i) ++j;
            double row[n];
            simplex.stiffness_row(share.material[static_cast<std::size_t>(e)], j, row);
            for (int k = 0; k < n; ++k)
                values[static_cast<std::size_t>(slot[static_cast<std::size_t>(nodes[k])])] += row[k];
            load += simplex.load(share.source[static_cast<std::size_t>(e)], j);
        }
        convection.add_row(i, slot, values, load);
        for (double& v : values) v *= sign;
        load *= sign;
        return values;
    }

private:
    PetscInt const* element(PetscInt e) const { return share.element_nodes.data() + static_cast<std::size_t>(e) * n; }

    mesh_share const& share;
    double sign;
    node_neighbours neighbours;
    convection_rows convection;
    std::vector<PetscInt> slot, start, pattern;
    std::vector<double> values;
};

// Exactly the entries each owned row will hold. A constrained row is the
// identity row; constrained columns leave the matrix for the right-hand side.
template <int dim>
PetscErrorCode preallocate(mesh_share const& share, row_builder<dim> const& rows, Mat K)
{
    PetscInt const owned = share.owned;
    std::vector<PetscInt> d_nnz(static_cast<std::size_t>(owned), 1), o_nnz(static_cast<std::size_t>(owned), 0);
    PetscFunctionBeginUser;
    for (PetscInt i = 0; i < owned; ++i) {
        if (share.prescribed[static_cast<std::size_t>(i)]) continue;
        d_nnz[static_cast<std::size_t>(i)] = 0;
        for (std::size_t p = 0; p < rows.column_count(i); ++p) {
            PetscInt const c = rows.columns(i)[p];
            if (!share.prescribed[static_cast<std::size_t>(c)])
                ++(c < owned ? d_nnz : o_nnz)[static_cast<std::size_t>(i)];
        }
    }
    PetscCall(MatXAIJSetPreallocation(K, 1, d_nnz.data(), o_nnz.data(), nullptr, nullptr));
    PetscCall(MatSetOption(K, MAT_NO_OFF_PROC_ENTRIES, PETSC_TRUE));
    PetscCall(MatSetOption(K, MAT_NEW_NONZERO_ALLOCATION_ERR, PETSC_TRUE));
    PetscFunctionReturn(0);
}

template <int dim>
PetscErrorCode assemble(mesh_share const& share, double sign, Mat K, PetscScalar* rhs)
{
    PetscInt const first = share.first_row, owned = share.owned;
    row_builder<dim> rows(share, sign);
    std::vector<PetscInt> global;
    std::vector<PetscScalar> entries;
    PetscFunctionBeginUser;
    PetscCall(preallocate(share, rows, K));
    add_neumann(share, sign, rhs);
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
        double b = rhs[i] * sign + load;
        global.clear();
        entries.clear();
        for (std::size_t p = 0; p < rows.column_count(i); ++p) {
            auto const c = static_cast<std::size_t>(columns[p]);
            if (share.prescribed[c]) {
                b -= share.prescribed_value[c] * values[p];
            } else {
                global.push_back(share.row_of_local[c]);
                entries.push_back(values[p]);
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
        PetscCall(assemble<2>(share, sign, *K, rhs));
    else
        PetscCall(assemble<3>(share, sign, *K, rhs));
    PetscCall(VecRestoreArray(*f, &rhs));
    PetscCall(MatAssemblyBegin(*K, MAT_FINAL_ASSEMBLY));
    PetscCall(MatAssemblyEnd(*K, MAT_FINAL_ASSEMBLY));
    PetscCall(MatSetOption(*K, MAT_SYMMETRIC, PETSC_TRUE));
    PetscCall(MatSetOption(*K, MAT_SYMMETRY_ETERNAL, PETSC_TRUE));
    PetscCall(MatSetOption(*K, MAT_SPD, PETSC_TRUE));
    PetscFunctionReturn(0);
}
