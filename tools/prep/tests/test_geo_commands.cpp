// The .geo scan: every command that acts outside the model is found with its
// file and line, while comments, strings and look-alike names pass.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "geo_commands.h"
#include "prep_error.h"

namespace prep {
namespace {

namespace fs = std::filesystem;

class GeoCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / "poisson_prep_geo_commands_test";
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string write(const std::string& name, const std::string& text)
    {
        fs::path p = dir_ / name;
        std::ofstream(p) << text;
        return p.string();
    }

    // "" when the model passes, else the reason.
    std::string scan(const std::string& text) { return find_unsafe_geo_command(write("model.geo", text)).value_or(""); }

    fs::path dir_;
};

const char* kSquare = "Point(1) = {0, 0, 0, 0.1};\nPoint(2) = {1, 0, 0, 0.1};\nLine(1) = {1, 2};\n";

TEST_F(GeoCommands, CommandsActingOutsideTheModelAreFoundWithTheirLine)
{
    struct Case {
        const char* line;
        const char* fragment;
    };
    const std::vector<Case> cases = {
        {"System \"rm -rf /tmp/x\";", "model.geo:4: System runs a program"},
        {"SystemCall \"ls\";", "SystemCall runs a program"},
        {"NonBlockingSystemCall StrCat(\"l\", \"s\");", "NonBlockingSystemCall runs a program"},
        {"OnelabRun(\"solver\", \"getdp\");", "OnelabRun runs a program"},
        {"Printf(\"x = %g\", 1) > \"/tmp/out.txt\";", "Printf with > writes a file"},
        {"Printf(\"x (%g)\", Sin(1)) >> \"log.txt\";", "Printf with >> writes a file"},
        {"Save \"mesh.msh\";", "Save writes a file"},
        {"Save View[0] \"view.pos\";", "Save writes a file"},
        {"Print \"shot.png\";", "Print writes a file"},
        {"DeleteFile \"x\";", "DeleteFile deletes a file"},
        {"RenameFile \"a\", \"b\";", "RenameFile renames a file"},
        {"CreateDir \"d\";", "CreateDir creates a folder"},
        {"Exit;", "Exit ends the program"},
        {"Include StrCat(\"a\", \".geo\");", "Include of a computed file name"},
        {"f = \"a.geo\"; Merge f;", "Merge of a computed file name"},
    };
    for (const Case& c : cases) {
        std::string reason = scan(std::string(kSquare) + c.line + "\n");
        EXPECT_NE(reason.find(c.fragment), std::string::npos) << c.line << " -> '" << reason << "'";
    }
}

TEST_F(GeoCommands, CommentsStringsAndLookAlikesPass)
{
    const std::vector<const char*> harmless = {
        "// System \"rm -rf /\";",
        "/* Save \"x.msh\";\n   Exit; */",
        "Printf(\"a > b, System, Save\");",
        "Printf(\"%g\", 1 > 0);",
        "s = Sprintf(\"%g > %g\", 1, 2);",
        "Physical Surface(\"Save\") = {1};",
        "Print.Width = 800;",
        "Save = 3; Save += 1;",
        "Macro Save\nReturn\nCall Save;",
        "SystemX = 1; MySystem = 2;",
        "x = 1e5; y = 2.5E-3;",
        "Mesh.MeshSizeMax = 0.5; // Printf(\"\") > \"f\";",
    };
    for (const char* text : harmless) EXPECT_EQ(scan(std::string(kSquare) + text + "\n"), "") << text;
}

TEST_F(GeoCommands, IncludedFilesAreScannedRelativeToTheIncludingFile)
{
    fs::create_directories(dir_ / "parts");
    write("parts/inner.geo", "Point(9) = {0, 0, 0};\n\nSystem \"ls\";\n");
    write("parts/outer.geo", "Include \"inner.geo\";\n");
    std::string reason = scan("Include \"parts/outer.geo\";\n");
    EXPECT_NE(reason.find("inner.geo:3: System"), std::string::npos) << reason;

    // Data files are not scripts; includes that loop end.
    write("mesh.msh", "System \"not a script\"");
    write("a.geo", "Include \"b.geo\";\n");
    write("b.geo", "Include \"a.geo\";\nMerge \"mesh.msh\";\n");
    EXPECT_EQ(scan("Include \"a.geo\";\n"), "");
}

TEST_F(GeoCommands, UnreadableModelIsAnError)
{
    EXPECT_THROW(find_unsafe_geo_command((dir_ / "absent.geo").string()), PrepError);
}

// Gmsh would wait on a FIFO forever, read /dev/zero until memory runs out and
// fail obscurely on a folder: each is refused before Gmsh starts, naming the
// file that reads it, also when the model may run commands. Nothing here may
// open the FIFO, or the test hangs.
TEST_F(GeoCommands, IncludeOrMergeOfAnythingButARegularFileIsRefused)
{
    const fs::path fifo = dir_ / "pipe.geo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(dir_ / "folder.geo");
    fs::create_symlink("/dev/zero", dir_ / "zero.msh");
    struct Case {
        std::string line;
        std::string message;  // "" when Gmsh is left to report it
    };
    const std::string at = (dir_ / "model.geo").string() + ":4: ";
    const std::vector<Case> cases = {
        {"Include \"pipe.geo\";", at + "Include of " + fifo.string() + " is not a regular file (a FIFO)"},
        {"Merge \"/dev/zero\";", at + "Merge of /dev/zero is not a regular file (a character device)"},
        {"Merge \"folder.geo\";",
         at + "Merge of " + (dir_ / "folder.geo").string() + " is not a regular file (a directory)"},
        // A data file is not scanned, but Gmsh reads it all the same.
        {"Merge \"zero.msh\";",
         at + "Merge of " + (dir_ / "zero.msh").string() + " is not a regular file (a character device)"},
        {"Merge \"absent.msh\";", ""},
    };
    for (const Case& c : cases)
        for (bool allowed : {false, true}) {
            const std::string model = write("model.geo", std::string(kSquare) + c.line + "\n");
            if (c.message.empty()) {
                EXPECT_NO_THROW(find_unsafe_geo_command(model, allowed)) << c.line;
                continue;
            }
            try {
                find_unsafe_geo_command(model, allowed);
                ADD_FAILURE() << c.line << ": accepted";
            } catch (const PrepError& e) {
                EXPECT_EQ(std::string(e.what()), c.message);
            }
        }

    // The model itself, through the same check.
    try {
        find_unsafe_geo_command(fifo.string());
        ADD_FAILURE() << "a FIFO as the model was read";
    } catch (const PrepError& e) {
        EXPECT_EQ(std::string(e.what()), fifo.string() + " is not a regular file (a FIFO)");
    }
}

// Allowed commands are no longer reported; an included file is still scanned.
TEST_F(GeoCommands, AllowedCommandsPass)
{
    write("inner.geo", "System \"ls\";\n");
    EXPECT_EQ(find_unsafe_geo_command(write("model.geo", "Include \"inner.geo\";\nSave \"x.msh\";\n"), true),
              std::nullopt);
}

}  // namespace
}  // namespace prep
