/*
 * Keeps one element's ids, coordinates and coefficients and runs its kind's kernel on them.
 * set_kind points the two views at the kind's inline array, the setters copy values in and give
 * the views their sizes, and compute_local_K_and_f then passes coordinates, diff and source to the
 * kernel. A later setter does not refresh K and f, so compute again after a change.
 */
#include "mesh/general_element_class.h"

#include "mesh/element_kind.h"

#include <algorithm>
#include <cassert>
#include <new>

namespace {

// What the accessors give while an element has no K and f.
Eigen::MatrixXd const& empty_matrix()
{
    // Static, because the accessors return a reference that must outlive the call; all elements
    // share it.
    static Eigen::MatrixXd const empty;
    return empty;
}

element_reference_rule const& no_reference_rule()
{
    static element_reference_rule const none;
    return none;
}

}  // namespace

// Both views are null and empty until set_kind gives them storage, so the setters must come after
// it.
general_element_class::general_element_class()
    : id(0), dim(0), nodes_per_element(0), paraview_type(0), n_quadrature_points(0), diff(0.0), source(0.0),
      local_conectivity(nullptr, 0), local_coordinates(nullptr, 0, 0), reference(&no_reference_rule())
{}

general_element_class::~general_element_class() = default;

void general_element_class::set_kind(int const type_code, int const quadrature_points, double* const values,
                                     std::size_t const size)
{
    // The code must have a row: element_kind_of gives nullptr for one that no kind has, and the
    // result is dereferenced here.
    element_kind const& kind = *element_kind_of(type_code);
    // The small fields hold every kind's values.
    assert(size >= static_cast<std::size_t>(kind.nodes_per_element * (kind.dim + 1)));
    assert(kind.nodes_per_element <= 127 && kind.type_code <= 255 && quadrature_points >= 0 &&
           quadrature_points <= 255);
    (void)size;
    dim = static_cast<std::int8_t>(kind.dim);
    nodes_per_element = static_cast<std::int8_t>(kind.nodes_per_element);
    paraview_type = static_cast<std::uint8_t>(kind.type_code);
    n_quadrature_points = static_cast<std::uint8_t>(quadrature_points);
    // Eigen's way to point a Map elsewhere: construct it again in place.
    new (&local_conectivity) conectivity_view(values, 0);
    // The coordinates start right after the ids: for a six-node triangle at values + 6, with 12 of
    // the 18 doubles left for them.
    new (&local_coordinates) coordinates_view(values + kind.nodes_per_element, 0, 0);
}

general_element_class::spilled_values& general_element_class::spill()
{
    if (!spilled) spilled = std::make_unique<spilled_values>();
    return *spilled;
}

void general_element_class::set_id(int new_id) { id = new_id; }
void general_element_class::set_diff(double new_diff) { diff = new_diff; }
void general_element_class::set_source(double new_source) { source = new_source; }

void general_element_class::set_local_conectivity(Eigen::VectorXd const& conectivity)
{
    // Once spilled, a vector that would fit inline goes to the block too, as the view no longer
    // knows the inline address. On a three-node triangle, 6 ids spill, and 3 ids set later stay
    // there.
    if (conectivity.size() > nodes_per_element || (spilled && spilled->holds_conectivity)) {
        spilled_values& room = spill();
        room.conectivity = conectivity;
        room.holds_conectivity = true;
        // The assignment above may have reallocated the vector, so the view is rebuilt from its
        // present address.
        new (&local_conectivity) conectivity_view(room.conectivity.data(), conectivity.size());
        return;
    }
    double* const slot = local_conectivity.data();
    std::copy(conectivity.data(), conectivity.data() + conectivity.size(), slot);
    new (&local_conectivity) conectivity_view(slot, conectivity.size());
}

void general_element_class::set_local_coordinates(Eigen::MatrixXd const& coordinates)
{
    // Compares the number of entries, not the shape: a linear triangle has inline room for 3 x 2 =
    // 6. The ids and the coordinates spill independently.
    if (coordinates.size() > Eigen::Index{nodes_per_element} * dim || (spilled && spilled->holds_coordinates)) {
        spilled_values& room = spill();
        room.coordinates = coordinates;
        room.holds_coordinates = true;
        new (&local_coordinates) coordinates_view(room.coordinates.data(), coordinates.rows(), coordinates.cols());
        return;
    }
    double* const slot = local_coordinates.data();
    // Matrix and view are both column-major, so a flat copy keeps each entry in its place.
    std::copy(coordinates.data(), coordinates.data() + coordinates.size(), slot);
    new (&local_coordinates) coordinates_view(slot, coordinates.rows(), coordinates.cols());
}

general_element_class::conectivity_view const& general_element_class::get_local_conectivity() const
{
    return local_conectivity;
}
general_element_class::coordinates_view const& general_element_class::get_local_coordinates() const
{
    return local_coordinates;
}
Eigen::MatrixXd const& general_element_class::get_local_K() const
{
    return local_system ? local_system->local_K : empty_matrix();
}
Eigen::MatrixXd const& general_element_class::get_local_f() const
{
    return local_system ? local_system->local_f : empty_matrix();
}
int general_element_class::get_dim() const { return dim; }
int general_element_class::get_nodes_per_element() const { return nodes_per_element; }
int general_element_class::get_paraview_type() const { return paraview_type; }

bool general_element_class::has_finite_local_system() const
{
    // An element without K and f counts as finite.
    return !local_system || (local_system->local_K.allFinite() && local_system->local_f.allFinite());
}

void general_element_class::compute_local_K_and_f()
{
    // A repeated compute reuses the block; only the first one, or the first after a release,
    // allocates it.
    if (!local_system) local_system = std::make_unique<local_system_values>();
    element_kind_of(paraview_type)
        ->local_system(local_coordinates, diff, source, local_system->local_K, local_system->local_f);
}

// References obtained earlier from get_local_K or get_local_f dangle after this.
void general_element_class::release_local_system() { local_system.reset(); }
