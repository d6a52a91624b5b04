// Output of the solver input folder.
#include "write_tables.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "descriptor_stream.h"
#include "groups_json.h"
#include "io/folder_lock.h"
#include "io/input_table_registry.h"
#include "io/result_file_replacement.h"
#include "io/write_problem.h"
#include "mesh_kind.h"
#include "prep_error.h"
#include "prep_options.h"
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

void write_radiation(TableText& out, const InputTables& t, int dim)
{
    write_records(out, records_of(t.radiation, t, dim),
                  [](TableText& o, const RadiationRecord& r) { o << r.emissivity << ' ' << r.u_inf; });
}

// A boundary table of the registry: its role's records on meshes of its dimension.
void write_boundary(TableText& out, const InputTables& t, const input_table& table)
{
    if (table.role == table_role::flux)
        write_neumann(out, t, table.boundary_dim);
    else if (table.role == table_role::convection)
        write_convection(out, t, table.boundary_dim);
    else
        write_radiation(out, t, table.boundary_dim);
}

// How many records of `table`'s role the folder holds.
std::size_t role_record_count(const InputTables& t, const input_table& table)
{
    if (table.role == table_role::flux) return t.neumann.size();
    return table.role == table_role::convection ? t.convection.size() : t.radiation.size();
}

// How many records of the folder `table` holds.
std::size_t record_count(const InputTables& t, const input_table& table)
{
    return t.dim == table.boundary_dim ? role_record_count(t, table) : 0;
}

// Whether the folder holds records of `table`'s role, of either dimension.
bool role_has_records(const InputTables& t, const input_table& table) { return role_record_count(t, table) != 0; }

void write_column(TableText& out, const std::vector<double>& values)
{
    for (double v : values) out << v << '\n';
}

// The counts; those of the optional tables only up to the last role that
// has records (convection, then radiation), so that a folder without them
// reads as it always did.
void write_general(TableText& out, const InputTables& t)
{
    int last = 0;  // one past the last count line written
    for (const input_table& table : input_table_registry())
        if (table.is_boundary() && (!table.optional || role_has_records(t, table)))
            last = std::max(last, table.count_line + 1);
    out << mesh_kind(t.dim, t.order).type_code << '\n'
        << t.coordinates.size() << '\n'
        << t.connectivity.size() << '\n'
        << t.dirichlet.size() << '\n'
        << 0 << '\n';
    for (int line = 5; line < last; ++line)
        for (const input_table& table : input_table_registry())
            if (table.is_boundary() && table.count_line == line) out << record_count(t, table) << '\n';
}

// The bytes of the file at `path`.
void copy_file(const std::string& path, TableText& out)
{
    std::ifstream in(path, std::ios::binary);
    std::string chunk(1 << 16, '\0');
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        out << chunk.substr(0, static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad() || !in.eof()) throw PrepError("cannot read " + path + ", the mesh to keep beside the tables");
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
    // The boundary tables; the optional ones (convection, radiation) only when their role has records.
    for (const input_table& table : input_table_registry())
        if (table.is_boundary() && !(table.optional && !role_has_records(t, table)))
            files.push_back({table.file, [&t, &table](TableText& out) { write_boundary(out, t, table); }, ""});
    if (t.kelvin_offset)
        files.push_back({"temperature_unit.txt", [&t](TableText& out) { out << *t.kelvin_offset << '\n'; }, ""});
    if (!t.curves.empty())
        files.insert(files.end(), {{"material_curves.txt",
                                    [&t](TableText& out) {
                                        for (std::size_t k = 0; k < t.curves.size(); ++k)
                                            for (const auto& [u, D] : t.curves[k])
                                                out << k << ' ' << u << ' ' << D << '\n';
                                    },
                                    ""},
                                   {"element_curves.txt",
                                    [&t](TableText& out) {
                                        for (int c : t.element_curve) out << c << '\n';
                                    },
                                    ""}});
    if (!t.saved_mesh.empty())
        files.push_back({kSavedMeshName, [&t](TableText& out) { copy_file(t.saved_mesh, out); }, ""});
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

// Names of what belongs to the mesh being replaced: its results, and its
// convection, radiation or diffusivity-curve tables when the new folder has none (the solver would read
// them against counts they do not match).
std::vector<std::string> stale_names(const std::vector<FolderFile>& files)
{
    std::vector<std::string> stale = stale_result_names();
    for (const input_table& table : input_table_registry())
        if (table.optional &&
            std::none_of(files.begin(), files.end(), [&](const FolderFile& f) { return f.name == table.file; }))
            stale.emplace_back(table.file);
    for (const char* table : {"material_curves.txt", "element_curves.txt", "temperature_unit.txt"})
        if (std::none_of(files.begin(), files.end(), [&](const FolderFile& f) { return f.name == table; }))
            stale.emplace_back(table);
    return stale;
}

// A file this rewrite moved aside, kept until every new file is in place.
constexpr const char* kBackupSuffix = ".prep-old";

std::string backup_path(const std::string& folder, const std::string& name)
{
    return folder + "/." + name + "." + std::to_string(::getpid()) + kBackupSuffix;
}

// Backups of a rewrite that was killed: the folder lock is held, so no
// live rewrite owns them.
void remove_old_backups(const std::string& folder)
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        const std::size_t suffix = std::strlen(kBackupSuffix);
        if (name.size() > suffix + 1 && name[0] == '.' &&
            name.compare(name.size() - suffix, suffix, kBackupSuffix) == 0)
            ::unlink(entry.path().c_str());
    }
}

