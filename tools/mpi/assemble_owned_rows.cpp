#include "assemble_owned_rows.h"

#include "convection_rows.h"
#include "node_neighbours.h"

#include "mesh/boundary_role.h"
#include "mesh/p1_kernel.h"
#include "mesh/p2_kernel.h"

#include <algorithm>
#include <numeric>

namespace {

// Every term is assembled as the console program assembles it, with the
// sign of the elements' Jacobian determinant (p1_kernel.h); each finished
// row is then multiplied by that sign once, which makes the system positive
// definite whichever way the elements run.

// The loads of every boundary table whose role adds no matrix (Neumann:
// the kernel's share of value x measure for each node of an edge or face,
// or the quadratic piece's integrals of its shape functions), times the
// determinant sign.
void add_neumann(mesh_share const& share, double determinant_sign, PetscScalar* rhs)
{
    std::vector<double> load;
    for (input_table const& table : input_table_registry()) {
        boundary_role const& role = boundary_role_of(table);
        if (!table.is_boundary() || role.has_matrix || !role.linear()) continue;
        mesh_share::const_boundary_lists const lists = share.lists_of(table);
        int const n = node_columns(table, *share.kind);
        auto const columns = static_cast<std::size_t>(table.value_columns);
        load.resize(static_cast<std::size_t>(n));
        for (std::size_t r = 0; r < lists.values->size() / columns; ++r) {
            PetscInt const* nodes = lists.nodes->data() + r * static_cast<std::size_t>(n);
            p1_table_corners<PetscInt> const corner{share.coordinates.data(), nodes, share.dim};
            record_terms(role, lists.values->data() + r * columns, corner, n, share.dim, nullptr, load.data());
            for (int k = 0; k < n; ++k)
                if (nodes[k] < share.owned) rhs[nodes[k]] += determinant_sign * load[static_cast<std::size_t>(k)];
        }
    }
}

// The owned rows' columns, for the exact preallocation: each node's
// neighbours through the elements and the nodes its convection records
// reach, ordered by global row; a constrained row has none.
class row_pattern {
public:
    // `sign`, the sign of the elements' determinants, goes to the convection terms.
    row_pattern(mesh_share const& s, double sign)
        : neighbours(s.element_nodes, s.kind->nodes_per_element, s.owned, s.local_count()), convection(s, sign),
          start(static_cast<std::size_t>(s.owned) + 1, 0)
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

    node_neighbours neighbours;
    convection_rows convection;

private:
    std::vector<PetscInt> start, pattern;
};

// Row by row over the owned nodes: each row's entries, every element's row
// of the closed-form P1 matrix and every convection record's row summed in
// place and handed to PETSc at once, so that no copy of the matrix's values
// is held beside PETSc's.
template <int dim>
class row_builder {
public:
    static constexpr int n = p1_simplex<dim>::n;

    // `sign`, the sign of the elements' determinants, turns the assembled
    // rows into the positive definite system's.
    row_builder(mesh_share const& s, double sign)
        : share(s), sign(sign), rows(s, sign), slot(static_cast<std::size_t>(s.local_count()), 0)
    {}

    row_pattern const& pattern() const { return rows; }

    // Row i's entries of the positive definite system, in the order of its
    // columns, and its element and convection load (times `sign`, as the
    // row is).
    std::vector<double> const& entries(PetscInt i, double& load)
    {
        PetscInt const* local = rows.columns(i);
        std::size_t const count = rows.column_count(i);
        values.assign(count, 0.0);
        for (std::size_t p = 0; p < count; ++p) slot[static_cast<std::size_t>(local[p])] = static_cast<PetscInt>(p);
        load = 0.0;
        node_neighbours const& neighbours = rows.neighbours;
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
        rows.convection.add_row(i, slot, values, load);
        for (double& v : values) v *= sign;
        load *= sign;
        return values;
    }

private:
    PetscInt const* element(PetscInt e) const { return share.element_nodes.data() + static_cast<std::size_t>(e) * n; }

