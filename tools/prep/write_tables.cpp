// Output of the solver input folder.
#include "write_tables.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "descriptor_stream.h"
#include "groups_json.h"
#include "input/dimension_of.h"
#include "io/input_table_registry.h"
#include "io/result_file_replacement.h"
#include "io/write_problem.h"
#include "prep_error.h"
#include "table_text.h"

namespace prep {

namespace {

struct FolderFile {
    std::string name;
    std::function<void(TableText&)> body;
    std::string temporary;  // set once created
};

// A table of edge or face records, `values` after each one's nodes; without
// records it is the single value 0, which the solver accepts together with
// a count of 0.
template <class Record, class Values>
void write_records(TableText& out, const std::vector<Record>& records, Values values)
{
    if (records.empty()) {
        out << "0\n";
        return;
    }
    for (const Record& r : records) {
        for (std::size_t n : r.nodes) out << n << ' ';
        values(out, r);
        out << '\n';
    }
}

// The line records of a 2D folder, the surface records of a 3D one.
template <class Record>
const std::vector<Record>& records_of(const std::vector<Record>& records, const InputTables& t, int dim)
{
    static const std::vector<Record> none;
    return t.dim == dim ? records : none;
}

void write_neumann(TableText& out, const InputTables& t, int dim)
{
    write_records(out, records_of(t.neumann, t, dim), [](TableText& o, const NeumannRecord& r) { o << r.value; });
}

void write_convection(TableText& out, const InputTables& t, int dim)
{
    write_records(out, records_of(t.convection, t, dim),
                  [](TableText& o, const ConvectionRecord& r) { o << r.h << ' ' << r.u_inf; });
}

// A boundary table of the registry: its role's records on meshes of its dimension.
void write_boundary(TableText& out, const InputTables& t, const input_table& table)
{
    if (table.role == table_role::flux)
        write_neumann(out, t, table.boundary_dim);
    else
        write_convection(out, t, table.boundary_dim);
}

void write_column(TableText& out, const std::vector<double>& values)
{
    for (double v : values) out << v << '\n';
}

// The counts; the two convection counts only when there is convection, so
// that a folder without it reads as it always did.
void write_general(TableText& out, const InputTables& t)
{
    out << element_type_of(t.dim) << '\n'
        << t.coordinates.size() << '\n'
        << t.connectivity.size() << '\n'
        << t.dirichlet.size() << '\n'
        << 0 << '\n'
        << records_of(t.neumann, t, 2).size() << '\n'
        << records_of(t.neumann, t, 3).size() << '\n';
    if (!t.convection.empty())
        out << records_of(t.convection, t, 2).size() << '\n' << records_of(t.convection, t, 3).size() << '\n';
}

// The folder's files in the order they are renamed into place: general.txt
// last, so that a folder caught between renames (a crash) still announces
// the old counts rather than new counts over old tables.
std::vector<FolderFile> folder_files(const InputTables& t)
{
    std::vector<FolderFile> files = {
        {"coordinates.txt",
         [&t](TableText& out) {
             for (const Point& p : t.coordinates) {
                 for (int j = 0; j < t.dim; ++j) (j ? out << ' ' : out) << p[j];
                 out << '\n';
             }
         },
         ""},
        {"connectivity.txt",
         [&t](TableText& out) {
             for (const auto& c : t.connectivity) {
                 for (std::size_t k = 0; k < c.size(); ++k) (k ? out << ' ' : out) << c[k];
                 out << '\n';
             }
         },
         ""},
        {"dirichlet_bc.txt",
         [&t](TableText& out) {
             // Without conditions (convection anchors the solution) the single value 0.
             if (t.dirichlet.empty()) out << "0\n";
             for (const auto& [node, value] : t.dirichlet) out << node << ' ' << value << '\n';
         },
         ""},
        {"material.txt", [&t](TableText& out) { write_column(out, t.diffusivity); }, ""},
        {"source.txt", [&t](TableText& out) { write_column(out, t.source); }, ""},
    };
    // The boundary tables; the optional ones (convection) only when they hold records.
    for (const input_table& table : input_table_registry())
        if (table.is_boundary() && !(table.optional && t.convection.empty()))
            files.push_back({table.file, [&t, &table](TableText& out) { write_boundary(out, t, table); }, ""});
    files.push_back({"groups.json", [&t](TableText& out) { out << groups_json(t); }, ""});
    files.push_back({"general.txt", [&t](TableText& out) { write_general(out, t); }, ""});
    return files;
}

void remove_temporaries(std::vector<FolderFile>& files, const std::string& folder)
{
    for (FolderFile& f : files)
        if (!f.temporary.empty()) finish_temporary_result(f.temporary, folder, ECANCELED, f.name.c_str());
}

// Removes the temporary files not yet renamed and reports `problem`.
[[noreturn]] void abandon(std::vector<FolderFile>& files, const std::string& folder, const std::string& problem)
{
    remove_temporaries(files, folder);
    throw PrepError(problem);
}

// 0 or the errno of writing one file's content to its open temporary file,
// which is closed either way, also when building the content throws.
int write_temporary(const FolderFile& f, int descriptor)
{
    int error = 0;
    try {
        DescriptorStream out(descriptor);
        {
            TableText text(out);
            f.body(text);
        }
        error = out.finish();
    } catch (...) {
        ::close(descriptor);
        throw;
    }
    if (::close(descriptor) != 0 && error == 0) error = errno;
    return error;
}

// Writes every file under its temporary name.
void write_temporaries(std::vector<FolderFile>& files, const std::string& folder, const TemporaryFileHook& hook)
{
    for (FolderFile& f : files) {
        int descriptor = -1;
        if (int error = create_temporary_result(folder, descriptor, f.temporary, f.name.c_str()); error != 0) {
            f.temporary.clear();
            abandon(files, folder, result_create_problem(folder, error));
        }
        int error = 0;
        try {
            if (hook) hook(f.name, descriptor);
            error = write_temporary(f, descriptor);
        } catch (...) {  // out of memory, say: the folder stays as it was
            remove_temporaries(files, folder);
            throw;
        }
        if (error != 0) abandon(files, folder, write_problem(folder + "/" + f.name, error));
    }
}

// Removes what belongs to the mesh being replaced: its results, and its
// convection tables when the new folder has none (the solver would read
// them against counts they do not match).
void remove_stale(std::vector<FolderFile>& files, const std::string& folder)
{
    std::vector<std::pair<std::string, const char*>> stale;
    for (const std::string& name : stale_result_names()) stale.emplace_back(name, "a result");
    for (const input_table& table : input_table_registry())
        if (table.optional &&
            std::none_of(files.begin(), files.end(), [&](const FolderFile& f) { return f.name == table.file; }))
            stale.emplace_back(table.file, "a table");
    for (const auto& [name, what] : stale) {
        const std::string path = folder + "/" + name;
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            abandon(files, folder,
                    "cannot remove " + path + ", " + what + " of the mesh being replaced: " + std::strerror(errno));
    }
}

}  // namespace

const std::vector<std::string>& stale_result_names()
{
    static const std::vector<std::string> names = {"results.vtk", "results.h5", "results.xdmf", "solution.txt"};
    return names;
}

void write_tables(const InputTables& t, const std::string& folder, const TemporaryFileHook& hook)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) throw PrepError("cannot create folder " + folder + ": " + ec.message());

    std::vector<FolderFile> files = folder_files(t);
    // A folder in a file's place would stop its rename half-way through the
    // folder: find it before anything changes.
    for (const FolderFile& f : files) {
        struct stat info {};
        const std::string path = folder + "/" + f.name;
        if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) throw PrepError(write_problem(path, EISDIR));
    }

    write_temporaries(files, folder, hook);
    remove_stale(files, folder);
    for (FolderFile& f : files) {
        const std::string temporary = std::move(f.temporary);
        f.temporary.clear();
        if (int error = finish_temporary_result(temporary, folder, 0, f.name.c_str()); error != 0)
            abandon(files, folder, write_problem(folder + "/" + f.name, error));
    }
}

}  // namespace prep
