// Gmsh model or mesh -> MeshData.
#include "gmsh_reader.h"

#include <gmsh.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <unordered_map>

#include "prep_error.h"

namespace prep {

namespace {

// Gmsh element type numbers of the linear simplices.
constexpr int kLine2 = 1;
constexpr int kTriangle3 = 2;
constexpr int kTetrahedron4 = 4;

int linear_simplex_type(int dim) {
  return dim == 1 ? kLine2 : dim == 2 ? kTriangle3 : kTetrahedron4;
}

std::string element_name(int type) {
  std::string name;
  int dim = 0, order = 0, nodes = 0, primary = 0;
  std::vector<double> local;
  gmsh::model::mesh::getElementProperties(type, name, dim, order, nodes, local, primary);
  return name;
}

// The library is global state: one session per read, always finalized.
struct GmshSession {
  GmshSession() {
    gmsh::initialize(0, nullptr, false);
    gmsh::option::setNumber("General.Verbosity", 2);  // errors and warnings only
  }
  ~GmshSession() { gmsh::finalize(); }
  GmshSession(const GmshSession&) = delete;
  GmshSession& operator=(const GmshSession&) = delete;
};

std::string lower_extension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

// Highest dimension that holds elements (a .msh file carries no model).
int meshed_dimension() {
  for (int d = 3; d >= 0; --d) {
    std::vector<int> types;
    gmsh::model::mesh::getElementTypes(types, d);
    if (!types.empty()) return d;
  }
  return -1;
}

MeshData load_current_model(int dim) {
  MeshData mesh;
  mesh.dim = dim;

  std::vector<std::size_t> node_tags;
  std::vector<double> coord, param;
  gmsh::model::mesh::getNodes(node_tags, coord, param, -1, -1, false, false);
  std::unordered_map<std::size_t, std::size_t> index;
  index.reserve(node_tags.size());
  for (std::size_t i = 0; i < node_tags.size(); ++i) {
    index.emplace(node_tags[i], mesh.points.size());
    mesh.points.push_back({coord[3 * i], coord[3 * i + 1], coord[3 * i + 2]});
  }
  auto node_index = [&](std::size_t tag) {
    auto it = index.find(tag);
    if (it == index.end()) throw PrepError("the mesh refers to a node that does not exist");
    return it->second;
  };

  // Elements of one entity and dimension as node index lists; anything but
  // the linear simplex of that dimension is refused.
  auto simplices = [&](int d, int tag) {
    std::vector<int> types;
    std::vector<std::vector<std::size_t>> elem_tags, elem_nodes;
    gmsh::model::mesh::getElements(types, elem_tags, elem_nodes, d, tag);
    std::vector<std::vector<std::size_t>> out;
    for (std::size_t k = 0; k < types.size(); ++k) {
      if (types[k] != linear_simplex_type(d))
        throw PrepError("unsupported element type '" + element_name(types[k]) +
                        "': only linear triangles (2D) and tetrahedra (3D) with linear boundary "
                        "elements can be used");
      const std::size_t per = static_cast<std::size_t>(d) + 1;
      for (std::size_t e = 0; e + per <= elem_nodes[k].size(); e += per) {
        std::vector<std::size_t> cell;
        for (std::size_t j = 0; j < per; ++j) cell.push_back(node_index(elem_nodes[k][e + j]));
        out.push_back(std::move(cell));
      }
    }
    return out;
  };

  gmsh::vectorpair physical;
  gmsh::model::getPhysicalGroups(physical);
  std::map<std::pair<int, int>, std::size_t> group_index;
  for (const auto& [d, tag] : physical) {
    Group g;
    g.dim = d;
    gmsh::model::getPhysicalName(d, tag, g.name);
    if (g.name.empty()) g.name = std::to_string(tag);  // unnamed groups go by number
    std::vector<double> group_coord;
    gmsh::model::mesh::getNodesForPhysicalGroup(d, tag, g.nodes, group_coord);
    for (std::size_t& n : g.nodes) n = node_index(n);
    if (d == dim - 1) {
      std::vector<int> entities;
      gmsh::model::getEntitiesForPhysicalGroup(d, tag, entities);
      for (int e : entities)
        for (auto& f : simplices(d, e)) g.facets.push_back(std::move(f));
    }
    group_index[{d, tag}] = mesh.groups.size();
    mesh.groups.push_back(std::move(g));
  }

  gmsh::vectorpair entities;
  gmsh::model::getEntities(entities, dim);
  for (const auto& [d, tag] : entities) {
    std::vector<int> phys;
    gmsh::model::getPhysicalGroupsForEntity(d, tag, phys);
    std::vector<std::size_t> groups;
    for (int p : phys) groups.push_back(group_index.at({d, p}));
    for (auto& cell : simplices(d, tag)) {
      mesh.cells.push_back(std::move(cell));
      mesh.cell_groups.push_back(groups);
    }
  }
  return mesh;
}

}  // namespace

MeshData read_model(const std::string& path, std::optional<double> size) {
  const std::string ext = lower_extension(path);
  if (ext != ".geo" && ext != ".msh")
    throw PrepError("MODEL must be a .geo model or a .msh mesh: " + path);
  if (!std::filesystem::is_regular_file(path)) throw PrepError("no such file: " + path);

  GmshSession session;
  try {
    gmsh::open(path);
    int dim = 0;
    if (ext == ".geo") {
      dim = gmsh::model::getDimension();
      if (dim == 2 || dim == 3) {
        // Set after reading the model, so that they win over its own options.
        if (size) {
          gmsh::option::setNumber("Mesh.MeshSizeFromPoints", 0);
          gmsh::option::setNumber("Mesh.MeshSizeFromCurvature", 0);
          gmsh::option::setNumber("Mesh.MeshSizeExtendFromBoundary", 0);
          gmsh::option::setNumber("Mesh.MeshSizeMin", *size);
          gmsh::option::setNumber("Mesh.MeshSizeMax", *size);
        }
        gmsh::option::setNumber("Mesh.ElementOrder", 1);
        gmsh::model::mesh::generate(dim);
      }
    } else {
      dim = meshed_dimension();
    }
    if (dim != 2 && dim != 3)
      throw PrepError("the model has no surface or volume, so there is nothing to solve on: " + path);
    return load_current_model(dim);
  } catch (const std::string& gmsh_message) {  // the Gmsh API reports errors this way
    throw PrepError("gmsh: " + gmsh_message);
  }
}

}  // namespace prep