    mesh_share const& share;
    double sign;
    row_pattern rows;
    std::vector<PetscInt> slot;
    std::vector<double> values;
};

// Exactly the entries each owned row will hold. A constrained row is the
// identity row; constrained columns leave the matrix for the right-hand side.
PetscErrorCode preallocate(mesh_share const& share, row_pattern const& rows, Mat K)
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
    PetscCall(preallocate(share, rows.pattern(), K));
    add_neumann(share, sign, rhs);
    for (PetscInt i = 0; i < owned; ++i) {
        PetscInt const row = first + i;
        if (share.prescribed[static_cast<std::size_t>(i)]) {
            PetscScalar const one = 1.0;
            PetscCall(MatSetValues(K, 1, &row, 1, &row, &one, INSERT_VALUES));
            rhs[i] = share.prescribed_value[static_cast<std::size_t>(i)];
            continue;
        }
        PetscInt const* columns = rows.pattern().columns(i);
        double load = 0.0;
        std::vector<double> const& values = rows.entries(i, load);
        double b = rhs[i] * sign + load;
        global.clear();
        entries.clear();
        for (std::size_t p = 0; p < rows.pattern().column_count(i); ++p) {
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

// The values of an assembled AIJ matrix's owned rows, written in place: the
// diagonal block's columns are the owned local ids, the off-diagonal
// block's the ghosts' places in its sorted list of global columns. Each
// row's columns are sorted, so an element's sorted columns are found in one
// pass along the row, without PETSc's search for every entry.
class aij_values {
public:
    // Whether K is (sequential or MPI) AIJ, whose storage this can reach.
    static PetscErrorCode reachable(Mat K, bool* yes)
    {
        PetscBool seq = PETSC_FALSE, mpi = PETSC_FALSE;
        PetscFunctionBeginUser;
        PetscCall(PetscObjectTypeCompare(reinterpret_cast<PetscObject>(K), MATSEQAIJ, &seq));
        PetscCall(PetscObjectTypeCompare(reinterpret_cast<PetscObject>(K), MATMPIAIJ, &mpi));
        *yes = seq || mpi;
        PetscFunctionReturn(0);
    }

    PetscErrorCode open(Mat K, mesh_share const& share)
    {
        PetscBool mpi = PETSC_FALSE, done = PETSC_FALSE;
        PetscFunctionBeginUser;
        PetscCall(PetscObjectTypeCompare(reinterpret_cast<PetscObject>(K), MATMPIAIJ, &mpi));
        block[0] = K;
        PetscInt const* global_columns = nullptr;
        if (mpi) PetscCall(MatMPIAIJGetSeqAIJ(K, &block[0], &block[1], &global_columns));
        for (int b = 0; b < 2; ++b) {
            if (block[b] == nullptr) continue;
            PetscInt rows = 0;
            PetscCall(MatGetRowIJ(block[b], 0, PETSC_FALSE, PETSC_FALSE, &rows, &start[b], &column[b], &done));
            PetscCheck(done, PETSC_COMM_SELF, PETSC_ERR_SUP, "no row structure of the assembled matrix");
            PetscCall(MatSeqAIJGetArray(block[b], &value[b]));
        }
        // Ghost g's column in the off-diagonal block (-1 where it has none).
        PetscInt off_columns = 0;
        if (block[1] != nullptr) PetscCall(MatGetSize(block[1], nullptr, &off_columns));
        ghost_column.assign(static_cast<std::size_t>(share.local_count() - share.owned), -1);
        for (std::size_t g = 0; g < ghost_column.size() && off_columns > 0; ++g) {
            PetscInt const global = share.row_of_local[static_cast<std::size_t>(share.owned) + g];
            PetscInt const* found = std::lower_bound(global_columns, global_columns + off_columns, global);
            if (found != global_columns + off_columns && *found == global)
                ghost_column[g] = static_cast<PetscInt>(found - global_columns);
        }
        PetscFunctionReturn(0);
    }

    PetscErrorCode close()
    {
        PetscBool done = PETSC_FALSE;
        PetscFunctionBeginUser;
        for (int b = 0; b < 2; ++b) {
            if (block[b] == nullptr) continue;
            PetscCall(MatSeqAIJRestoreArray(block[b], &value[b]));
            PetscInt rows = 0;
            PetscCall(MatRestoreRowIJ(block[b], 0, PETSC_FALSE, PETSC_FALSE, &rows, &start[b], &column[b], &done));
        }
        PetscFunctionReturn(0);
    }

    // The element whose unconstrained columns are nodes[order[0 .. count-1]]:
    // their keys in each block, sorted, for the rows add() then fills.
    void take_columns(mesh_share const& share, PetscInt const* nodes, int const* order, int count)
    {
        at[0] = at[1] = 0;
        for (int p = 0; p < count; ++p) {
            PetscInt const node = nodes[order[p]];
            int const b = node < share.owned ? 0 : 1;
            PetscInt const key = b == 0 ? node : ghost_column[static_cast<std::size_t>(node - share.owned)];
            int q = at[b]++;
            for (; q > 0 && keys[b][q - 1] > key; --q) {
                keys[b][q] = keys[b][q - 1];
                of[b][q] = of[b][q - 1];
            }
            keys[b][q] = key;
            of[b][q] = order[p];
        }
    }

    // Owned row `local` gets sign x entries[k] at the taken columns' nodes[k].
    PetscErrorCode add(PetscInt local, double const* entries, double sign)
    {
        PetscFunctionBeginUser;
        for (int b = 0; b < 2; ++b) {
            if (at[b] == 0) continue;
            PetscCheck(block[b] != nullptr, PETSC_COMM_SELF, PETSC_ERR_PLIB, "a ghost column without its block");
            PetscInt p = start[b][local];
            PetscInt const last = start[b][local + 1];
            for (int q = 0; q < at[b]; ++q) {
                while (p < last && column[b][p] < keys[b][q]) ++p;
                PetscCheck(p < last && column[b][p] == keys[b][q], PETSC_COMM_SELF, PETSC_ERR_PLIB,
                           "an element entry outside the preallocated row");
                value[b][p] += sign * entries[of[b][q]];
            }
        }
        PetscFunctionReturn(0);
    }

private:
    Mat block[2] = {nullptr, nullptr};  // diagonal and off-diagonal blocks
    PetscInt const* start[2] = {nullptr, nullptr};
    PetscInt const* column[2] = {nullptr, nullptr};
    PetscScalar* value[2] = {nullptr, nullptr};
    std::vector<PetscInt> ghost_column;
    // The taken columns: owned ones (local ids), then the ghosts' (their
    // block's columns), each sorted, with their places among the element's nodes.
    int at[2] = {0, 0};
    PetscInt keys[2][10] = {};
    int of[2][10] = {};
};

// Quadratic elements, element by element: the P2 kernel's quadrature costs
// an element far more than a P1 row does, so each element's matrix and load
// are computed once and its owned rows added into PETSc's (preallocated
// from the same pattern), with the same signs as the linear rows take.
class quadratic_rows {
public:
    quadratic_rows(mesh_share const& s, double determinant_sign, Mat matrix, PetscScalar* b)
        : share(s), sign(determinant_sign), K(matrix), rhs(b)
    {}

    // Owned row `local` gets sign x (`entries` at the local nodes
    // `columns`) and sign x `load`; constrained columns go to the right-hand side.
    PetscErrorCode add(PetscInt local, int count, PetscInt const* columns, double const* entries, double load)
    {
        PetscFunctionBeginUser;
        global.clear();
        values.clear();
        double b = sign * load;
        for (int k = 0; k < count; ++k) {
            auto const c = static_cast<std::size_t>(columns[k]);
            if (share.prescribed[c]) {
                b -= share.prescribed_value[c] * (sign * entries[k]);
            } else {
                global.push_back(share.row_of_local[c]);
                values.push_back(sign * entries[k]);
            }
        }
        rhs[local] += b;
        PetscInt const row = share.first_row + local;
        PetscCall(
            MatSetValues(K, 1, &row, static_cast<PetscInt>(global.size()), global.data(), values.data(), ADD_VALUES));
        PetscFunctionReturn(0);
    }

    // The element of `n` local `nodes` with matrix `k_e` (row-major) and
    // load `f_e`: its owned rows, as add() takes them, in one call to PETSc
    // with the columns in global order.
    PetscErrorCode add_element(int n, PetscInt const* nodes, double const* k_e, double const* f_e)
    {
        int order[most];
        PetscInt columns[most], rows[most];
        PetscFunctionBeginUser;
        int const kept = unconstrained_columns(n, nodes, order, columns);
        block.resize(static_cast<std::size_t>(n * kept));
        int rows_kept = 0;
        for (int j = 0; j < n; ++j) {
            if (!add_load(n, nodes, j, k_e, f_e)) continue;
            for (int p = 0; p < kept; ++p)
                block[static_cast<std::size_t>(rows_kept * kept + p)] = sign * k_e[j * n + order[p]];
            rows[rows_kept++] = share.first_row + nodes[j];
        }
        if (rows_kept > 0) PetscCall(MatSetValues(K, rows_kept, rows, kept, columns, block.data(), ADD_VALUES));
        PetscFunctionReturn(0);
    }

    // The same straight into the assembled storage.
    PetscErrorCode add_element_into(aij_values& storage, int n, PetscInt const* nodes, double const* k_e,
                                    double const* f_e)
    {
        int order[most];
        PetscInt columns[most];
        PetscFunctionBeginUser;
        storage.take_columns(share, nodes, order, unconstrained_columns(n, nodes, order, columns));
        for (int j = 0; j < n; ++j)
            if (add_load(n, nodes, j, k_e, f_e)) PetscCall(storage.add(nodes[j], k_e + j * n, sign));
        PetscFunctionReturn(0);
    }

private:
    static constexpr int most = 10;  // nodes of the largest kind

    // The element's columns that are not constrained, sorted by global row:
    // their places among its nodes and their rows; returns their count.
    int unconstrained_columns(int n, PetscInt const* nodes, int* order, PetscInt* columns) const
    {
        int kept = 0;
        for (int k = 0; k < n; ++k) {
            if (share.prescribed[static_cast<std::size_t>(nodes[k])]) continue;
            PetscInt const column = share.row_of_local[static_cast<std::size_t>(nodes[k])];
            int at = kept++;
            for (; at > 0 && columns[at - 1] > column; --at) {
                columns[at] = columns[at - 1];
                order[at] = order[at - 1];
            }
            columns[at] = column;
            order[at] = k;
        }
        return kept;
    }

    // Whether element row j is an owned, unconstrained row; if so its load
    // and its constrained columns' share join the right-hand side.
    bool add_load(int n, PetscInt const* nodes, int j, double const* k_e, double const* f_e)
    {
        auto const local = static_cast<std::size_t>(nodes[j]);
        if (nodes[j] >= share.owned || share.prescribed[local]) return false;
        double b = sign * f_e[j];
        for (int k = 0; k < n; ++k) {
            auto const c = static_cast<std::size_t>(nodes[k]);
            if (share.prescribed[c]) b -= share.prescribed_value[c] * (sign * k_e[j * n + k]);
        }
        rhs[local] += b;
        return true;
    }

    mesh_share const& share;
    double sign;
    Mat K;
    PetscScalar* rhs;
    std::vector<PetscInt> global;
    std::vector<PetscScalar> values, block;
};

template <int dim>
PetscErrorCode assemble_quadratic(mesh_share const& share, double sign, Mat K, PetscScalar* rhs)
{
    constexpr int n = p2_shape<dim>::n;
    PetscInt const owned = share.owned;
    row_pattern const pattern(share, sign);
    quadratic_rows rows(share, sign, K, rhs);
    std::vector<PetscInt> global;
    std::vector<PetscScalar> zeros;
    bool in_place = false;
    aij_values storage;
    PetscFunctionBeginUser;
    PetscCall(preallocate(share, pattern, K));
    add_neumann(share, sign, rhs);
    // Every row's pattern first, zeros (a constrained row its 1), assembled,
    // so that the elements' entries land on entries PETSc holds.
    for (PetscInt i = 0; i < owned; ++i) {
        PetscInt const row = share.first_row + i;
        if (share.prescribed[static_cast<std::size_t>(i)]) {
            PetscScalar const one = 1.0;
            PetscCall(MatSetValues(K, 1, &row, 1, &row, &one, INSERT_VALUES));
            rhs[i] = share.prescribed_value[static_cast<std::size_t>(i)];
            continue;
        }
        rhs[i] *= sign;
        PetscInt const* columns = pattern.columns(i);
        global.clear();
        for (std::size_t p = 0; p < pattern.column_count(i); ++p)
            if (!share.prescribed[static_cast<std::size_t>(columns[p])])
                global.push_back(share.row_of_local[static_cast<std::size_t>(columns[p])]);
        zeros.assign(global.size(), 0.0);
        PetscCall(
            MatSetValues(K, 1, &row, static_cast<PetscInt>(global.size()), global.data(), zeros.data(), INSERT_VALUES));
    }
    std::vector<PetscInt>().swap(global);
    std::vector<PetscScalar>().swap(zeros);
    PetscCall(MatAssemblyBegin(K, MAT_FINAL_ASSEMBLY));
    PetscCall(MatAssemblyEnd(K, MAT_FINAL_ASSEMBLY));
    PetscCall(aij_values::reachable(K, &in_place));
    if (in_place) PetscCall(storage.open(K, share));
    double k_e[n * n], f_e[n];
    for (PetscInt e = 0; e < share.element_count(); ++e) {
        PetscInt const* nodes = share.element_nodes.data() + static_cast<std::size_t>(e) * n;
        p2_element_system<dim>(p1_table_corners<PetscInt>{share.coordinates.data(), nodes, dim},
                               share.material[static_cast<std::size_t>(e)], share.source[static_cast<std::size_t>(e)],
                               k_e, f_e);
        if (in_place)
            PetscCall(rows.add_element_into(storage, n, nodes, k_e, f_e));
        else
            PetscCall(rows.add_element(n, nodes, k_e, f_e));
    }
    if (in_place) PetscCall(storage.close());
    // The convection records' rows: their terms carry the determinant sign
    // as the elements' do, and take the rows' sign with them.
    std::vector<PetscInt> slot(static_cast<std::size_t>(share.local_count()), 0);
    std::vector<double> entries;
    for (PetscInt i = 0; i < owned; ++i) {
        if (share.prescribed[static_cast<std::size_t>(i)] || !pattern.convection.reaches(i)) continue;
        PetscInt const* columns = pattern.columns(i);
        std::size_t const count = pattern.column_count(i);
        for (std::size_t p = 0; p < count; ++p) slot[static_cast<std::size_t>(columns[p])] = static_cast<PetscInt>(p);
        entries.assign(count, 0.0);
        double load = 0.0;
        pattern.convection.add_row(i, slot, entries, load);
        PetscCall(rows.add(i, static_cast<int>(count), columns, entries.data(), load));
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
    bool const quadratic = share.kind->nodes_per_element > share.kind->vertices;
    if (share.dim == 2)
        PetscCall(quadratic ? assemble_quadratic<2>(share, sign, *K, rhs) : assemble<2>(share, sign, *K, rhs));
    else
        PetscCall(quadratic ? assemble_quadratic<3>(share, sign, *K, rhs) : assemble<3>(share, sign, *K, rhs));
    PetscCall(VecRestoreArray(*f, &rhs));
    PetscCall(MatAssemblyBegin(*K, MAT_FINAL_ASSEMBLY));
    PetscCall(MatAssemblyEnd(*K, MAT_FINAL_ASSEMBLY));
    PetscCall(MatSetOption(*K, MAT_SYMMETRIC, PETSC_TRUE));
    PetscCall(MatSetOption(*K, MAT_SYMMETRY_ETERNAL, PETSC_TRUE));
    PetscCall(MatSetOption(*K, MAT_SPD, PETSC_TRUE));
    PetscFunctionReturn(0);
}
