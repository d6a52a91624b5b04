// Gmsh model or mesh -> MeshData.
//
// Gmsh reports most failures by logging an error, and by default the API
// then throws from wherever it is, including from inside its OpenMP loops,
// where a throw ends the process. So errors are kept from throwing
// (General.AbortOnError = 1 stops the meshing stage instead), Gmsh prints
// nothing itself (General.Terminal = 0), and its log is checked after each
// step: the first error becomes the PrepError. With errors kept from
// throwing, the 3D mesher may run on every core.
#include "gmsh_reader.h"

#include <gmsh.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <sstream>
#include <thread>
#include <utility>

#include "geo_commands.h"
#include "number_text.h"
#include "prep_error.h"
#include "regular_file.h"
#include "simplex_quality.h"
#include "size_guard.h"

namespace prep {

namespace {

// Above this many nodes the estimate is announced before meshing.
constexpr double kAnnouncedNodes = 1e5;

// Gmsh element type numbers of the linear and quadratic simplices.
constexpr int kLine2 = 1;
constexpr int kTriangle3 = 2;
constexpr int kTetrahedron4 = 4;
constexpr int kLine3 = 8;
constexpr int kTriangle6 = 9;
constexpr int kTetrahedron10 = 11;

// Gmsh's 3D algorithms that optimise their own tetrahedra (initial mesh
// only, HXT): Gmsh skips its optimiser after them.
constexpr int kAlgorithm3DInitialOnly = 3;
constexpr int kAlgorithm3DHxt = 10;

// An unused slot in the table from Gmsh node tags to rows.
constexpr std::size_t kNoNode = static_cast<std::size_t>(-1);

int simplex_type(int dim, int order)
{
    if (order == 2) return dim == 1 ? kLine3 : dim == 2 ? kTriangle6 : kTetrahedron10;
    return dim == 1 ? kLine2 : dim == 2 ? kTriangle3 : kTetrahedron4;
}

// Gmsh's order of an element type.
int order_of_type(int type)
{
    std::string name;
    int dim = 0, order = 0, nodes = 0, primary = 0;
    std::vector<double> local;
    gmsh::model::mesh::getElementProperties(type, name, dim, order, nodes, local, primary);
    return order;
}

// Anything but the simplex of dimension d and the mesh's order is refused,
// naming the type.
void require_simplex(int type, int d, int mesh_order)
{
    if (type == simplex_type(d, mesh_order)) return;
    std::string name;
    int dim = 0, order = 0, nodes = 0, primary = 0;
    std::vector<double> local;
    gmsh::model::mesh::getElementProperties(type, name, dim, order, nodes, local, primary);
    if (order >= 3)
        throw PrepError("the mesh holds elements of order " + std::to_string(order) + " ('" + name +
                        "'): poisson-prep writes elements of order 1 or 2; mesh with order 1 or 2");
    if (order != mesh_order && (type == simplex_type(d, order)))
        throw PrepError("the mesh mixes elements of order " + std::to_string(mesh_order) + " and " +
                        std::to_string(order) + " ('" + name + "'): mesh it with one order");
    throw PrepError("unsupported element type '" + name +
                    "': only triangles (2D) and tetrahedra (3D) of order 1 or 2, with boundary elements of the same "
                    "order, can be used");
}

// Options a model file may have changed, set again before each stage.
void set_session_options()
{
    gmsh::option::setNumber("General.Terminal", 0);
    gmsh::option::setNumber("General.Verbosity", 2);  // errors and warnings only
    gmsh::option::setNumber("General.AbortOnError", 1);
    // 1D and 2D on one thread: their parallel loops gain little on the
    // curves and surfaces of a model; the 3D mesher gets every core.
    gmsh::option::setNumber("General.NumThreads", 1);
    for (const char* d : {"1D", "2D"}) gmsh::option::setNumber(std::string("Mesh.MaxNumThreads") + d, 1);
    gmsh::option::setNumber("Mesh.MaxNumThreads3D", std::max(1u, std::thread::hardware_concurrency()));
}

// Gmsh's command line for the numbers to set before the model is read
// (its -setnumber defines a variable the model's Exists() then finds).
std::vector<std::string> set_number_arguments(const std::vector<NamedValue>& numbers)
{
    std::vector<std::string> args = {"poisson-prep"};
    for (const NamedValue& nv : numbers)
        for (const std::string& a : {std::string("-setnumber"), nv.name, number_text(nv.value)}) args.push_back(a);
    return args;
}

// The library is global state: one session per read, always finalized.
class GmshSession {
public:
    GmshSession(std::string path, const std::vector<NamedValue>& set_numbers) : path_(std::move(path))
    {
        std::vector<std::string> args = set_number_arguments(set_numbers);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        gmsh::initialize(static_cast<int>(argv.size()), argv.data(), false);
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

using Extent = std::array<double, 3>;

// A size as a message shows it: 6 significant digits, 0.0001 rather than 1e-04.
std::string size_text(double h)
{
    std::ostringstream s;
    s << h;
    return s.str();
}

double option_number(const char* name)
{
    double value = 0;
    gmsh::option::getNumber(name, value);
    return value;
}

// The box of `entities`, of the whole model when empty; nullopt without
// geometry.
std::optional<Extent> extent_of(const gmsh::vectorpair& entities)
{
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    auto widen = [&](int d, int t) {
        double b[6];
        gmsh::model::getBoundingBox(d, t, b[0], b[1], b[2], b[3], b[4], b[5]);
        for (int j = 0; j < 3; ++j) lo[j] = std::min(lo[j], b[j]), hi[j] = std::max(hi[j], b[j + 3]);
    };
    if (entities.empty()) widen(-1, -1);
    for (const auto& [d, t] : entities) widen(d, t);
    if (!(hi[0] >= lo[0] && hi[1] >= lo[1] && hi[2] >= lo[2])) return std::nullopt;
    return Extent{hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
}

// Mean edge length of a trial mesh of the curves, which follows the model's
// own sizes (its points', Mesh.MeshSizeMax, curvature, Mesh.MeshSizeFactor),
// with no edge below `floor` so that the trial itself stays small; nullopt
// when the model has no curves.
std::optional<double> trial_edge_length(double floor, GmshSession& session)
{
    const double min = option_number("Mesh.MeshSizeMin"), factor = option_number("Mesh.MeshSizeFactor");
    gmsh::option::setNumber("Mesh.MeshSizeMin", std::max(min, floor / factor));
    gmsh::model::mesh::generate(1);
    session.check("trying the model's sizes on its curves");
    std::vector<std::size_t> node_tags, elements, element_nodes;
    std::vector<double> coord, param;
    gmsh::model::mesh::getNodes(node_tags, coord, param, -1, -1, false, false);
    gmsh::model::mesh::getElementsByType(kLine2, elements, element_nodes);  // the trial is linear
    std::map<std::size_t, std::size_t> row;
    for (std::size_t i = 0; i < node_tags.size(); ++i) row[node_tags[i]] = i;
    double length = 0;
    for (std::size_t k = 0; k + 1 < element_nodes.size(); k += 2) {
        const double* a = &coord[3 * row[element_nodes[k]]];
        const double* b = &coord[3 * row[element_nodes[k + 1]]];
        length +=
            std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
    }
    gmsh::model::mesh::clear();
    gmsh::option::setNumber("Mesh.MeshSizeMin", min);
    if (elements.empty()) return std::nullopt;
    return length / static_cast<double>(elements.size());
}

// The element size of the bulk of the model, Mesh.MeshSizeFactor included,
// after refusing one that memory cannot hold at the mesh's order: --size,
// or else what the model's own sizes give on its curves. nullopt when it
// cannot be told.
std::optional<double> bulk_size(const ReadSettings& settings, int dim, int order, const Extent& extent,
                                GmshSession& session)
{
    const double memory = physical_memory_bytes();
    const double factor = option_number("Mesh.MeshSizeFactor");
    const std::string times = factor == 1 ? "" : " times Mesh.MeshSizeFactor " + size_text(factor);
    // --split multiplies the elements of the mesh at that size.
    const double splits = split_elements(dim, settings.split);
    const std::string split = settings.split ? " with --split " + std::to_string(settings.split) : "";
    auto refuse = [&](double h, const std::string& what) {
        if (auto reason = count_refusal(estimated_elements(extent, dim, h) * splits, memory, what + split, dim, order))
            throw PrepError(*reason);
    };
    if (settings.size) {
        refuse(*settings.size * factor, "--size " + size_text(*settings.size) + times);
        return *settings.size * factor;
    }
    const double max = option_number("Mesh.MeshSizeMax");
    if (max > 0 && max < 1e22) refuse(max * factor, "the model's Mesh.MeshSizeMax " + size_text(max) + times);
    if (memory <= 0) return std::nullopt;
    // Half the size that fills the memory: a trial held at that floor gives
    // an estimate well above what fits.
    const std::optional<double> mean = trial_edge_length(smallest_size(extent, dim, memory, order) / 2, session);
    if (!mean) return std::nullopt;
    std::ostringstream what;
    what.precision(3);
    what << "the model's own sizes (those of its points, Mesh.MeshSizeMax, Mesh.MeshSizeFactor: edges of about "
         << *mean << " on its curves)";
    refuse(*mean, what.str());
    return mean;
}

// A --setnumber of a dotted name sets a Gmsh option: one Gmsh does not
// know would be dropped without a word, so it is refused.
void refuse_unknown_options(const std::vector<NamedValue>& numbers, GmshSession& session)
{
    for (const NamedValue& nv : numbers) {
        if (nv.name.find('.') == std::string::npos) continue;
        double value = 0;
        bool known = true;
        try {
            gmsh::option::getNumber(nv.name, value);
            session.check("reading option " + nv.name);
        } catch (...) {
            known = false;
        }
        if (!known)
            throw PrepError("--setnumber " + nv.name +
                            ": Gmsh has no number option of that name (names are as in "
                            "Gmsh's options, e.g. Mesh.MeshSizeFactor)");
    }
}

// Gmsh meshes with its default algorithm when asked for one it does not
// have, without a word: refused, whether the model or --setnumber asked.
void refuse_unknown_algorithms()
{
    const std::pair<const char*, std::vector<int>> choices[] = {
        {"Mesh.Algorithm", {1, 2, 3, 5, 6, 7, 8, 9, 11}},
        {"Mesh.Algorithm3D", {1, 3, 4, 7, 9, 10}},
    };
    for (const auto& [name, known] : choices) {
        double value = 0;
        gmsh::option::getNumber(name, value);
        if (std::find(known.begin(), known.end(), value) != known.end()) continue;
        std::string list;
        for (int k : known) list += (list.empty() ? "" : ", ") + std::to_string(k);
        throw PrepError(std::string(name) + " = " + number_text(value) + " is not one of Gmsh's algorithms (" + list +
                        ")");
    }
}

// Whether `word` occurs in `text` as a whole identifier.
bool mentions(const std::string& text, const std::string& word)
{
    auto identifier = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        if ((at == 0 || !identifier(text[at - 1])) &&
            (at + word.size() == text.size() || !identifier(text[at + word.size()])))
            return true;
    return false;
}

// One line for each setting that changes nothing.
std::vector<std::string> idle_settings(const std::string& path, const ReadSettings& settings)
{
    std::vector<std::string> notes;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    for (const NamedValue& nv : settings.set_numbers)
        if (nv.name.find('.') == std::string::npos && !mentions(text.str(), nv.name))
            notes.push_back("--setnumber " + nv.name + ": " + path + " never uses " + nv.name +
                            ", so the value changes nothing");
    if (settings.size)
        for (const NamedValue& nv : settings.size_in)
            if (nv.value > *settings.size)
                notes.push_back("--size-in " + nv.name + "=" + number_text(nv.value) + " is coarser than --size " +
                                number_text(*settings.size) + ", which stays the largest size there");
    return notes;
}

// The model's own meshing, stage by stage so that progress can name them.
// Gmsh's 3D optimisation (what generate(3) runs after its Delaunay and
// frontal meshers) is a stage of its own; HXT optimises its tetrahedra
// inside its meshing step, steered by Mesh.Optimize, so that step runs with
// the model's settings whole.
void generate(int dim, GmshSession& session, Progress& progress)
{
    for (int d = 1; d <= dim; ++d) {
        double optimize = 0, netgen = 0, algorithm = 0;
        gmsh::option::getNumber("Mesh.Algorithm3D", algorithm);
        const int a = static_cast<int>(algorithm);
        const bool own_optimiser = a == kAlgorithm3DInitialOnly || a == kAlgorithm3DHxt;
        const bool separate = d == 3 && !own_optimiser;
        if (separate) {
            gmsh::option::getNumber("Mesh.Optimize", optimize);
            gmsh::option::getNumber("Mesh.OptimizeNetgen", netgen);
            gmsh::option::setNumber("Mesh.Optimize", 0);
            gmsh::option::setNumber("Mesh.OptimizeNetgen", 0);
        }
        std::string name = "meshing " + std::to_string(d) + "D";
        if (d == 3 && a == kAlgorithm3DHxt) {
            double threads = 1;
            gmsh::option::getNumber("Mesh.MaxNumThreads3D", threads);
            name += " (HXT, " + number_text(threads) + (threads == 1 ? " thread)" : " threads)");
        }
        progress.stage(name);
        gmsh::model::mesh::generate(d);
        session.check(name);
        if (separate) {
            gmsh::option::setNumber("Mesh.Optimize", optimize);
            gmsh::option::setNumber("Mesh.OptimizeNetgen", netgen);
            progress.stage("optimising the 3D mesh");
            for (int i = 0; i < std::max(optimize, netgen); ++i) {
                if (optimize > i) gmsh::model::mesh::optimize("");
                if (netgen > i) gmsh::model::mesh::optimize("Netgen");
            }
            session.check("optimising the 3D mesh");
        }
    }
}

// Every entity of dimension d in `entities`, with its boundary down to points:
// a size asked for inside a volume holds on its faces, edges and corners too.
gmsh::vectorpair closure(const gmsh::vectorpair& entities)
{
    gmsh::vectorpair all = entities, level = entities;
    while (!level.empty() && level.front().first > 0) {
        gmsh::vectorpair below;
        gmsh::model::getBoundary(level, below, false, false, false);
        for (auto& e : below) e.second = std::abs(e.second);
        std::sort(below.begin(), below.end());
        below.erase(std::unique(below.begin(), below.end()), below.end());
        all.insert(all.end(), below.begin(), below.end());
        level = below;
    }
    return all;
}

// The entities of the physical groups called `name`.
gmsh::vectorpair group_entities(const std::string& name)
{
    gmsh::vectorpair physical, entities;
    gmsh::model::getPhysicalGroups(physical);
    for (const auto& [d, tag] : physical) {
        std::string group;
        gmsh::model::getPhysicalName(d, tag, group);
        if ((group.empty() ? std::to_string(tag) : group) != name) continue;
        std::vector<int> tags;
        gmsh::model::getEntitiesForPhysicalGroup(d, tag, tags);
        for (int t : tags) entities.emplace_back(d, t);
    }
    return entities;
}

// The tags of `entities` and of their boundaries down to points, by
// dimension, sorted and unique.
std::map<int, std::vector<double>> closure_by_dimension(const gmsh::vectorpair& entities)
{
    // getBoundary wants one dimension at a time.
    std::map<int, std::vector<double>> lists;
    for (int d = 3; d >= 0; --d) {
        gmsh::vectorpair of_dim;
        for (const auto& e : entities)
            if (e.first == d) of_dim.push_back(e);
        if (of_dim.empty()) continue;
        for (const auto& [dd, t] : closure(of_dim)) lists[dd].push_back(t);
    }
    for (auto& [d, tags] : lists) {
        std::sort(tags.begin(), tags.end());
        tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
    }
    return lists;
}

// Hands a field the entities of `lists` below dimension `below`.
void set_entity_lists(int field, const std::map<int, std::vector<double>>& lists, int below)
{
    const char* list_name[] = {"PointsList", "CurvesList", "SurfacesList", "VolumesList"};
    for (const auto& [d, tags] : lists)
        if (d < below) gmsh::model::mesh::field::setNumbers(field, list_name[d], tags);
}

// A field of the constant size nv.value restricted to `entities` and their
// boundaries; its tag.
int restricted_size(const NamedValue& nv, const gmsh::vectorpair& entities)
{
    const int constant = gmsh::model::mesh::field::add("MathEval");
    gmsh::model::mesh::field::setString(constant, "F", number_text(nv.value));
    const int restrict = gmsh::model::mesh::field::add("Restrict");
    gmsh::model::mesh::field::setNumber(restrict, "InField", constant);
    set_entity_lists(restrict, closure_by_dimension(entities), 4);
    return restrict;
}

// The entities of the --size-in groups, refusing a name no group has.
std::vector<gmsh::vectorpair> size_in_entities(const std::vector<NamedValue>& sizes, const std::string& path)
{
    std::vector<gmsh::vectorpair> all;
    for (const NamedValue& nv : sizes) {
        all.push_back(group_entities(nv.name));
        if (all.back().empty())
            throw PrepError("--size-in " + nv.name + ": " + path + " has no physical group of that name; " +
                            physical_groups_text());
    }
    return all;
}

// A size growing from nv.value on the group's boundary to `bulk` at
// distance `band` (sizes before Mesh.MeshSizeFactor); its tag.
int graded_size(const NamedValue& nv, const gmsh::vectorpair& entities, double bulk, double band, int dim)
{
    // The distance to the group's entities below the model's dimension.
    const int distance = gmsh::model::mesh::field::add("Distance");
    set_entity_lists(distance, closure_by_dimension(entities), dim);
    // Samples along each curve (and across each surface) about one size apart.
    const std::optional<Extent> box = extent_of(entities);
    const double longest = box ? std::max({(*box)[0], (*box)[1], (*box)[2]}) : 0;
    gmsh::model::mesh::field::setNumber(distance, "NumPointsPerCurve",
                                        std::clamp(std::ceil(longest / nv.value), 20.0, 400.0));
    const int threshold = gmsh::model::mesh::field::add("Threshold");
    gmsh::model::mesh::field::setNumber(threshold, "InField", distance);
    gmsh::model::mesh::field::setNumber(threshold, "SizeMin", nv.value);
    gmsh::model::mesh::field::setNumber(threshold, "SizeMax", std::max(bulk, nv.value));
    gmsh::model::mesh::field::setNumber(threshold, "DistMin", 0);
    gmsh::model::mesh::field::setNumber(threshold, "DistMax", band);
    return threshold;
}

// --size-in: a constant size restricted to each group's entities (and their
// boundaries), growing back to the bulk's over `band` around it, the
// smallest wherever they meet, as the background field. Sizes are no
// longer carried from a surface into the volumes behind it: a layer's fine
// faces would otherwise refine the whole of a neighbouring part.
void set_sizes_in(const std::vector<NamedValue>& sizes, const std::vector<gmsh::vectorpair>& entities, double bulk,
                  double band, int dim)
{
    if (sizes.empty()) return;
    std::vector<double> fields;
    double smallest = sizes.front().value;
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        fields.push_back(restricted_size(sizes[k], entities[k]));
        fields.push_back(graded_size(sizes[k], entities[k], bulk, band, dim));
        smallest = std::min(smallest, sizes[k].value);
    }
    const int field = gmsh::model::mesh::field::add("Min");
    gmsh::model::mesh::field::setNumbers(field, "FieldsList", fields);
    gmsh::model::mesh::field::setAsBackgroundMesh(field);
    gmsh::option::setNumber("Mesh.MeshSizeExtendFromBoundary", 0);
    // The sizes asked for must not be clamped by a larger lower bound.
    double min = 0;
    gmsh::option::getNumber("Mesh.MeshSizeMin", min);
    if (min > smallest) gmsh::option::setNumber("Mesh.MeshSizeMin", smallest);
}

// The element and node counts to expect (edge nodes included at order 2),
// refusing what memory cannot hold; announced before meshing when
// --size-in is given or the mesh is large.
void estimate_mesh(const ReadSettings& settings, const std::vector<gmsh::vectorpair>& entities, int dim, int order,
                   const Extent& extent, double bulk, double band, Progress& progress)
{
    const double factor = option_number("Mesh.MeshSizeFactor");
    std::vector<FineRegion> regions;
    std::string names;
    for (std::size_t k = 0; k < settings.size_in.size(); ++k) {
        // Each entity on its own: two layers far apart are not the box around both.
        if (settings.size_in[k].value * factor >= bulk) continue;  // refines nothing
        for (const auto& entity : entities[k])
            if (auto box = extent_of({entity})) regions.push_back({*box, settings.size_in[k].value * factor});
        names += (names.empty() ? "--size-in " : ", ") + settings.size_in[k].name + "=" +
                 size_text(settings.size_in[k].value);
    }
    const double elements =
        estimated_elements(extent, dim, bulk, regions, band * factor) * split_elements(dim, settings.split);
    const std::string split = settings.split ? " with --split " + std::to_string(settings.split) : "";
    if (!regions.empty())
        if (auto reason = count_refusal(elements, physical_memory_bytes(), names + split, dim, order))
            throw PrepError(*reason);
    const double nodes = estimated_nodes(elements, dim, order);
    if (regions.empty() && nodes < kAnnouncedNodes) return;
    std::ostringstream s;
    s.precision(2);
    s << "about " << nodes << " nodes expected (element size " << bulk;
    if (!regions.empty()) s << ", " << names << " within a band of " << band;
    if (settings.split) s << ", split " << settings.split << " times";
    s << ")";
    progress.note(s.str());
}

// Node ids (from `index`, by node tag) of the simplices of dimension d and
// the mesh's order on entity `tag`, appended to `nodes` in VTK's node order;
// anything else is refused.
void append_simplices(int d, int tag, int order, const std::vector<std::size_t>& index, std::vector<std::size_t>& nodes)
{
    std::vector<int> types;
    gmsh::model::mesh::getElementTypes(types, d, tag);
    for (int type : types) require_simplex(type, d, order);
    if (types.empty()) return;
    std::vector<std::size_t> tags, node_tags;
    gmsh::model::mesh::getElementsByType(types.front(), tags, node_tags, tag);
    const std::size_t first = nodes.size();
    nodes.reserve(nodes.size() + node_tags.size());
    for (std::size_t n : node_tags) {
        if (n >= index.size() || index[n] == kNoNode) throw PrepError("the mesh refers to a node that does not exist");
        nodes.push_back(index[n]);
    }
    // Gmsh's 10-node tetrahedron ends with the edge nodes of (2,3) and
    // (1,3); VTK's with (1,3) and (2,3). Its 3-node line and 6-node
    // triangle are VTK's already.
    if (types.front() == kTetrahedron10)
        for (std::size_t c = first; c + 10 <= nodes.size(); c += 10) std::swap(nodes[c + 8], nodes[c + 9]);
}

// The physical groups into mesh.groups (nodes of the boundary groups,
// facets of those one dimension below the mesh); the index of each by
// (dimension, tag).
std::map<std::pair<int, int>, std::size_t> load_groups(int dim, int order, const std::vector<std::size_t>& index,
                                                       MeshData& mesh)
{
    gmsh::vectorpair physical;
    gmsh::model::getPhysicalGroups(physical);
    std::map<std::pair<int, int>, std::size_t> group_index;
    for (const auto& [d, tag] : physical) {
        Group g;
        g.dim = d;
        gmsh::model::getPhysicalName(d, tag, g.name);
        if (g.name.empty()) g.name = std::to_string(tag);  // unnamed groups go by number
        // Only boundary groups need their nodes (Dirichlet); Gmsh gathers a
        // group's nodes in a tree set, seconds for a million tetrahedra.
        if (d < dim) {
            std::vector<double> group_coord;
            gmsh::model::mesh::getNodesForPhysicalGroup(d, tag, g.nodes, group_coord);
            for (std::size_t& n : g.nodes) {
                if (n >= index.size() || index[n] == kNoNode)
                    throw PrepError("the mesh refers to a node that does not exist");
                n = index[n];
            }
        }
        if (d == dim - 1) {
            std::vector<int> entities;
            gmsh::model::getEntitiesForPhysicalGroup(d, tag, entities);
            for (int e : entities) append_simplices(d, e, order, index, g.facets);
        }
        group_index[{d, tag}] = mesh.groups.size();
        mesh.groups.push_back(std::move(g));
    }
    return group_index;
}

MeshData load_current_model(int dim, int order)
{
    MeshData mesh;
    mesh.dim = dim;
    mesh.order = order;

    // Node tag -> index into mesh.points, a flat table by tag.
    std::vector<std::size_t> node_tags;
    std::vector<double> coord, param;
    gmsh::model::mesh::getNodes(node_tags, coord, param, -1, -1, false, false);
    std::size_t max_tag = 0;
    for (std::size_t t : node_tags) max_tag = std::max(max_tag, t);
    std::vector<std::size_t> index(node_tags.empty() ? 0 : max_tag + 1, kNoNode);
    mesh.points.resize(node_tags.size());
    for (std::size_t i = 0; i < node_tags.size(); ++i) {
        index[node_tags[i]] = i;
        mesh.points[i] = {coord[3 * i], coord[3 * i + 1], coord[3 * i + 2]};
    }
    std::vector<double>().swap(coord);

    const std::map<std::pair<int, int>, std::size_t> group_index = load_groups(dim, order, index, mesh);
    gmsh::vectorpair entities;
    gmsh::model::getEntities(entities, dim);
    for (const auto& [d, tag] : entities) {
        std::vector<int> phys;
        gmsh::model::getPhysicalGroupsForEntity(d, tag, phys);
        std::vector<std::size_t> groups;
        for (int p : phys) groups.push_back(group_index.at({d, p}));
        const std::size_t before = mesh.cells.size();
        append_simplices(d, tag, order, index, mesh.cells);
        const std::size_t per = order == 2 ? (d + 1) * (d + 2) / 2 : d + 1;  // nodes per cell
        mesh.cell_block.insert(mesh.cell_block.end(), (mesh.cells.size() - before) / per, mesh.block_groups.size());
        mesh.block_groups.push_back(std::move(groups));
    }
    return mesh;
}

// The element order a .geo model is meshed with: --order, else the model's
// Mesh.ElementOrder (1 or 2).
int model_order(const std::string& path, const ReadSettings& settings)
{
    if (settings.order) return *settings.order;
    double order = 1;
    gmsh::option::getNumber("Mesh.ElementOrder", order);
    if (order != 1 && order != 2)
        throw PrepError(path + " asks for elements of order " + number_text(order) +
                        " (Mesh.ElementOrder): poisson-prep writes elements of order 1 or 2");
    return static_cast<int>(order);
}

// A .geo model read into Gmsh, meshed with the sizes and order asked for.
struct Meshed {
    int dim;
    int order;
};
Meshed mesh_model(const std::string& path, const ReadSettings& settings, GmshSession& session, Progress& progress)
{
    const int dim = gmsh::model::getDimension();
    if (dim != 2 && dim != 3)
        throw PrepError("the model has no surface or volume, so there is nothing to solve on: " + path);
    // Known before the sizes are judged: an edge node on every edge costs memory too.
    const int order = model_order(path, settings);
    const std::optional<Extent> extent = extent_of({});
    std::optional<double> bulk;
    if (extent) bulk = bulk_size(settings, dim, order, *extent, session);
    // Set after reading the model, so that they win over its own options.
    if (settings.size) {
        gmsh::option::setNumber("Mesh.MeshSizeFromPoints", 0);
        gmsh::option::setNumber("Mesh.MeshSizeFromCurvature", 0);
        gmsh::option::setNumber("Mesh.MeshSizeExtendFromBoundary", 0);
        gmsh::option::setNumber("Mesh.MeshSizeMin", *settings.size);
        gmsh::option::setNumber("Mesh.MeshSizeMax", *settings.size);
    }
    const std::vector<gmsh::vectorpair> entities = size_in_entities(settings.size_in, path);
    // Without a bulk size to go by, a tenth of the model's extent.
    const double factor = option_number("Mesh.MeshSizeFactor");
    const double largest = extent ? std::max({(*extent)[0], (*extent)[1], (*extent)[2]}) : 1;
    const double bulk_before_factor = bulk ? *bulk / factor : largest / 10;
    const double band = settings.size_band.value_or(2 * bulk_before_factor);
    if (extent && bulk) estimate_mesh(settings, entities, dim, order, *extent, *bulk, band, progress);
    set_sizes_in(settings.size_in, entities, bulk_before_factor, band, dim);
    session.check("setting the sizes of --size-in");
    // The linear mesh first, dimension by dimension; the edge nodes then
    // go onto the model's curves and surfaces in one step.
    gmsh::option::setNumber("Mesh.ElementOrder", 1);
    generate(dim, session, progress);
    for (int k = 1; k <= settings.split; ++k) {
        const std::string name =
            "splitting the elements (" + std::to_string(k) + " of " + std::to_string(settings.split) + ")";
        progress.stage(name);
        gmsh::model::mesh::refine();
        session.check(name);
    }
    if (order == 2) {
        progress.stage("placing the edge nodes (order 2)");
        gmsh::model::mesh::setOrder(2);
        session.check("placing the edge nodes");
    }
    return {dim, order};
}

// The dimension and order of a .msh mesh read into Gmsh, which must hold
// its domain; the order of its first element type of that dimension.
Meshed mesh_dimension(const std::string& path, const ReadSettings& settings)
{
    const int dim = meshed_dimension();
    gmsh::vectorpair volumes;
    gmsh::model::getEntities(volumes, 3);
    if ((dim != 2 && dim != 3) || (dim == 2 && !volumes.empty())) throw PrepError(missing_domain(path, dim));
    std::vector<int> types;
    gmsh::model::mesh::getElementTypes(types, dim);
    const int order = std::clamp(order_of_type(types.front()), 1, 2);
    if (settings.order && *settings.order != order)
        throw PrepError("--order " + std::to_string(*settings.order) + ": " + path + " is meshed already, with order " +
                        std::to_string(order) + "; give its .geo model to mesh it with another order");
    return {dim, order};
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

    if (ext == ".msh" && (settings.size || !settings.size_in.empty() || settings.split))
        throw PrepError(std::string(settings.size    ? "--size"
                                    : settings.split ? "--split"
                                                     : "--size-in") +
                        " applies to a .geo model, but " + path +
                        " is meshed already; give its .geo model to mesh it with other sizes");
    GmshSession session(path, settings.set_numbers);
    try {
        refuse_unknown_options(settings.set_numbers, session);
        // Defaults before the model is read, so that its own choice wins:
        // the parallel HXT mesher, unless --setnumber names the algorithm.
        const bool algorithm_set = std::any_of(settings.set_numbers.begin(), settings.set_numbers.end(),
                                               [](const NamedValue& nv) { return nv.name == "Mesh.Algorithm3D"; });
        if (!algorithm_set) gmsh::option::setNumber("Mesh.Algorithm3D", kAlgorithm3DHxt);
        progress.stage("reading " + path);
        gmsh::open(path);
        session.check("reading it");
        set_session_options();
        if (ext == ".geo") refuse_unknown_algorithms();
        const Meshed meshed =
            ext == ".geo" ? mesh_model(path, settings, session, progress) : mesh_dimension(path, settings);

        if (!settings.save_mesh.empty()) {
            progress.stage("saving the mesh");
            gmsh::option::setNumber("Mesh.SaveAll", 1);
            gmsh::option::setNumber("Mesh.Binary", 1);
            gmsh::option::setNumber("Mesh.MshFileVersion", 4.1);
            gmsh::write(settings.save_mesh);
            session.check("saving the mesh");
        }
        progress.stage("collecting the mesh");
        MeshData mesh = load_current_model(meshed.dim, meshed.order);
        session.check("handing over the mesh");
        progress.stage("measuring element quality");
        ModelRead out;
        out.quality = simplex_quality(mesh);
        out.mesh = std::move(mesh);
        out.warnings = std::move(session.warnings);
        if (ext == ".geo") out.notes = idle_settings(path, settings);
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
