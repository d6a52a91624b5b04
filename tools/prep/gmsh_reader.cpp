// Gmsh model or mesh -> MeshData.
//
// Gmsh reports most failures by logging an error, and by default the API
// then throws from wherever it is, including from inside its OpenMP loops,
// where a throw ends the process. So errors are kept from throwing
// (General.AbortOnError = 1 stops the meshing stage instead), Gmsh prints
// nothing itself (General.Terminal = 0), and its log is checked after each
// step: the first error becomes the PrepError.
#include "gmsh_reader.h"

#include <gmsh.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <new>
#include <sstream>
#include <unordered_map>
#include <utility>

#include "geo_commands.h"
#include "prep_error.h"
#include "regular_file.h"
#include "size_guard.h"

namespace prep {

namespace {

// Gmsh element type numbers of the linear simplices.
constexpr int kLine2 = 1;
constexpr int kTriangle3 = 2;
constexpr int kTetrahedron4 = 4;

// Gmsh's 3D algorithms that optimise their own tetrahedra (initial mesh
// only, HXT): Gmsh skips its optimiser after them.
constexpr int kAlgorithm3DInitialOnly = 3;
constexpr int kAlgorithm3DHxt = 10;

int linear_simplex_type(int dim) { return dim == 1 ? kLine2 : dim == 2 ? kTriangle3 : kTetrahedron4; }

std::string element_name(int type)
{
    std::string name;
    int dim = 0, order = 0, nodes = 0, primary = 0;
    std::vector<double> local;
    gmsh::model::mesh::getElementProperties(type, name, dim, order, nodes, local, primary);
    return name;
}

// Options a model file may have changed, set again before each stage.
void set_session_options()
{
    gmsh::option::setNumber("General.Terminal", 0);
    gmsh::option::setNumber("General.Verbosity", 2);  // errors and warnings only
    gmsh::option::setNumber("General.AbortOnError", 1);
    // One thread: Gmsh's parallel loops cannot hand an exception back.
    gmsh::option::setNumber("General.NumThreads", 1);
    for (const char* d : {"1D", "2D", "3D"}) gmsh::option::setNumber(std::string("Mesh.MaxNumThreads") + d, 1);
}

// The library is global state: one session per read, always finalized.
class GmshSession {
public:
    explicit GmshSession(std::string path) : path_(std::move(path))
    {
        gmsh::initialize(0, nullptr, false);
        set_session_options();
        gmsh::logger::start();
    }
    ~GmshSession()
    {
        gmsh::logger::stop();
        gmsh::finalize();
    }
    GmshSession(const GmshSession&) = delete;
    GmshSession& operator=(const GmshSession&) = delete;

    // Throws the first error logged since the last check; keeps warnings.
    void check(const std::string& step)
    {
        std::vector<std::string> log;
        gmsh::logger::get(log);
        std::optional<std::string> error;
        for (std::size_t k = seen_; k < log.size(); ++k) {
            const std::string& line = log[k];
            if (line.rfind("Error: ", 0) == 0) {
                if (!error) error = line.substr(7);
            } else if (line.rfind("Warning: ", 0) == 0) {
                warnings.push_back(line.substr(9));
            }
        }
        seen_ = log.size();
        if (error) throw PrepError(path_ + ": gmsh failed " + step + ": " + *error);
    }

