#include "distribute_mesh.h"

#include "rank_stage.h"

#include "populate_memory.h"

#include <algorithm>

namespace {

enum tag { tag_size = 10, tag_data };

void send_matrix(MPI_Comm comm, Eigen::MatrixXd const& m, int to)
{
    long long const shape[2] = {static_cast<long long>(m.rows()), static_cast<long long>(m.cols())};
    MPI_Send(shape, 2, MPI_LONG_LONG, to, tag_size, comm);
    MPI_Send(m.data(), static_cast<int>(m.size()), MPI_DOUBLE, to, tag_data, comm);
}

void receive_matrix(MPI_Comm comm, Eigen::MatrixXd& m)
{
    long long shape[2];
    MPI_Recv(shape, 2, MPI_LONG_LONG, 0, tag_size, comm, MPI_STATUS_IGNORE);
    m.resize(static_cast<Eigen::Index>(shape[0]), static_cast<Eigen::Index>(shape[1]));
    MPI_Recv(m.data(), static_cast<int>(m.size()), MPI_DOUBLE, 0, tag_data, comm, MPI_STATUS_IGNORE);
}

void send_share(MPI_Comm comm, mesh_share const& s, int to)
{
    long long const local_nodes = static_cast<long long>(s.row_of_local.size());
    MPI_Send(&local_nodes, 1, MPI_LONG_LONG, to, tag_size, comm);
    MPI_Send(s.row_of_local.data(), static_cast<int>(local_nodes), MPIU_INT, to, tag_data, comm);
    Eigen::MatrixXd dirichlet(static_cast<Eigen::Index>(s.dirichlet.size()), 2);
    for (std::size_t i = 0; i < s.dirichlet.size(); ++i)
        dirichlet.row(static_cast<Eigen::Index>(i)) << s.dirichlet[i].first, s.dirichlet[i].second;
    for (Eigen::MatrixXd const* m : {&s.coordinates, &s.connectivity, &s.material, &s.source, &s.line_neumann_bc,
                                     &s.surf_neumann_bc, static_cast<Eigen::MatrixXd const*>(&dirichlet)})
        send_matrix(comm, *m, to);
}

void receive_share(MPI_Comm comm, mesh_share& s)
{
    long long local_nodes = 0;
    MPI_Request request;  // arrives once rank 0 has cut this share
    MPI_Irecv(&local_nodes, 1, MPI_LONG_LONG, 0, tag_size, comm, &request);
    quiet_wait(request);
    s.row_of_local.resize(static_cast<std::size_t>(local_nodes));
    MPI_Recv(s.row_of_local.data(), static_cast<int>(local_nodes), MPIU_INT, 0, tag_data, comm, MPI_STATUS_IGNORE);
    Eigen::MatrixXd dirichlet;
    for (Eigen::MatrixXd* m :
         {&s.coordinates, &s.connectivity, &s.material, &s.source, &s.line_neumann_bc, &s.surf_neumann_bc, &dirichlet})
        receive_matrix(comm, *m);
    s.dirichlet.reserve(static_cast<std::size_t>(dirichlet.rows()));
    for (Eigen::Index i = 0; i < dirichlet.rows(); ++i)
        s.dirichlet.emplace_back(static_cast<int>(dirichlet(i, 0)), dirichlet(i, 1));
}

// The records (elements, Neumann edges or faces) of `table` that each rank
// needs: those with at least one node the rank owns.
std::vector<std::vector<PetscInt>> records_per_rank(Eigen::MatrixXd const& table, PetscInt count, int node_columns,
                                                    std::vector<int> const& owner, int size)
{
    std::vector<std::vector<PetscInt>> per_rank(static_cast<std::size_t>(size));
    int ranks[4];
    for (PetscInt r = 0; r < count; ++r) {
        int n = 0;
        for (int k = 0; k < node_columns; ++k) {
            int const o = owner[static_cast<std::size_t>(table(r, k))];
            if (std::find(ranks, ranks + n, o) == ranks + n) ranks[n++] = o;
        }
        for (int i = 0; i < n; ++i) per_rank[static_cast<std::size_t>(ranks[i])].push_back(r);
    }
    return per_rank;
}

// Sizes a share's table in memory prepared in one go (huge pages where the
// kernel allows): faulting its fresh pages in one by one cost more than
// filling it.
void prepare_table(Eigen::MatrixXd& table, Eigen::Index rows, Eigen::Index columns)
{
    table.resize(rows, columns);
    populate_memory(table.data(), static_cast<std::size_t>(table.size()) * sizeof(double));
}

}  // namespace

