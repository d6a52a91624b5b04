// poisson-prep: turns a Gmsh model or mesh with named physical groups into an
// input folder for the Poisson solver.
#include <filesystem>
#include <iostream>

#include "build_tables.h"
#include "gmsh_reader.h"
#include "prep_error.h"
#include "prep_options.h"
#include "prep_summary.h"
#include "write_tables.h"

int main(int argc, char** argv) {
  using namespace prep;
  Options options;
  try {
    options = parse_options(argc, argv);
  } catch (const UsageError& e) {
    std::cerr << "poisson-prep: " << e.what() << "\n" << usage_text();
    return 2;
  }
  if (options.help) {
    std::cout << usage_text();
    return 0;
  }
  try {
    MeshData mesh = read_model(options.model, options.size);
    InputTables tables = build_tables(mesh, options);
    write_tables(tables, options.outdir);
    // The solver is built next to this program.
    std::filesystem::path self(argv[0]);
    std::string solver = self.has_parent_path() ? (self.parent_path() / "poisson").string() : "poisson";
    print_summary(std::cout, tables, options.model, options.outdir, solver);
  } catch (const PrepError& e) {
    std::cerr << "poisson-prep: error: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
