/*
 * Writes the mesh and the nodal solution as legacy VTK text. Both export_vtk overloads wrap their
 * cells in a small adapter with the same four queries, so one write template serves element
 * objects and a plain table. Text passes through buffered_file into a temporary file, which takes
 * the place of results.vtk only after the writing, the closing and the renaming have succeeded.
 * The outcome is left in last_problem, which each export clears first.
 */
#include "export_vtk_class.h"

#include "format_general.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Collects the file's text and hands it to the file a megabyte at a time.
class buffered_file {
public:
    // The extra 4096 bytes let the put that crosses the chunk limit usually fit without a
    // reallocation, since flush comes only after the append.
    explicit buffered_file(int descriptor) : fd(descriptor) { text.reserve(chunk + 4096); }

    void put(char const* data, std::size_t length)
    {
        text.append(data, length);
        if (text.size() >= chunk) flush();
    }
    void put(char const* literal) { put(literal, std::strlen(literal)); }
    void put(std::string const& s) { put(s.data(), s.size()); }
    void put_int(long long value) { put(std::to_string(value)); }

    // Returns 0 or the errno of the first failed write.
    int flush()
    {
        std::size_t done = 0;
        // write may take only part of the data, so the loop goes on from done; a call interrupted
        // by a signal is repeated. A return of 0 is turned into EIO, which keeps the loop from
        // spinning.
        while (error == 0 && done < text.size()) {
            ssize_t const n = ::write(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0)
                error = n < 0 ? errno : EIO;
            else
                done += static_cast<std::size_t>(n);
        }
        // The text is dropped after a failure too, so memory stays bounded while the caller goes
        // on putting.
        text.clear();
        return error;
    }

private:
    static constexpr std::size_t chunk = 1 << 20;
    int fd;
    // Once set, it stays: later flushes write nothing and return this first error, so callers need
    // to look only at the last flush.
    int error = 0;
    std::string text;
};

// A vector as one line of text: each entry right-aligned to the widest entry
// of this vector, separated by one blank. Node indices of a million and more
// are written as plain integers, never in exponent form.
void put_row_text(buffered_file& out, Eigen::VectorXd const& vector, bool node_indices)
{
    // Up to four entries are formatted on the stack, which spares an allocation for each point and
    // cell line; longer vectors go to many.
    char texts[4][format_general_capacity];
    std::size_t lengths[4];
    std::vector<std::string> many;  // vectors longer than four entries are rare
    auto const count = static_cast<std::size_t>(vector.size());
    std::size_t width = 0;
    for (std::size_t i = 0; i < count; ++i) {
        double const value = vector(static_cast<Eigen::Index>(i));
        char buffer[format_general_capacity];
        std::size_t length;
        // format_general keeps six significant digits and would turn node 1234567 into
        // 1.23457e+06, which names another node. The upper bound keeps the cast within long long.
        if (node_indices && std::fabs(value) >= 1e6 && std::fabs(value) < 9e18)
            length = static_cast<std::size_t>(
                std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(value)).ptr - buffer);
        else
            length = format_general(value, buffer);
        if (count <= 4) {
            std::memcpy(texts[i], buffer, length);
            lengths[i] = length;
        } else {
            many.emplace_back(buffer, length);
        }
        // The padding needs the widest entry, so nothing is put out until the whole vector is
        // formatted: 5 and 100 give two blanks, 5, a blank and 100.
        width = std::max(width, length);
    }
    static char const blanks[] = "                                ";
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out.put(" ", 1);
        char const* text = count <= 4 ? texts[i] : many[i].data();
        std::size_t const length = count <= 4 ? lengths[i] : many[i].size();
        out.put(blanks, width - length);
        out.put(text, length);
    }
}

void put_number_line(buffered_file& out, double value)
{
    // One byte more than a number can take, for the newline.
    char buffer[format_general_capacity + 1];
    std::size_t const length = format_general(value, buffer);
    buffer[length] = '\n';
    out.put(buffer, length + 1);
}