mesh_share distribute_mesh(MPI_Comm comm, input_tables const& tables, mesh_counts const& counts,
                           node_numbering const& numbering, std::vector<std::pair<int, double>> const& conditions)
{
    int rank = 0, size = 1;
    MPI_Comm_rank(comm, &rank);
    MPI_Comm_size(comm, &size);
    mesh_share mine;
    mine.dim = counts.dim;
    mine.node_count = counts.nodes;
    mine.first_rows = numbering.first_rows;
    if (rank != 0) {
        receive_share(comm, mine);
        return mine;
    }

    auto const nodes = static_cast<std::size_t>(counts.nodes);
    std::vector<PetscInt> node_of_row(nodes);
    std::vector<int> owner(nodes);
    for (std::size_t node = 0; node < nodes; ++node) {
        PetscInt const row = numbering.row_of_node[node];
        node_of_row[static_cast<std::size_t>(row)] = static_cast<PetscInt>(node);
        owner[node] = static_cast<int>(std::upper_bound(mine.first_rows.begin(), mine.first_rows.end(), row) -
                                       mine.first_rows.begin()) -
                      1;
    }
    int const per_element = mine.dim + 1;
    auto const elements_of = records_per_rank(tables.connectivity, counts.elements, per_element, owner, size);
    auto const lines_of = records_per_rank(tables.line_neumann_bc, counts.line_records, 2, owner, size);
    // As in the console program, face loads count in 3D only.
    auto const faces_of =
        records_per_rank(tables.surf_neumann_bc, mine.dim == 3 ? counts.surface_records : 0, 3, owner, size);

    std::vector<int> local_of_node(nodes, -1);
    for (int r = 0; r < size; ++r) {
        mesh_share share;
        share.dim = mine.dim;
        share.node_count = mine.node_count;
        share.first_rows = mine.first_rows;
        std::vector<PetscInt> node_of_local;
        auto local = [&](double node) {
            int& l = local_of_node[static_cast<std::size_t>(node)];
            if (l < 0) {
                l = static_cast<int>(node_of_local.size());
                node_of_local.push_back(static_cast<PetscInt>(node));
            }
            return static_cast<double>(l);
        };
        for (PetscInt row = share.first_rows[r]; row < share.first_rows[r + 1]; ++row)
            local(static_cast<double>(node_of_row[static_cast<std::size_t>(row)]));

        auto const& elements = elements_of[static_cast<std::size_t>(r)];
        auto const e_count = static_cast<Eigen::Index>(elements.size());
        prepare_table(share.connectivity, e_count, per_element);
        prepare_table(share.material, e_count, 1);
        prepare_table(share.source, e_count, 1);
        for (Eigen::Index i = 0; i < e_count; ++i) {
            auto const e = static_cast<Eigen::Index>(elements[static_cast<std::size_t>(i)]);
            for (int k = 0; k < per_element; ++k) share.connectivity(i, k) = local(tables.connectivity(e, k));
            share.material(i, 0) = tables.material(e, 0);
            share.source(i, 0) = tables.source(e, 0);
        }
        auto cut_records = [&](Eigen::MatrixXd const& table, std::vector<PetscInt> const& records, int node_columns,
                               Eigen::MatrixXd& out) {
            out.resize(static_cast<Eigen::Index>(records.size()), node_columns + 1);
            for (std::size_t i = 0; i < records.size(); ++i) {
                auto const row = static_cast<Eigen::Index>(records[i]);
                auto const at = static_cast<Eigen::Index>(i);
                for (int k = 0; k < node_columns; ++k) out(at, k) = local(table(row, k));
                out(at, node_columns) = table(row, node_columns);
            }
        };
        cut_records(tables.line_neumann_bc, lines_of[static_cast<std::size_t>(r)], 2, share.line_neumann_bc);
        cut_records(tables.surf_neumann_bc, faces_of[static_cast<std::size_t>(r)], 3, share.surf_neumann_bc);

        prepare_table(share.coordinates, static_cast<Eigen::Index>(node_of_local.size()), tables.coordinates.cols());
        share.row_of_local.resize(node_of_local.size());
        for (std::size_t l = 0; l < node_of_local.size(); ++l) {
            auto const node = static_cast<std::size_t>(node_of_local[l]);
            share.coordinates.row(static_cast<Eigen::Index>(l)) =
                tables.coordinates.row(static_cast<Eigen::Index>(node));
            share.row_of_local[l] = numbering.row_of_node[node];
        }
        for (auto const& [node, value] : conditions)
            if (local_of_node[static_cast<std::size_t>(node)] >= 0)
                share.dirichlet.emplace_back(local_of_node[static_cast<std::size_t>(node)], value);
        for (PetscInt node : node_of_local) local_of_node[static_cast<std::size_t>(node)] = -1;

        if (r == 0)
            mine = std::move(share);
        else
            send_share(comm, share, r);
    }
    return mine;
}
