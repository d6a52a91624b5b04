#include "assemble_owned_rows.h"

#include "input_tables.h"
#include "line_neumann_bc_class.h"
#include "make_element.h"
#include "node_class.h"
#include "node_neighbours.h"
#include "populate_memory.h"
#include "populate_mesh.h"
#include "surf_tri_neumann_bc_class.h"

#include <algorithm>

namespace {

template <class record_type>
void add_owned_loads(std::vector<double>& f, Eigen::MatrixXd const& table, int nodes_per_record, int dim,
                     std::vector<node_class>& nodes, PetscInt owned)
{
    auto const count = static_cast<int>(table.rows());
    std::vector<record_type> records(static_cast<std::size_t>(count));
    populate_records(records, table, count, nodes_per_record, dim, nodes);
    for (record_type const& record : records) {
        Eigen::MatrixXd const& ids = record.get_nodes();
        Eigen::MatrixXd const& loads = record.get_nodal_contribution();
        for (int k = 0; k < nodes_per_record; ++k) {
            auto const l = static_cast<PetscInt>(ids(0, k));
            if (l < owned) f[static_cast<std::size_t>(l)] += loads(0, k);
        }
    }
}

}  // namespace

void assemble_owned_rows(MPI_Comm comm, mesh_share const& share, int orientation, Mat* K, Vec* f)
{
    int rank = 0;
    MPI_Comm_rank(comm, &rank);
    PetscInt const owned = share.owned_count(rank);
    PetscInt const first = share.first_rows[static_cast<std::size_t>(rank)];
    int const dim = share.dim;
    int const per_element = dim + 1;

    // The share's mesh objects, built by the console program's own code.
    std::vector<node_class> nodes(share.row_of_local.size());
    populate_nodes(nodes, share.coordinates);

    // Element contributions are summed in place, in element order, into
    // the owned rows' pattern (local columns).
    std::vector<PetscInt> pattern_start, pattern;
    node_neighbours(share.connectivity, owned, share.row_of_local.size(), true, pattern_start, pattern);
    std::vector<double> sums;
    reserve_prepared(sums, pattern.size());
    sums.resize(pattern.size(), 0.0);
    std::vector<double> rhs(static_cast<std::size_t>(owned), 0.0);
    auto const element_count = share.connectivity.rows();

    // Element objects are heavy; a fixed batch of them is refilled batch
    // after batch so that memory does not grow with the mesh.
    constexpr Eigen::Index batch = 4096;
    std::vector<general_element_class*> elements;
    for (Eigen::Index first_element = 0; first_element < element_count; first_element += batch) {
        Eigen::Index const n = std::min(batch, element_count - first_element);
        while (static_cast<Eigen::Index>(elements.size()) < n) elements.push_back(make_element(dim).release());
        while (static_cast<Eigen::Index>(elements.size()) > n) {
            delete elements.back();
            elements.pop_back();
        }
        input_tables part;
        part.connectivity = share.connectivity.middleRows(first_element, n);
        part.material = share.material.middleRows(first_element, n);
        part.source = share.source.middleRows(first_element, n);
        populate_elements(elements, part, nodes);
        for (general_element_class* element : elements) {
            element->compute_local_K_and_f();
            Eigen::VectorXd const& conn = element->get_local_conectivity();
            Eigen::MatrixXd const& Ke = element->get_local_K();
            Eigen::MatrixXd const& fe = element->get_local_f();
            for (int j = 0; j < per_element; ++j) {
                auto const row = static_cast<PetscInt>(conn(j));
                if (row >= owned) continue;
                auto const begin = pattern.begin() + pattern_start[static_cast<std::size_t>(row)];
                auto const end = pattern.begin() + pattern_start[static_cast<std::size_t>(row) + 1];
                for (int k = 0; k < per_element; ++k) {
                    auto const at = std::lower_bound(begin, end, static_cast<PetscInt>(conn(k)));
                    sums[static_cast<std::size_t>(at - pattern.begin())] += Ke(j, k);
                }
                rhs[static_cast<std::size_t>(row)] += fe(j, 0);
            }
        }
    }
    for (general_element_class* element : elements) delete element;

    bool const negated = orientation < 0;

    add_owned_loads<line_neumann_bc_class>(rhs, share.line_neumann_bc, 2, dim, nodes, owned);
    add_owned_loads<surf_tri_neumann_bc_class>(rhs, share.surf_neumann_bc, 3, dim, nodes, owned);

    std::vector<char> constrained(share.row_of_local.size(), 0);
    std::vector<double> prescribed(share.row_of_local.size(), 0.0);
    for (auto const& [l, value] : share.dirichlet) {
        constrained[static_cast<std::size_t>(l)] = 1;
        prescribed[static_cast<std::size_t>(l)] = value;
    }

    // Final rows in global columns, with their exact diagonal and
    // off-diagonal block counts for the preallocation.
    std::vector<PetscInt> row_start(1, 0), columns, d_nnz(static_cast<std::size_t>(owned)),
        o_nnz(static_cast<std::size_t>(owned));
    std::vector<PetscScalar> values;
    reserve_prepared(columns, pattern.size());
    reserve_prepared(values, pattern.size());
    double const s = negated ? -1.0 : 1.0;
    for (PetscInt i = 0; i < owned; ++i) {
        auto const at = static_cast<std::size_t>(i);
        if (constrained[at]) {
            columns.push_back(first + i);
            values.push_back(1.0);
            rhs[at] = prescribed[at];
        } else {
            rhs[at] *= s;
            for (PetscInt p = pattern_start[at]; p < pattern_start[at + 1]; ++p) {
                PetscInt const column = pattern[static_cast<std::size_t>(p)];
                double const sum = sums[static_cast<std::size_t>(p)] * s;
                if (constrained[static_cast<std::size_t>(column)]) {
                    rhs[at] -= prescribed[static_cast<std::size_t>(column)] * sum;
                } else {
                    columns.push_back(share.row_of_local[static_cast<std::size_t>(column)]);
                    values.push_back(sum);
                }
            }
        }
        row_start.push_back(static_cast<PetscInt>(columns.size()));
        for (PetscInt c = row_start[at]; c < row_start[at + 1]; ++c) {
            PetscInt const column = columns[static_cast<std::size_t>(c)];
            ++(column >= first && column < first + owned ? d_nnz[at] : o_nnz[at]);
        }
    }
    pattern = {};
    sums = {};

    PetscCallAbort(comm, MatCreate(comm, K));
    PetscCallAbort(comm, MatSetSizes(*K, owned, owned, share.node_count, share.node_count));
    PetscCallAbort(comm, MatSetType(*K, MATAIJ));
    PetscCallAbort(comm, MatSeqAIJSetPreallocation(*K, 0, d_nnz.data()));
    PetscCallAbort(comm, MatMPIAIJSetPreallocation(*K, 0, d_nnz.data(), 0, o_nnz.data()));
    PetscCallAbort(comm, MatSetOption(*K, MAT_NO_OFF_PROC_ENTRIES, PETSC_TRUE));
    PetscCallAbort(comm, MatSetOption(*K, MAT_NEW_NONZERO_ALLOCATION_ERR, PETSC_TRUE));
    for (PetscInt i = 0; i < owned; ++i) {
        PetscInt const row = first + i;
        auto const b = row_start[static_cast<std::size_t>(i)];
        PetscCallAbort(comm, MatSetValues(*K, 1, &row, row_start[static_cast<std::size_t>(i) + 1] - b,
                                          columns.data() + b, values.data() + b, INSERT_VALUES));
    }
    PetscCallAbort(comm, MatAssemblyBegin(*K, MAT_FINAL_ASSEMBLY));
    PetscCallAbort(comm, MatAssemblyEnd(*K, MAT_FINAL_ASSEMBLY));
    PetscCallAbort(comm, MatSetOption(*K, MAT_SYMMETRIC, PETSC_TRUE));
    PetscCallAbort(comm, MatSetOption(*K, MAT_SYMMETRY_ETERNAL, PETSC_TRUE));
    PetscCallAbort(comm, MatSetOption(*K, MAT_SPD, PETSC_TRUE));

    PetscCallAbort(comm, VecCreateMPI(comm, owned, share.node_count, f));
    PetscScalar* data = nullptr;
    PetscCallAbort(comm, VecGetArray(*f, &data));
    std::copy(rhs.begin(), rhs.end(), data);
    PetscCallAbort(comm, VecRestoreArray(*f, &data));
}
