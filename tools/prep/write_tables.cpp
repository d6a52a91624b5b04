// Output of the solver input folder.
#include "write_tables.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <locale>

#include "dimension_of.h"
#include "groups_json.h"
#include "prep_error.h"

namespace prep {

namespace {

// Written under a temporary name and renamed over the old file.
void write_file(const std::string& folder, const std::string& name, const std::function<void(std::ostream&)>& body)
{
    const std::string path = folder + "/" + name;
    const std::string temporary = path + ".part";
    std::ofstream out(temporary, std::ios::out | std::ios::trunc);
    out.imbue(std::locale::classic());
    out.precision(17);
    if (out) body(out);
    out.close();
    std::error_code ec;
    if (out) std::filesystem::rename(temporary, path, ec);
    if (!out || ec) {
        std::filesystem::remove(temporary, ec);
        throw PrepError("cannot write " + path);
    }
}

// An empty Neumann table is the single value 0, which the solver accepts
// together with a count of 0.
void write_neumann(std::ostream& out, const std::vector<NeumannRecord>& records)
{
    if (records.empty()) {
        out << "0\n";
        return;
    }
    for (const NeumannRecord& r : records) {
        for (std::size_t n : r.nodes) out << n << ' ';
        out << r.value << '\n';
    }
}

void write_column(std::ostream& out, const std::vector<double>& values)
{
    for (double v : values) out << v << '\n';
}

}  // namespace

void write_tables(const InputTables& t, const std::string& folder)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) throw PrepError("cannot create folder " + folder + ": " + ec.message());

    const std::vector<NeumannRecord> none;
    const auto& line_records = t.dim == 2 ? t.neumann : none;
    const auto& surf_records = t.dim == 3 ? t.neumann : none;

    write_file(folder, "general.txt", [&](std::ostream& out) {
        out << element_type_of(t.dim) << '\n'
            << t.coordinates.size() << '\n'
            << t.connectivity.size() << '\n'
            << t.dirichlet.size() << '\n'
            << 0 << '\n'
            << line_records.size() << '\n'
            << surf_records.size() << '\n';
    });
    write_file(folder, "coordinates.txt", [&](std::ostream& out) {
        for (const Point& p : t.coordinates) {
            for (int j = 0; j < t.dim; ++j) out << (j ? " " : "") << p[j];
            out << '\n';
        }
    });
    write_file(folder, "connectivity.txt", [&](std::ostream& out) {
        for (const auto& c : t.connectivity) {
            for (std::size_t k = 0; k < c.size(); ++k) out << (k ? " " : "") << c[k];
            out << '\n';
        }
    });
    write_file(folder, "dirichlet_bc.txt", [&](std::ostream& out) {
        for (const auto& [node, value] : t.dirichlet) out << node << ' ' << value << '\n';
    });
    write_file(folder, "material.txt", [&](std::ostream& out) { write_column(out, t.diffusivity); });
    write_file(folder, "source.txt", [&](std::ostream& out) { write_column(out, t.source); });
    write_file(folder, "line_neumann_bc.txt", [&](std::ostream& out) { write_neumann(out, line_records); });
    write_file(folder, "surf_neumann_bc.txt", [&](std::ostream& out) { write_neumann(out, surf_records); });
    write_file(folder, "groups.json", [&](std::ostream& out) { out << groups_json(t); });
}

}  // namespace prep
