#include "share_film_contrast.h"

#include "mesh/boundary_role.h"

#include <cmath>
#include <limits>

PetscErrorCode share_film_contrast(MPI_Comm comm, mesh_share const& share, double smallest, film_contrast* worst)
{
    // The convection table of the mesh's dimension: the check refused records of the other.
    input_table const& table = boundary_table(table_role::convection, share.dim);
    mesh_share::const_boundary_lists const lists = share.lists_of(table);
    std::vector<PetscInt> const& nodes = *lists.nodes;
    std::vector<double> const& values = *lists.values;
    std::vector<PetscInt> const& rows = *lists.rows;
    // A record's size is its vertices' (a quadratic record's chord), as the console program takes it.
    auto const record_nodes = static_cast<std::size_t>(node_columns(table, *share.kind));
    auto const corners = static_cast<std::size_t>(facet_nodes(table));
    auto const stride = static_cast<std::size_t>(share.dim);
    film_contrast mine;
    // MPI_DOUBLE_INT's layout: MAXLOC keeps the smallest line among equal contrasts.
    struct {
        double contrast;
        int line;
    } local{0.0, 0}, all{0.0, 0};
    double const none = -std::numeric_limits<double>::infinity();
    double held[2] = {none, none}, found[2] = {none, none};

    PetscFunctionBeginUser;
    if (std::isfinite(smallest)) {
        Eigen::MatrixXd points(share.dim, share.dim);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (std::size_t c = 0; c < corners; ++c)
                for (std::size_t k = 0; k < stride; ++k)
                    points(static_cast<Eigen::Index>(c), static_cast<Eigen::Index>(k)) =
                        share.coordinates[static_cast<std::size_t>(nodes[r * record_nodes + c]) * stride + k];
            film_contrast record = record_film_contrast(values[2 * r], points, smallest);
            record.line = static_cast<long long>(rows[r]) + 1;
            if (record.contrast > mine.contrast || (record.contrast == mine.contrast && record.line < mine.line))
                mine = record;
        }
    }
    local = {mine.contrast, static_cast<int>(mine.line)};
    PetscCallMPI(MPI_Allreduce(&local, &all, 1, MPI_DOUBLE_INT, MPI_MAXLOC, comm));
    // Every rank holding the record found the same h and size; the others offer nothing.
    if (all.line > 0 && mine.line == all.line) {
        held[0] = mine.film;
        held[1] = mine.size;
    }
    PetscCallMPI(MPI_Allreduce(held, found, 2, MPI_DOUBLE, MPI_MAX, comm));
    *worst = film_contrast();
    if (all.line > 0) {
        worst->contrast = all.contrast;
        worst->file = table.file;
        worst->line = all.line;
        worst->film = found[0];
        worst->size = found[1];
        worst->diffusivity = smallest;
    }
    PetscFunctionReturn(0);
}
