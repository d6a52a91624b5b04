#include "distribute_mesh.h"

#include "exchange_records.h"
#include "fetch_rows.h"
#include "input/warning_texts.h"
#include "localize_ids.h"
#include "lowest_row_reason.h"

#include <algorithm>
#include <numeric>
#include <tuple>

namespace {

// Records of a table whose rows are listed, or none for the placeholder.
PetscInt record_rows(table_slice const& table) { return table.placeholder ? 0 : table.rows; }

// Column `column` of `table`'s rows, re-sliced to the rows this rank holds
// of `rows_of` (the element tables are split by bytes, each its own way).
std::vector<double> aligned_column(MPI_Comm comm, table_slice const& table, int column, table_slice const& rows_of)
{
    std::vector<double> held(static_cast<std::size_t>(table.rows));
    for (PetscInt r = 0; r < table.rows; ++r) held[static_cast<std::size_t>(r)] = table(r, column);
    std::vector<PetscInt> wanted(static_cast<std::size_t>(rows_of.rows));
    std::iota(wanted.begin(), wanted.end(), rows_of.first_row);
    std::vector<double> values(wanted.size());
    fetch_rows(comm, table.rows, wanted, MPI_DOUBLE, held.data(), values.data());
    return values;
}

// The first disagreement among one rank's conditions: node `node` listed
// on line `row` with `value` while `held` (first listed on `first_row`).
struct disagreement_found {
    long long row = no_row, node = 0, first_row = 0;
    double held = 0.0, value = 0.0;
};

// Dirichlet records arrive as (row, value, input line); per owned node the
// last listing holds. Returns this rank's first disagreement by line.
disagreement_found settle_conditions(std::vector<double> const& records, PetscInt first, mesh_share& share,
                                     std::size_t& disagreeing)
{
    std::size_t const count = records.size() / 3;
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::tie(records[3 * a], records[3 * a + 2]) < std::tie(records[3 * b], records[3 * b + 2]);
    });
    disagreement_found found;
    disagreeing = 0;
    for (std::size_t i = 0; i < count;) {
        std::size_t j = i;
        auto const node = static_cast<std::size_t>(static_cast<PetscInt>(records[3 * order[i]]) - first);
        double held = records[3 * order[i] + 1];
        bool reported = false;
        for (++j; j < count && records[3 * order[j]] == records[3 * order[i]]; ++j) {
            double const value = records[3 * order[j] + 1];
            if (!(held == value) && !reported) {
                reported = true;
                ++disagreeing;
                auto const line = static_cast<long long>(records[3 * order[j] + 2]);
                if (line < found.row)
                    found = {line, share.input_of_local[node], static_cast<long long>(records[3 * order[i] + 2]), held,
                             value};
            }
            held = value;
        }
        share.prescribed[node] = 1;
        share.prescribed_value[node] = held;
        i = j;
    }
    return found;
}

// The renumbered row of each node in `nodes`, asked of the ranks that read
// them. Elements name each node about six (2D) or twenty-four (3D) times,
// so each distinct node is asked once: found with a marker over the ids'
// range where that range is compact, as in any locally numbered mesh, and
// by sorting otherwise.
std::vector<PetscInt> renumbered(MPI_Comm comm, std::vector<PetscInt> const& nodes, PetscInt block_rows,
                                 std::vector<PetscInt> const& row_of_block_node)
{
    std::vector<PetscInt> distinct;
    std::vector<PetscInt> at;  // position in `distinct` of each id of the range, if compact
    PetscInt low = 0;
    if (!nodes.empty()) {
        auto const [min, max] = std::minmax_element(nodes.begin(), nodes.end());
        low = *min;
        auto const range = static_cast<std::size_t>(*max - *min) + 1;
        if (range <= 4 * nodes.size()) {
            at.assign(range, -1);
            for (PetscInt node : nodes) at[static_cast<std::size_t>(node - low)] = 0;
            for (std::size_t i = 0; i < range; ++i)
                if (at[i] == 0) {
                    at[i] = static_cast<PetscInt>(distinct.size());
                    distinct.push_back(low + static_cast<PetscInt>(i));
                }
        } else {
            distinct = nodes;
            std::sort(distinct.begin(), distinct.end());
            distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        }
    }
    std::vector<PetscInt> rows(distinct.size());
    fetch_rows(comm, block_rows, distinct, MPIU_INT, row_of_block_node.data(), rows.data());
    std::vector<PetscInt> result(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        auto const p = !at.empty() ? at[static_cast<std::size_t>(nodes[i] - low)]
                                   : std::lower_bound(distinct.begin(), distinct.end(), nodes[i]) - distinct.begin();
        result[i] = rows[static_cast<std::size_t>(p)];
    }
    return result;
}

}  // namespace