    std::vector<std::string> warnings;

private:
    const std::string path_;
    std::size_t seen_ = 0;
};

std::string lower_extension(const std::string& path)
{
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

// Highest dimension that holds elements (a .msh file carries no model).
int meshed_dimension()
{
    for (int d = 3; d >= 0; --d) {
        std::vector<int> types;
        gmsh::model::mesh::getElementTypes(types, d);
        if (!types.empty()) return d;
    }
    return -1;
}

std::string physical_groups_text()
{
    gmsh::vectorpair physical;
    gmsh::model::getPhysicalGroups(physical);
    if (physical.empty()) return "it has no physical groups";
    std::string s = "its physical groups are";
    const char* separator = " ";
    for (const auto& [d, tag] : physical) {
        std::string name;
        gmsh::model::getPhysicalName(d, tag, name);
        s += separator + ("'" + (name.empty() ? std::to_string(tag) : name) + "' (dim " + std::to_string(d) + ")");
        separator = ", ";
    }
    return s;
}

// A .msh saved from a model whose domain has no physical group holds only
// the boundary groups' elements: say so rather than "no surface".
std::string missing_domain(const std::string& path, int meshed_dim)
{
    gmsh::vectorpair entities;
    gmsh::model::getEntities(entities);
    int model_dim = meshed_dim;
    for (const auto& e : entities) model_dim = std::max(model_dim, e.first);
    return path + " holds no " + (model_dim == 3 ? "tetrahedra" : "triangles or tetrahedra") + "; " +
           physical_groups_text() +
           ". Gmsh saves only the elements of physical groups unless Mesh.SaveAll is set: give the "
           "domain a physical surface (2D) or volume (3D), or save with Mesh.SaveAll = 1";
}

// The largest element size bounds the element count from below, whether it
// comes from --size or from the model's own Mesh.MeshSizeMax.
void refuse_oversized(std::optional<double> size, int dim)
{
    std::string what = "--size";
    double h = size.value_or(0);
    if (!size) {
        double max = 0, factor = 1;
        gmsh::option::getNumber("Mesh.MeshSizeMax", max);
        gmsh::option::getNumber("Mesh.MeshSizeFactor", factor);
        h = max * factor;
        what = "the model's Mesh.MeshSizeMax (times Mesh.MeshSizeFactor)";
        if (!(h > 0) || h >= 1e22) return;  // Gmsh's default: no bound set
    }
    double x0, y0, z0, x1, y1, z1;
    gmsh::model::getBoundingBox(-1, -1, x0, y0, z0, x1, y1, z1);
    if (!(x1 >= x0 && y1 >= y0 && z1 >= z0)) return;  // no geometry: nothing to estimate
    if (auto reason = size_refusal({x1 - x0, y1 - y0, z1 - z0}, dim, h, physical_memory_bytes(), what))
        throw PrepError(*reason);
}

// The model's own meshing, stage by stage so that progress can name them,
// with Gmsh's 3D optimisation (what generate(3) runs after meshing) apart.
void generate(int dim, GmshSession& session, Progress& progress)
{
    for (int d = 1; d <= dim; ++d) {
        double optimize = 0, netgen = 0, algorithm = 0;
        if (d == 3) {
            gmsh::option::getNumber("Mesh.Optimize", optimize);
            gmsh::option::getNumber("Mesh.OptimizeNetgen", netgen);
            gmsh::option::getNumber("Mesh.Algorithm3D", algorithm);
            gmsh::option::setNumber("Mesh.Optimize", 0);
            gmsh::option::setNumber("Mesh.OptimizeNetgen", 0);
        }
        progress.stage("meshing " + std::to_string(d) + "D");
        gmsh::model::mesh::generate(d);
        session.check("meshing " + std::to_string(d) + "D");
        if (d == 3) {
            gmsh::option::setNumber("Mesh.Optimize", optimize);
            gmsh::option::setNumber("Mesh.OptimizeNetgen", netgen);
            const int a = static_cast<int>(algorithm);
            if (a == kAlgorithm3DInitialOnly || a == kAlgorithm3DHxt) continue;
            progress.stage("optimising the 3D mesh");
            for (int i = 0; i < std::max(optimize, netgen); ++i) {
                if (optimize > i) gmsh::model::mesh::optimize("");
                if (netgen > i) gmsh::model::mesh::optimize("Netgen");
            }
            session.check("optimising the 3D mesh");
        }
    }
}

// Cells of the model's dimension with their Gmsh element tags.
struct Loaded {
    MeshData mesh;
    std::vector<std::size_t> cell_tags;
};

Loaded load_current_model(int dim)
{
    Loaded out;
    MeshData& mesh = out.mesh;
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

    // Elements of one entity and dimension as node index lists (and their
    // tags); anything but the linear simplex of that dimension is refused.
    auto simplices = [&](int d, int tag, std::vector<std::size_t>* tags) {
        std::vector<int> types;
        std::vector<std::vector<std::size_t>> elem_tags, elem_nodes;
        gmsh::model::mesh::getElements(types, elem_tags, elem_nodes, d, tag);
        std::vector<std::vector<std::size_t>> cells;
        for (std::size_t k = 0; k < types.size(); ++k) {
            if (types[k] != linear_simplex_type(d))
                throw PrepError("unsupported element type '" + element_name(types[k]) +
                                "': only linear triangles (2D) and tetrahedra (3D) with linear boundary "
                                "elements can be used");
            const std::size_t per = static_cast<std::size_t>(d) + 1;
            for (std::size_t e = 0; e + per <= elem_nodes[k].size(); e += per) {
                std::vector<std::size_t> cell;
                for (std::size_t j = 0; j < per; ++j) cell.push_back(node_index(elem_nodes[k][e + j]));
                cells.push_back(std::move(cell));
                if (tags) tags->push_back(elem_tags[k][e / per]);
            }
        }
        return cells;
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
                for (auto& f : simplices(d, e, nullptr)) g.facets.push_back(std::move(f));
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
        for (auto& cell : simplices(d, tag, &out.cell_tags)) {
            mesh.cells.push_back(std::move(cell));
            mesh.cell_groups.push_back(groups);
        }
    }
    return out;
}

// SICN of every cell through Gmsh's AnalyseMeshQuality plugin (this Gmsh
// has no direct call for it). Empty when the plugin fails: the quality is
// a report, not a reason to refuse the mesh.
std::vector<double> cell_quality(int dim, const std::vector<std::size_t>& cell_tags)
{
    const std::string plugin = "AnalyseMeshQuality";
    gmsh::plugin::setNumber(plugin, "JacobianDeterminant", 0);
    gmsh::plugin::setNumber(plugin, "IGEMeasure", 0);
    gmsh::plugin::setNumber(plugin, "ICNMeasure", 1);
    gmsh::plugin::setNumber(plugin, "HidingThreshold", 99);
    gmsh::plugin::setNumber(plugin, "CreateView", 1);
    gmsh::plugin::setNumber(plugin, "Recompute", 1);
    gmsh::plugin::setNumber(plugin, "DimensionOfElements", dim);
    std::vector<int> before, after;
    gmsh::view::getTags(before);
    gmsh::plugin::run(plugin);
    gmsh::view::getTags(after);

    std::unordered_map<std::size_t, std::size_t> row;
    row.reserve(cell_tags.size());
    for (std::size_t r = 0; r < cell_tags.size(); ++r) row.emplace(cell_tags[r], r);
    for (int view : after) {
        if (std::find(before.begin(), before.end(), view) != before.end()) continue;
        std::string name;
        gmsh::option::getString("View[" + std::to_string(gmsh::view::getIndex(view)) + "].Name", name);
        if (name.rfind("ICN", 0) != 0) continue;
        std::string type;
        std::vector<std::size_t> tags;
        std::vector<std::vector<double>> data;
        double time = 0;
        int components = 0;
        gmsh::view::getModelData(view, 0, type, tags, data, time, components);
        std::vector<double> quality(cell_tags.size());
        std::vector<bool> filled(cell_tags.size(), false);
        for (std::size_t k = 0; k < tags.size(); ++k) {
            auto it = row.find(tags[k]);
            if (it == row.end() || data[k].empty()) continue;
            quality[it->second] = data[k][0];
            filled[it->second] = true;
        }
        if (std::find(filled.begin(), filled.end(), false) != filled.end()) return {};
        return quality;
    }
    return {};
}

}  // namespace

ModelRead read_model(const std::string& path, const ReadSettings& settings, Progress& progress)
{
    const std::string ext = lower_extension(path);
    if (ext != ".geo" && ext != ".msh") throw PrepError("MODEL must be a .geo model or a .msh mesh: " + path);
    if (auto problem = regular_file_problem(path)) throw PrepError(*problem);
    if (ext == ".geo")
        if (auto found = find_unsafe_geo_command(path, settings.allow_geo_commands))
            throw PrepError(*found + "; poisson-prep runs such models only with --allow-geo-commands");

    GmshSession session(path);
    try {
        progress.stage("reading " + path);
        gmsh::open(path);
        session.check("reading it");
        set_session_options();
        int dim = 0;
        if (ext == ".geo") {
            dim = gmsh::model::getDimension();
            if (dim != 2 && dim != 3)
                throw PrepError("the model has no surface or volume, so there is nothing to solve on: " + path);
            refuse_oversized(settings.size, dim);
            // Set after reading the model, so that they win over its own options.
            if (settings.size) {
                gmsh::option::setNumber("Mesh.MeshSizeFromPoints", 0);
                gmsh::option::setNumber("Mesh.MeshSizeFromCurvature", 0);
                gmsh::option::setNumber("Mesh.MeshSizeExtendFromBoundary", 0);
                gmsh::option::setNumber("Mesh.MeshSizeMin", *settings.size);
                gmsh::option::setNumber("Mesh.MeshSizeMax", *settings.size);
            }
            gmsh::option::setNumber("Mesh.ElementOrder", 1);
            generate(dim, session, progress);
        } else {
            dim = meshed_dimension();
            gmsh::vectorpair volumes;
            gmsh::model::getEntities(volumes, 3);
            if ((dim != 2 && dim != 3) || (dim == 2 && !volumes.empty())) throw PrepError(missing_domain(path, dim));
        }

        progress.stage("collecting the mesh");
        Loaded loaded = load_current_model(dim);
        session.check("handing over the mesh");
        progress.stage("measuring element quality");
        ModelRead out;
        try {
            out.quality = cell_quality(dim, loaded.cell_tags);
            session.check("measuring element quality");
        } catch (const PrepError&) {
            out.quality.clear();
        } catch (const std::string&) {
            out.quality.clear();
        }
        out.mesh = std::move(loaded.mesh);
        out.warnings = std::move(session.warnings);
        return out;
    } catch (const std::string& gmsh_message) {  // what the Gmsh API throws
        throw PrepError(path + ": gmsh failed: " + gmsh_message);
    } catch (int code) {  // Gmsh's "not initialized" and similar
        throw PrepError(path + ": gmsh failed (code " + std::to_string(code) + ")");
    } catch (const PrepError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;  // main names it
    } catch (const std::exception& e) {
        throw PrepError(path + ": gmsh failed: " + e.what());
    } catch (...) {
        throw PrepError(path + ": gmsh failed with an exception of unknown type");
    }
}

}  // namespace prep