// The mode of the file being replaced, so that replacing it does not
// change who may read or write it; a new file gets the usual mode.
mode_t result_mode(std::string const& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return info.st_mode & 07777;
    // The mask can be read only by setting it, so the old one is put back at once. A mask of 022
    // gives a new file mode 0644.
    mode_t const mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

constexpr char temporary_prefix[] = ".results.vtk.";

// Temporary files are named .results.vtk.<pid>.XXXXXX. One whose writer no
// longer runs was left by an export that was killed: remove it. A live
// writer's file (another run on the same folder) is left alone.
void remove_leftovers(std::string const& folder)
{
    DIR* const directory = ::opendir(folder.c_str());
    if (directory == nullptr) return;
    // sizeof counts the terminating zero, which is not part of the prefix.
    std::size_t const prefix_length = sizeof temporary_prefix - 1;
    while (dirent const* entry = ::readdir(directory)) {
        char const* const name = entry->d_name;
        if (std::strncmp(name, temporary_prefix, prefix_length) != 0) continue;
        char const* const pid_text = name + prefix_length;
        long pid = 0;
        auto const [end, error] = std::from_chars(pid_text, pid_text + std::strlen(pid_text), pid);
        // Only names of the full pattern go on: .results.vtk.1234.abcdef gives pid 1234, a dot and
        // six characters. Any other file with this prefix stays.
        if (error != std::errc() || end == pid_text || *end != '.' || std::strlen(end + 1) != 6 || pid <= 0) continue;
        // Signal 0 sends nothing and only asks whether the process exists. ESRCH alone proves that
        // it is gone; EPERM, for one, means it runs under another user.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        struct stat info {};
        // The link itself is examined, not its target, so a symbolic link with a matching name is
        // not removed.
        if (::fstatat(::dirfd(directory), name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
            ::unlinkat(::dirfd(directory), name, 0);
    }
    ::closedir(directory);
}

}  // namespace

export_vtk_class::export_vtk_class() = default;
export_vtk_class::~export_vtk_class() = default;

std::string const& export_vtk_class::get_last_problem() const { return last_problem; }

namespace {

// The cells as the element objects hold them.
struct element_cells {
    std::vector<general_element_class*> const& elements;
    int count() const { return static_cast<int>(elements.size()); }
    Eigen::VectorXd const& connectivity(int e) const
    {
        return elements[static_cast<std::size_t>(e)]->get_local_conectivity();
    }
    int type(int e) const { return elements[static_cast<std::size_t>(e)]->get_paraview_type(); }
    // Reads the first element, so it may be called only when count() is above 0; write sees to
    // that.
    int dim() const { return elements[0]->get_dim(); }
};

// The cells as rows of a connectivity table.
struct table_cells {
    Eigen::MatrixXd const& table;
    int paraview_type;
    int dimension;
    int count() const { return static_cast<int>(table.rows()); }
    // Returned by value, because the column vector is built from the table row on the spot.
    Eigen::VectorXd connectivity(int e) const { return table.row(e).transpose(); }
    int type(int) const { return paraview_type; }
    int dim() const { return dimension; }
};

}  // namespace

void export_vtk_class::export_vtk(std::vector<general_element_class*> const& elements,
                                  std::vector<node_class> const& nodes, std::string const& folder)
{
    write(element_cells{elements}, nodes, folder);
}

void export_vtk_class::export_vtk(Eigen::MatrixXd const& connectivity, int paraview_type, int dim,
                                  std::vector<node_class> const& nodes, std::string const& folder)
{
    write(table_cells{connectivity, paraview_type, dim}, nodes, folder);
}

template <class cell_source>
void export_vtk_class::write(cell_source const& cells, std::vector<node_class> const& nodes, std::string const& folder)
{
    last_problem.clear();
    int const N = static_cast<int>(nodes.size());
    int const E = cells.count();
    // Taken from the first cell and used for the whole file, so the cells must all have the same
    // number of nodes.
    int const P = E > 0 ? static_cast<int>(cells.connectivity(0).size()) : 0;
    // Without elements the dimension comes from the first node; without nodes as well, no point
    // line is written and 3 is just a filler.
    int const D = E > 0 ? cells.dim() : (N > 0 ? static_cast<int>(nodes[0].get_coordinates().size()) : 3);

    std::string const path = folder + "/results.vtk";
    remove_leftovers(folder);
    std::string temporary = folder + "/" + temporary_prefix + std::to_string(::getpid()) + ".XXXXXX";
    // mkstemp puts the final name into temporary, which the rename and the unlink below rely on.
    // It creates the file for its owner alone, so the mode has to be set afterwards.
    int const fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        last_problem = "cannot create a file in " + folder + ": " + std::strerror(errno);
        return;
    }
    ::fchmod(fd, result_mode(path));

    buffered_file out(fd);
    out.put("# vtk DataFile Version 1.0\nQUILLAVER\nASCII\n\nDATASET UNSTRUCTURED_GRID\nPOINTS ");
    out.put_int(N);
    out.put(" float\n");
    for (node_class const& node : nodes) {
        put_row_text(out, node.get_coordinates(), false);
        // VTK points have three coordinates, so a plane mesh gets a zero for the third.
        if (D == 2) out.put(" 0.0000");
        out.put("\n", 1);
    }
    out.put("\nCELLS ");
    out.put_int(E);
    out.put(" ", 1);
    // The second number of the CELLS line counts all integers that follow, the leading node count
    // of each cell included: 10 triangles give (3 + 1) * 10 = 40. The product is formed in long
    // long so that large meshes do not overflow int.
    out.put_int(static_cast<long long>(P + 1) * E);
    out.put("\n", 1);
    std::string const cell_prefix = std::to_string(P) + " ";
    for (int e = 0; e < E; ++e) {
        out.put(cell_prefix);
        put_row_text(out, cells.connectivity(e), true);
        out.put("\n", 1);
    }
    out.put("CELL_TYPES ");
    out.put_int(E);
    out.put("\n", 1);
    for (int e = 0; e < E; ++e) {
        out.put_int(cells.type(e));
        out.put(" ", 1);
    }
    out.put("\nPOINT_DATA ");
    out.put_int(N);
    out.put("\nSCALARS Ux float\nLOOKUP_TABLE default\n");
    for (node_class const& node : nodes) put_number_line(out, node.get_solution());

    int error = out.flush();
    // close can report a write error that surfaced late, so it counts as a failure, but an earlier
    // error is kept as the reason.
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        // Uses the saved error, since the unlink may have changed errno.
        last_problem = "cannot write " + path + ": " + std::strerror(error);
    }
}
