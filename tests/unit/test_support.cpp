// Shared helpers of the unit tests (see test_support.h).
#include "test_support.h"

#include "mesh/element_kind.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <stdexcept>

// rdbuf(new) returns the old buffer, which previous keeps for the destructor. This relies on
// buffer being declared before previous, since members are initialised in that order. saved_format
// has no stream buffer and only holds the format.
cout_capture::cout_capture() : previous(std::cout.rdbuf(buffer.rdbuf())) { saved_format.copyfmt(std::cout); }

cout_capture::~cout_capture()
{
    // The old buffer goes back before the member buffer is destroyed; otherwise std::cout would
    // keep a pointer to a dead buffer.
    std::cout.rdbuf(previous);
    std::cout.copyfmt(saved_format);
    std::cout.clear();
}

scratch_folder::scratch_folder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "fem-unit-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a scratch folder");
    root = pattern;
}

scratch_folder::~scratch_folder()
{
    // The error_code overloads report failure without throwing, which a destructor must not do.
    std::error_code ignored;
    // Owner rights come back first because a test may have taken them away, and entries cannot be
    // deleted from a folder without write permission.
    std::filesystem::permissions(root, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(root, ignored);
}

std::vector<std::string> scratch_folder::entries() const
{
    std::vector<std::string> names;
    for (auto const& entry : std::filesystem::directory_iterator(root))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void write_bytes(std::string const& path, std::string const& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string read_bytes(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Eigen::MatrixXd rows(std::vector<std::vector<double>> const& values)
{
    // The first row sets the column count, and no rows give a 0 x 0 matrix. Each row must be as
    // long as the first: a longer one would write outside the matrix, a shorter one would leave
    // entries unset.
    Eigen::MatrixXd m(static_cast<Eigen::Index>(values.size()),
                      values.empty() ? 0 : static_cast<Eigen::Index>(values[0].size()));
    for (std::size_t r = 0; r < values.size(); ++r)
        for (std::size_t k = 0; k < values[r].size(); ++k)
            m(static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(k)) = values[r][k];
    return m;
}

Eigen::VectorXd vec(std::vector<double> const& values)
{
    return Eigen::Map<Eigen::VectorXd const>(values.data(), static_cast<Eigen::Index>(values.size()));
}

mesh triangle_grid(int nx, int ny)
{
    mesh m;
    m.coordinates.resize((nx + 1) * (ny + 1), 2);
    auto id = [nx](int i, int j) { return j * (nx + 1) + i; };
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) m.coordinates.row(id(i, j)) << double(i) / nx, double(j) / ny;
    m.connectivity.resize(2 * nx * ny, 3);
    int e = 0;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            // Both triangles share the diagonal from the low to the high corner. For nx = ny = 1
            // they are 0 1 3 and 0 3 2.
            m.connectivity.row(e++) << id(i, j), id(i + 1, j), id(i + 1, j + 1);
            m.connectivity.row(e++) << id(i, j), id(i + 1, j + 1), id(i, j + 1);
        }
    return m;
}

namespace {

Eigen::Vector3d point(mesh const& m, double id) { return m.coordinates.row(static_cast<Eigen::Index>(id)).transpose(); }

// Six times the signed volume of the tetrahedron; the caller uses only its sign. The coordinates
// must be filled in before the call.
double orientation(mesh const& m, Eigen::Index e)
{
    Eigen::Vector3d const p0 = point(m, m.connectivity(e, 0)), p1 = point(m, m.connectivity(e, 1)),
                          p2 = point(m, m.connectivity(e, 2)), p3 = point(m, m.connectivity(e, 3));
    return (p1 - p0).dot((p2 - p0).cross(p3 - p0));
}

}  // namespace

mesh tetrahedron_grid(int n)
{
    mesh m;
    m.coordinates.resize((n + 1) * (n + 1) * (n + 1), 3);
    auto id = [n](int i, int j, int k) { return (k * (n + 1) + j) * (n + 1) + i; };
    for (int k = 0; k <= n; ++k)
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) m.coordinates.row(id(i, j, k)) << double(i) / n, double(j) / n, double(k) / n;
    // Six tetrahedra per cube, one per order of stepping along x, y, z from
    // the low corner to the high corner.
    std::array<std::array<int, 3>, 6> const orders{{{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}}};
    m.connectivity.resize(6 * n * n * n, 4);
    int e = 0;
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                for (auto const& order : orders) {
                    // Each walk steps once along every axis, so all six tetrahedra share the
                    // cube's main diagonal, and neighbouring cubes cut their common face along the
                    // same line.
                    std::array<int, 3> c{i, j, k};
                    m.connectivity(e, 0) = id(c[0], c[1], c[2]);
                    for (int step = 0; step < 3; ++step) {
                        ++c[static_cast<std::size_t>(order[static_cast<std::size_t>(step)])];
                        m.connectivity(e, step + 1) = id(c[0], c[1], c[2]);
                    }
                    // Exchanging two nodes flips the sign. For n = 1 the order {1, 0, 2} visits 0,
                    // 2, 3, 7, which gives -1, so the element becomes 0, 2, 7, 3.
                    if (orientation(m, e) < 0) std::swap(m.connectivity(e, 2), m.connectivity(e, 3));
                    ++e;
                }
    return m;
}

mesh reversed_orientation(mesh m)
{
    // For linear elements only: in a quadratic row the last two positions hold edge nodes, not
    // vertices.
    Eigen::Index const last = m.connectivity.cols() - 1;
    for (Eigen::Index e = 0; e < m.connectivity.rows(); ++e)
        std::swap(m.connectivity(e, last - 1), m.connectivity(e, last));
    return m;
}

mesh quadratic_mesh(mesh const& linear)
{
    int const dim = linear.dim();
    int const edges = dim == 2 ? 3 : 6;
    int const pairs[6][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
    std::map<std::pair<int, int>, int> midpoint;
    std::vector<Eigen::RowVectorXd> added;
    mesh m;
    m.connectivity.resize(linear.connectivity.rows(), dim + 1 + edges);
    for (Eigen::Index e = 0; e < linear.connectivity.rows(); ++e) {
        m.connectivity.row(e).head(dim + 1) = linear.connectivity.row(e);
        for (int k = 0; k < edges; ++k) {
            auto const a = static_cast<int>(linear.connectivity(e, pairs[k][0]));
            auto const b = static_cast<int>(linear.connectivity(e, pairs[k][1]));
            // Sorting the ends lets two elements that run along an edge in opposite directions
            // find the same midpoint. minmax returns references to a and b, which outlive key; the
            // map stores copies.
            auto const key = std::minmax(a, b);
            auto found = midpoint.find(key);
            if (found == midpoint.end()) {
                // With 4 vertices the first midpoint gets id 4 and the next 5, matching the rows
                // where the added points are placed below.
                found = midpoint.emplace(key, static_cast<int>(linear.coordinates.rows() + added.size())).first;
                added.push_back(0.5 * (linear.coordinates.row(a) + linear.coordinates.row(b)));
            }
            m.connectivity(e, dim + 1 + k) = found->second;
        }
    }
    m.coordinates.resize(linear.coordinates.rows() + static_cast<Eigen::Index>(added.size()), dim);
    m.coordinates.topRows(linear.coordinates.rows()) = linear.coordinates;
    for (std::size_t i = 0; i < added.size(); ++i)
        m.coordinates.row(linear.coordinates.rows() + static_cast<Eigen::Index>(i)) = added[i];
    return m;
}

std::vector<std::vector<int>> boundary_facets(mesh const& m)
{
    auto const p = static_cast<int>(m.connectivity.cols());
    std::map<std::vector<int>, std::pair<int, std::vector<int>>> seen;  // sorted ids -> (count, ids)
    for (Eigen::Index e = 0; e < m.connectivity.rows(); ++e)
        for (int skip = 0; skip < p; ++skip) {
            // Leaving out one node gives the facet opposite it, which holds for linear elements
            // only. Triangle 0 1 2 yields 1-2, 0-2 and 0-1, so the order of nodes carries no
            // consistent direction.
            std::vector<int> facet;
            for (int k = 0; k < p; ++k)
                if (k != skip) facet.push_back(static_cast<int>(m.connectivity(e, k)));
            std::vector<int> key = facet;
            std::sort(key.begin(), key.end());
            // A new slot starts with count 0. Two neighbours reach the same slot through the
            // sorted key, so a count of 1 marks the boundary.
            auto& slot = seen[key];
            ++slot.first;
            slot.second = facet;
        }
    std::vector<std::vector<int>> facets;
    for (auto const& [key, slot] : seen)
        if (slot.first == 1) facets.push_back(slot.second);
    return facets;
}

std::unique_ptr<general_element_class> computed_element(Eigen::MatrixXd const& coordinates,
                                                        Eigen::VectorXd const& connectivity, double diff, double source,
                                                        int id)
{
    std::unique_ptr<general_element_class> element;
    for (element_kind const& kind : element_kinds())
        if (kind.dim == coordinates.cols() && kind.nodes_per_element == coordinates.rows()) element = kind.make();
    if (!element) element = element_kind_of_dimension(static_cast<int>(coordinates.cols())).make();
    element->set_id(id);
    element->set_diff(diff);
    element->set_source(source);
    element->set_local_conectivity(connectivity);
    element->set_local_coordinates(coordinates);
    element->compute_local_K_and_f();
    return element;
}

element_list computed_elements(mesh const& m, double diff, double source)
{
    element_list list;
    for (Eigen::Index e = 0; e < m.connectivity.rows(); ++e) {
        Eigen::VectorXd const conn = m.connectivity.row(e).transpose();
        Eigen::MatrixXd coordinates(conn.size(), m.coordinates.cols());
        for (Eigen::Index k = 0; k < conn.size(); ++k)
            coordinates.row(k) = m.coordinates.row(static_cast<Eigen::Index>(conn(k)));
        list.owned.push_back(computed_element(coordinates, conn, diff, source, static_cast<int>(e)));
        // The element lives on the heap, so this pointer stays valid when owned grows or the list
        // is returned.
        list.pointers.push_back(list.owned.back().get());
    }
    return list;
}

input_tables square_tables()
{
    input_tables t;
    // The rows are element type, node count, element count, two Dirichlet counts that add up, line
    // records and surface records. A test that changes the number of rows in a table must change
    // the matching count.
    t.general = rows({{5}, {4}, {2}, {1}, {1}, {1}, {0}});
    t.coordinates = rows({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    t.connectivity = rows({{0, 1, 2}, {0, 2, 3}});
    t.dirichlet_bc = rows({{0, 0}, {3, 0}});
    t.material = rows({{1}, {1}});
    t.source = rows({{0}, {0}});
    t.line_neumann_bc = rows({{1, 2, 1.5}});
    // A table without records still has one row of 0; the 0 in general is what says that it holds
    // none.
    t.surf_neumann_bc = rows({{0}});
    return t;
}