// Every target the rewrite will replace or remove must be a file it can
// put aside: a folder or a special file in a table's place would stop the
// rewrite half-way, so it is refused before anything changes.
void check_targets(const std::vector<FolderFile>& files, const std::vector<std::string>& stale,
                   const std::string& folder)
{
    std::vector<std::string> names = stale;
    for (const FolderFile& f : files) names.push_back(f.name);
    for (const std::string& name : names) {
        struct stat info {};
        const std::string path = folder + "/" + name;
        if (::lstat(path.c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) throw PrepError(write_problem(path, EISDIR));
        if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode))
            throw PrepError("cannot replace " + path +
                            ": not a regular file (a pipe, socket or device stays as it is)");
        if (S_ISREG(info.st_mode) && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
            throw PrepError(write_problem(path, errno));
    }
}

// The steps of putting the new files in place, each undone in reverse order
// when a later one fails: the folder then holds the previous tables again.
class Replacement {
public:
    explicit Replacement(std::string folder) : folder_(std::move(folder)) {}

    // Moves FOLDER/name aside; 0 or errno (0 also when there is none). A
    // folder is not moved: it is not the table it is named after.
    int move_aside(const std::string& name)
    {
        const std::string path = folder_ + "/" + name, backup = backup_path(folder_, name);
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return EISDIR;
        if (::rename(path.c_str(), backup.c_str()) != 0) return errno == ENOENT ? 0 : errno;
        done_.push_back({name, backup, false});
        return 0;
    }

    // Renames the temporary to FOLDER/name, the old file moved aside first.
    int put_in_place(const FolderFile& f, const std::string& temporary)
    {
        if (int error = move_aside(f.name); error != 0) {
            finish_temporary_result(temporary, folder_, error, f.name.c_str());
            return error;
        }
        if (int error = finish_temporary_result(temporary, folder_, 0, f.name.c_str()); error != 0) return error;
        done_.push_back({f.name, "", true});
        return 0;
    }

    // Puts every old file back and takes every new one away.
    void undo()
    {
        for (auto step = done_.rbegin(); step != done_.rend(); ++step) {
            const std::string path = folder_ + "/" + step->name;
            if (step->placed)
                ::unlink(path.c_str());
            else
                ::rename(step->backup.c_str(), path.c_str());
        }
        done_.clear();
    }

    // Every step done: the old files go.
    void commit()
    {
        for (const Step& step : done_)
            if (!step.backup.empty()) ::unlink(step.backup.c_str());
        done_.clear();
    }

private:
    struct Step {
        std::string name;
        std::string backup;  // where the old file went, or "" for a new file put in place
        bool placed;
    };
    std::string folder_;
    std::vector<Step> done_;
};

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
    folder_lock lock;
    if (int error = lock.acquire(folder, true, false); error == EWOULDBLOCK)
        throw PrepError(folder + " is in use: another poisson-prep is writing it or a solver is reading it; "
                                 "run again once that has finished");
    else if (error != 0)
        throw PrepError("cannot lock folder " + folder + ": " + std::strerror(error));
    remove_old_backups(folder);

    std::vector<FolderFile> files = folder_files(t);
    const std::vector<std::string> stale = stale_names(files);
    check_targets(files, stale, folder);
    write_temporaries(files, folder, hook);

    // general.txt goes aside first and comes back last: a rewrite killed in
    // between leaves a folder the solvers refuse, never old tables mixed
    // with new ones.
    Replacement replacement(folder);
    auto fail = [&](const std::string& problem) {
        replacement.undo();
        abandon(files, folder, problem);
    };
    for (const std::string& name : [&] {
             std::vector<std::string> aside = {"general.txt"};
             aside.insert(aside.end(), stale.begin(), stale.end());
             return aside;
         }())
        if (int error = replacement.move_aside(name); error != 0)
            fail("cannot remove " + folder + "/" + name + " of the mesh being replaced: " + std::strerror(error));
    for (FolderFile& f : files) {
        const std::string temporary = std::move(f.temporary);
        f.temporary.clear();
        if (int error = replacement.put_in_place(f, temporary); error != 0)
            fail(write_problem(folder + "/" + f.name, error));
    }
    replacement.commit();
}

}  // namespace prep
