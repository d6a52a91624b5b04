// poisson-prep: turns a Gmsh model or mesh with named physical groups into an
// input folder for the Poisson solver.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <new>

#include <stdlib.h>
#include <unistd.h>

#include "build_tables.h"
#include "convection_figures.h"
#include "find_program.h"
#include "gmsh_reader.h"
#include "io/usable_processors.h"
#include "mesh_quality.h"
#include "prep_error.h"
#include "prep_options.h"
#include "prep_summary.h"
#include "progress.h"
#include "write_tables.h"

#include "io/standard_output_problem.h"

namespace {

// A temporary file for the mesh kept beside the tables, removed at the end.
struct SavedMesh {
    // The constructor claims a unique name by creating an empty file, so the reader gets a path
    // that no other run of the program holds.
    SavedMesh()
    {
        // The text must be writable, because mkstemps replaces the six X in place; afterwards the
        // string holds the real file name.
        std::string pattern = (std::filesystem::temp_directory_path() / "poisson-prep-XXXXXX.msh").string();
        // The 4 is the length of ".msh", the suffix that mkstemps leaves as it stands behind the
        // X.
        const int fd = ::mkstemps(pattern.data(), 4);
        // Throwing here leaves nothing to remove: the destructor does not run for an object whose
        // constructor failed.
        if (fd < 0) throw prep::PrepError("cannot create a temporary file for the mesh: " + pattern);
        ::close(fd);
        path = pattern;
    }
    // Runs on every way out of the block that holds the object, exceptions included.
    ~SavedMesh() { ::unlink(path.c_str()); }
    // A copy would share the path, and the first of the two to be destroyed would remove the file
    // under the other.
    SavedMesh(const SavedMesh&) = delete;
    SavedMesh& operator=(const SavedMesh&) = delete;
    std::string path;
};

// The whole program but the check of standard output; returns the exit status.
int run_prep(int argc, char** argv)
{
    using namespace prep;
    // No arguments counts as a mistake, with the usage on standard error and status 2; --help
    // prints the same text on standard output with status 0.
    if (argc == 1) {
        std::cerr << usage_text();
        return 2;
    }
    Options options;
    try {
        options = parse_options(argc, argv);
    } catch (const UsageError& e) {
        std::cerr << "poisson-prep: " << e.what() << " (poisson-prep --help shows the usage)\n";
        return 2;
    }
    if (options.help) {
        std::cout << usage_text();
        return 0;
    }
    try {
        if (options.reuse_mesh && !std::filesystem::exists(options.model))
            throw PrepError(options.outdir + " holds no " + kSavedMeshName +
                            ": --reuse-mesh needs a folder this poisson-prep wrote, which keeps its mesh there");
        // Lives until the end of the try block: the reader is given its path and the tables carry
        // that path into write_tables, so the file must not go earlier.
        SavedMesh saved;
        Progress progress(std::cerr);
        const ReadSettings settings{options.size,        options.allow_geo_commands,
                                    options.set_numbers, options.size_in,
                                    options.size_band,   options.order,
                                    saved.path,          options.split};
        ModelRead read = read_model(options.model, settings, progress);
        progress.stage("building the tables");
        InputTables tables = build_tables(read.mesh, options);
        tables.saved_mesh = saved.path;
        std::optional<QualityReport> quality = assess_quality(tables, read.quality);
        progress.stage("writing " + options.outdir);
        write_tables(tables, options.outdir);
        // Ends the progress display before the warnings, which go to the same stream.
        progress.finish();

        // The folder is written by now, so these warnings do not change the exit status.
        for (const std::string& w : read.warnings) std::cerr << "poisson-prep: gmsh warning: " << w << "\n";
        for (const std::string& n : read.notes) std::cerr << "poisson-prep: warning: " << n << "\n";
        if (auto warning = sliver_warning(quality, tables.dim)) std::cerr << "poisson-prep: " << *warning << "\n";
        for (const ConvectionFigures& film : convection_figures(tables))
            if (auto warning = biot_warning(film)) std::cerr << "poisson-prep: " << *warning << "\n";
        // The solvers are built and installed next to this program.
        std::filesystem::path self(argv[0]);
        // Started by bare name, argv[0] has no directory and the solver is named just "poisson";
        // started as ./bin/poisson-prep it becomes ./bin/poisson.
        const std::string here = self.has_parent_path() ? self.parent_path().string() : "";
        std::string solver = here.empty() ? "poisson" : (self.parent_path() / "poisson").string();
        std::optional<ParallelSolver> parallel;
        const char* path = std::getenv("PATH");
        // PATH may be unset, and a std::string must not be built from a null pointer. When nothing
        // is found, the summary gets an empty optional.
        if (auto mpi = find_program("poisson-mpi", here, path ? path : ""))
            parallel = ParallelSolver{*mpi, usable_processors()};
        print_summary(std::cout, tables, quality, options.model, options.outdir, solver, parallel);
    } catch (const PrepError& e) {
        std::cerr << "poisson-prep: error: " << e.what() << "\n";
        return 1;
    } catch (const std::bad_alloc&) {
        std::cerr << "poisson-prep: error: out of memory while preparing " << options.model
                  << " (a smaller model or a larger --size needs less)\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Runs first, so that the check below covers everything the run has printed.
    int const status = run_prep(argc, argv);
    // A summary or usage text that did not arrive is a failed run.
    std::string const output = standard_output_problem();
    if (output.empty()) return status;
    std::cerr << "poisson-prep: error: " << output << "\n";
    return 1;
}