mesh_share distribute_mesh(MPI_Comm comm, input_slices const& slices, node_numbering const& numbering, int dim,
                           std::string& disagreement)
{
    int rank = 0;
    MPI_Comm_rank(comm, &rank);
    int const per_element = dim + 1;
    table_slice const& conn = slices.connectivity;
    table_slice const& dirichlet = slices.dirichlet_bc;
    table_slice const& lines = slices.line_neumann_bc;
    table_slice const& faces = slices.surf_neumann_bc;
    PetscInt const line_count = dim == 2 ? record_rows(lines) : 0;
    PetscInt const face_count = dim == 3 ? record_rows(faces) : 0;
    PetscInt const condition_count = record_rows(dirichlet);

    mesh_share share;
    share.dim = dim;
    share.node_count = slices.coordinates.total_rows;
    share.first_rows = numbering.first_rows;
    PetscInt const first = share.first_rows[static_cast<std::size_t>(rank)];
    share.owned = share.first_rows[static_cast<std::size_t>(rank) + 1] - first;

    // The renumbered row of every node this rank's records name, asked of
    // the ranks that read those nodes.
    std::vector<PetscInt> named;
    named.reserve(
        static_cast<std::size_t>(conn.rows * per_element + condition_count + 2 * line_count + 3 * face_count));
    for (PetscInt e = 0; e < conn.rows; ++e)
        for (int k = 0; k < per_element; ++k) named.push_back(static_cast<PetscInt>(conn(e, k)));
    for (PetscInt r = 0; r < condition_count; ++r) named.push_back(static_cast<PetscInt>(dirichlet(r, 0)));
    for (PetscInt r = 0; r < line_count; ++r)
        for (int k = 0; k < 2; ++k) named.push_back(static_cast<PetscInt>(lines(r, k)));
    for (PetscInt r = 0; r < face_count; ++r)
        for (int k = 0; k < 3; ++k) named.push_back(static_cast<PetscInt>(faces(r, k)));
    std::vector<PetscInt> row_of = renumbered(comm, named, slices.coordinates.rows, numbering.row_of_block_node);
    named = {};
    PetscInt const* const element_rows = row_of.data();
    PetscInt const* const condition_rows = element_rows + conn.rows * per_element;
    PetscInt const* const line_rows = condition_rows + condition_count;
    PetscInt const* const face_rows = line_rows + 2 * line_count;

    // Owned nodes: renumbered row, input id, coordinates.
    std::vector<double> arrived = exchange_records(
        comm, 2 + dim, static_cast<std::size_t>(slices.coordinates.rows),
        [&](std::size_t i, std::vector<int>& ranks) {
            ranks.assign(1, owner_of(share.first_rows, numbering.row_of_block_node[i]));
        },
        [&](std::size_t i, double* out) {
            out[0] = static_cast<double>(numbering.row_of_block_node[i]);
            out[1] = static_cast<double>(slices.coordinates.first_row + static_cast<PetscInt>(i));
            for (int k = 0; k < dim; ++k) out[2 + k] = slices.coordinates(static_cast<PetscInt>(i), k);
        });
    auto const owned = static_cast<std::size_t>(share.owned);
    share.row_of_local.resize(owned);
    std::iota(share.row_of_local.begin(), share.row_of_local.end(), first);
    share.input_of_local.resize(owned);
    share.coordinates.resize(owned * static_cast<std::size_t>(dim));
    for (std::size_t i = 0; i < arrived.size(); i += 2 + static_cast<std::size_t>(dim)) {
        auto const l = static_cast<std::size_t>(arrived[i]) - static_cast<std::size_t>(first);
        share.input_of_local[l] = static_cast<PetscInt>(arrived[i + 1]);
        for (int k = 0; k < dim; ++k) share.coordinates[l * static_cast<std::size_t>(dim) + k] = arrived[i + 2 + k];
    }

    // Dirichlet conditions to the owner of their node.
    arrived = exchange_records(
        comm, 3, static_cast<std::size_t>(condition_count),
        [&](std::size_t i, std::vector<int>& ranks) { ranks.assign(1, owner_of(share.first_rows, condition_rows[i])); },
        [&](std::size_t i, double* out) {
            out[0] = static_cast<double>(condition_rows[i]);
            out[1] = dirichlet(static_cast<PetscInt>(i), 1);
            out[2] = static_cast<double>(dirichlet.first_row + static_cast<PetscInt>(i));
        });
    share.prescribed.assign(owned, 0);
    share.prescribed_value.assign(owned, 0.0);
    std::size_t disagreeing = 0;
    disagreement_found const found = settle_conditions(arrived, first, share, disagreeing);
    arrived = {};
    unsigned long long mine = disagreeing, all = 0;
    MPI_Allreduce(&mine, &all, 1, MPI_UNSIGNED_LONG_LONG, MPI_SUM, comm);
    disagreement = lowest_row_reason(comm, found.row,
                                     found.row == no_row
                                         ? ""
                                         : dirichlet_disagreement(found.node, found.first_row, found.row, found.held,
                                                                  found.value, static_cast<std::size_t>(all)));

    // Elements, with their diffusivity and source, to every owner of one of their nodes.
    std::vector<double> const material = aligned_column(comm, slices.material, 0, conn);
    std::vector<double> const source = aligned_column(comm, slices.source, 0, conn);
    // Ids as integers beside the two values: 40 bytes a tetrahedron instead of 56 as doubles.
    struct element_record {
        PetscInt row, nodes[4];
        double material, source;
    };
    std::vector<element_record> const elements_in = exchange_records<element_record>(
        comm, 1, static_cast<std::size_t>(conn.rows),
        [&](std::size_t e, std::vector<int>& ranks) {
            owners_of(share.first_rows, element_rows + e * per_element, per_element, ranks);
        },
        [&](std::size_t e, element_record* out) {
            out->row = conn.first_row + static_cast<PetscInt>(e);
            std::copy(element_rows + e * per_element, element_rows + (e + 1) * per_element, out->nodes);
            out->material = material[e];
            out->source = source[e];
        });
    std::size_t const elements = elements_in.size();
    share.element_row.resize(elements);
    share.element_nodes.resize(elements * static_cast<std::size_t>(per_element));
    share.material.resize(elements);
    share.source.resize(elements);
    for (std::size_t e = 0; e < elements; ++e) {
        element_record const& in = elements_in[e];
        share.element_row[e] = in.row;
        std::copy(in.nodes, in.nodes + per_element,
                  share.element_nodes.begin() + static_cast<std::ptrdiff_t>(e * per_element));
        share.material[e] = in.material;
        share.source[e] = in.source;
    }

    // Neumann records likewise: node rows, then the value.
    auto send_records = [&](table_slice const& table, PetscInt count, PetscInt const* rows, int nodes,
                            std::vector<PetscInt>& node_rows, std::vector<double>& values) {
        std::vector<double> const in = exchange_records(
            comm, nodes + 1, static_cast<std::size_t>(count),
            [&](std::size_t i, std::vector<int>& ranks) {
                owners_of(share.first_rows, rows + i * nodes, nodes, ranks);
            },
            [&](std::size_t i, double* out) {
                for (int k = 0; k < nodes; ++k) out[k] = static_cast<double>(rows[i * nodes + k]);
                out[nodes] = table(static_cast<PetscInt>(i), nodes);
            });
        std::size_t const received = in.size() / static_cast<std::size_t>(nodes + 1);
        for (std::size_t i = 0; i < received; ++i) {
            for (int k = 0; k < nodes; ++k) node_rows.push_back(static_cast<PetscInt>(in[i * (nodes + 1) + k]));
            values.push_back(in[i * (nodes + 1) + nodes]);
        }
    };
    send_records(lines, line_count, line_rows, 2, share.line_nodes, share.line_values);
    send_records(faces, face_count, face_rows, 3, share.surf_nodes, share.surf_values);
    row_of = {};

    // Ghosts: every other row the elements and records reach, in row order
    // after the owned ones; all node references become local ids.
    std::vector<PetscInt> const ghosts =
        localize_ids(first, share.owned, {&share.element_nodes, &share.line_nodes, &share.surf_nodes});

    // Their coordinates, conditions and input ids, from their owners.
    int const node_width = dim + 3;
    std::vector<double> held(owned * static_cast<std::size_t>(node_width));
    for (std::size_t l = 0; l < owned; ++l) {
        double* out = held.data() + l * static_cast<std::size_t>(node_width);
        for (int k = 0; k < dim; ++k) out[k] = share.coordinates[l * static_cast<std::size_t>(dim) + k];
        out[dim] = share.prescribed[l];
        out[dim + 1] = share.prescribed_value[l];
        out[dim + 2] = static_cast<double>(share.input_of_local[l]);
    }
    std::vector<double> wanted(ghosts.size() * static_cast<std::size_t>(node_width));
    MPI_Datatype node_type;
    MPI_Type_contiguous(node_width, MPI_DOUBLE, &node_type);
    MPI_Type_commit(&node_type);
    fetch_rows(comm, share.owned, ghosts, node_type, held.data(), wanted.data());
    MPI_Type_free(&node_type);
    for (std::size_t g = 0; g < ghosts.size(); ++g) {
        double const* in = wanted.data() + g * static_cast<std::size_t>(node_width);
        share.row_of_local.push_back(ghosts[g]);
        for (int k = 0; k < dim; ++k) share.coordinates.push_back(in[k]);
        share.prescribed.push_back(in[dim] != 0.0 ? 1 : 0);
        share.prescribed_value.push_back(in[dim + 1]);
        share.input_of_local.push_back(static_cast<PetscInt>(in[dim + 2]));
    }
    return share;
}
