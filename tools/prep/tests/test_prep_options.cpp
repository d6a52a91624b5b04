// Command-line parsing: accepted forms and the refusals of malformed input.
#include <gtest/gtest.h>

#include "prep_error.h"
#include "prep_options.h"

namespace prep {
namespace {

Options parse(std::vector<const char*> args)
{
    args.insert(args.begin(), "poisson-prep");
    return parse_options(static_cast<int>(args.size()), args.data());
}

TEST(PrepOptions, RepeatedMappingsKeepOrderAndValues)
{
    Options o = parse({"plate.geo", "out", "--dirichlet", "left=0", "--dirichlet", "right=1e2", "--neumann",
                       "hole=-2.5", "--diffusivity", "steel=50", "--source", "coil=3", "--default-diffusivity", "4",
                       "--default-source", "0.5", "--size", "0.1"});
    EXPECT_EQ(o.model, "plate.geo");
    EXPECT_EQ(o.outdir, "out");
    ASSERT_EQ(o.dirichlet.size(), 2u);
    EXPECT_EQ(o.dirichlet[1].name, "right");
    EXPECT_EQ(o.dirichlet[1].value, 100.0);
    EXPECT_EQ(o.neumann[0].value, -2.5);
    EXPECT_EQ(o.diffusivity[0].value, 50.0);
    EXPECT_EQ(o.source[0].name, "coil");
    EXPECT_EQ(o.default_diffusivity, 4.0);
    EXPECT_EQ(o.default_source, 0.5);
    EXPECT_EQ(o.size, 0.1);
    EXPECT_FALSE(o.order);  // the model's own order
    EXPECT_EQ(parse({"m.geo", "out", "--order", "2"}).order, 2);
    EXPECT_EQ(o.split, 0);
    EXPECT_EQ(parse({"m.geo", "out", "--split", "2"}).split, 2);
}

// Mesh control: --setnumber names a model variable or a Gmsh option (a
// dotted name is no group), --size-in a group; either may name a group
// another option maps too.
TEST(PrepOptions, MeshControlMappings)
{
    Options o = parse({"m.geo", "out", "--setnumber", "lc=0.05", "--setnumber", "Mesh.Algorithm3D=1", "--size-in",
                       "layer=1e-3", "--dirichlet", "layer=0"});
    ASSERT_EQ(o.set_numbers.size(), 2u);
    EXPECT_EQ(o.set_numbers[0].name, "lc");
    EXPECT_EQ(o.set_numbers[0].value, 0.05);
    EXPECT_EQ(o.set_numbers[1].name, "Mesh.Algorithm3D");
    ASSERT_EQ(o.size_in.size(), 1u);
    EXPECT_EQ(o.size_in[0].name, "layer");
    EXPECT_EQ(o.size_in[0].value, 1e-3);
    EXPECT_EQ(o.dirichlet[0].name, "layer");
}

// --reuse-mesh FOLDER reads FOLDER's kept mesh and writes FOLDER.
TEST(PrepOptions, ReuseMeshStandsForModelAndFolder)
{
    Options o = parse({"--reuse-mesh", "runs/a", "--convection", "top=30,20", "--size-band", "0.5"});
    EXPECT_TRUE(o.reuse_mesh);
    EXPECT_EQ(o.model, "runs/a/mesh.msh");
    EXPECT_EQ(o.outdir, "runs/a");
    EXPECT_EQ(o.size_band, 0.5);
    ASSERT_EQ(o.convection.size(), 1u);
    EXPECT_EQ(o.convection[0].h, 30.0);
}

TEST(PrepOptions, PlainDecimalsInEveryForm)
{
    Options o = parse({"m.geo", "out", "--dirichlet", "a=.5", "--dirichlet", "b=5.", "--dirichlet", "c=-1e-3",
                       "--dirichlet", "d=+2E+1", "--allow-geo-commands"});
    EXPECT_EQ(o.dirichlet[0].value, 0.5);
    EXPECT_EQ(o.dirichlet[1].value, 5.0);
    EXPECT_EQ(o.dirichlet[2].value, -1e-3);
    EXPECT_EQ(o.dirichlet[3].value, 20.0);
    EXPECT_TRUE(o.allow_geo_commands);
}

// --convection NAME=H,UINF: film coefficient and ambient value, any plain
// decimals; H may be 0 (no exchange, the group stays insulated in effect).
TEST(PrepOptions, ConvectionTakesTheFilmCoefficientAndTheAmbientValue)
{
    Options o =
        parse({"m.geo", "out", "--convection", "fins=0.01,20", "--convection", "lid=0,-1.5e1", "--neumann", "chip=40"});
    ASSERT_EQ(o.convection.size(), 2u);
    EXPECT_EQ(o.convection[0].name, "fins");
    EXPECT_EQ(o.convection[0].h, 0.01);
    EXPECT_EQ(o.convection[0].u_inf, 20.0);
    EXPECT_EQ(o.convection[1].h, 0.0);
    EXPECT_EQ(o.convection[1].u_inf, -15.0);
    EXPECT_LT(o.convection[0].position, o.convection[1].position);
    EXPECT_LT(o.convection[1].position, o.neumann[0].position);
}

// Reports list the mappings in command-line order across options.
TEST(PrepOptions, MappingsRememberTheirCommandLinePosition)
{
    Options o = parse({"m.geo", "out", "--source", "s=1", "--dirichlet", "d=0"});
    EXPECT_LT(o.source[0].position, o.dirichlet[0].position);
}

// The same group under different options is not a repetition.
TEST(PrepOptions, OneGroupMayCarryDiffusivityAndSource)
{
    Options o = parse({"m.geo", "out", "--diffusivity", "cu=5", "--source", "cu=1"});
    EXPECT_EQ(o.diffusivity[0].name, "cu");
    EXPECT_EQ(o.source[0].name, "cu");
}

TEST(PrepOptions, MalformedCommandLinesAreRefused)
{
    const std::vector<std::vector<const char*>> bad = {
        {"m.geo"},                                       // no output folder
        {"m.geo", "out", "extra"},                       // one positional too many
        {"m.geo", "out", "--dirichlet"},                 // option without value
        {"m.geo", "out", "--dirichlet", "left"},         // no '='
        {"m.geo", "out", "--dirichlet", "=1"},           // no name
        {"m.geo", "out", "--neumann", "hole=1,5"},       // trailing garbage
        {"m.geo", "out", "--neumann", "hole="},          // no value
        {"m.geo", "out", "--source", "a=nan"},           // not a number
        {"m.geo", "out", "--source", "a=inf"},           // not finite
        {"m.geo", "out", "--source", "a=1e400"},         // overflows
        {"m.geo", "out", "--size", "0x10"},              // hexadecimal
        {"m.geo", "out", "--size", "1e"},                // exponent without digits
        {"m.geo", "out", "--size", " 1"},                // leading blank
        {"m.geo", "out", "--size", "."},                 // no digit
        {"m.geo", "out", "--size", "0"},                 // size must be positive
        {"m.geo", "out", "--size", "1", "--size", "1"},  // given twice
        {"m.geo", "out", "--order", "3"},                // orders 1 and 2 only
        {"m.geo", "out", "--order", "2.0"},
        {"m.geo", "out", "--order", "2", "--order", "2"},
        {"m.geo", "out", "--split", "5"},  // 0 to 4 splits
        {"m.geo", "out", "--split", "-1"},
        {"m.geo", "out", "--split", "1.5"},
        {"m.geo", "out", "--split", "1", "--split", "1"},
        {"m.geo", "out", "--diffusivity", "cu=5", "--diffusivity", "cu=7"},  // same group twice
        {"m.geo", "out", "--dirichlet", "left=0", "--dirichlet", "left=0"},  // even when equal
        {"m.geo", "out", "--default-diffusivity", "0"},                      // must be positive
        {"m.geo", "out", "--default-diffusivity", "-1"},
        {"m.geo", "out", "--diffusivity", "cu=0"},
        {"m.geo", "out", "--diffusivity", "cu=-2"},
        {"m.geo", "two\nlines", "--dirichlet", "a=0"},  // the solver reads the folder as one line,
        {"m.geo", "out ", "--dirichlet", "a=0"},        // and trims blanks at its ends
        {"m.geo", " out", "--dirichlet", "a=0"},
        {"m.geo", "out", "--sise", "0.1"},                                         // unknown option
        {"m.geo", "out", "--convection", "fins=0.01"},                             // no comma
        {"m.geo", "out", "--convection", "fins=0.01,20,3"},                        // a value too many
        {"m.geo", "out", "--convection", "fins=,20"},                              // no H
        {"m.geo", "out", "--convection", "fins=0.01,"},                            // no UINF
        {"m.geo", "out", "--convection", "fins=-0.01,20"},                         // negative H
        {"m.geo", "out", "--convection", "fins=h,20"},                             // not a number
        {"m.geo", "out", "--convection", "fins=0.01,nan"},                         // not a number
        {"m.geo", "out", "--convection", "fins=inf,20"},                           // not finite
        {"m.geo", "out", "--convection", "fins=1,1e999"},                          // overflows
        {"m.geo", "out", "--convection", "fins=1,2", "--convection", "fins=1,2"},  // same group twice
        {"m.geo", "out", "--convection", "0.01,20"},                               // no name
        {"m.geo", "out", "--size-band", "0"},                                      // band must be positive
        {"m.geo", "out", "--reuse-mesh", "out"},           // the folder stands for MODEL and OUTDIR
        {"--reuse-mesh", "out", "--reuse-mesh", "other"},  // given twice
        {"--reuse-mesh", "out ", "--dirichlet", "a=0"},    // as OUTDIR: no blank at its ends
    };
    for (const auto& args : bad) {
        std::string joined;
        for (const char* a : args) joined += std::string(" ") + a;
        EXPECT_THROW(parse(args), UsageError) << joined;
    }
}

// Refusals whose message must name what is wrong rather than a symptom of it.
TEST(PrepOptions, RefusalsNameTheArgumentAtFault)
{
    struct Case {
        std::vector<const char*> args;
        const char* message;
    };
    const std::vector<Case> cases = {
        // Recognised before its value is looked for, also as the last argument.
        {{"m.geo", "out", "--frobnicate"}, "unknown option --frobnicate"},
        {{"m.geo", "out", "--frobnicate", "x"}, "unknown option --frobnicate"},
        {{"m.geo", "out", "--dirichlet"}, "--dirichlet needs a value"},
        // Not the group "left=1" (nor "left" with value "1=2").
        {{"m.geo", "out", "--dirichlet", "left=1=2"}, "--dirichlet left=1=2: more than one '=', expected NAME=VALUE"},
        {{"m.geo", "out", "--source", "a=b=3"}, "--source a=b=3: more than one '='"},
        {{"m.geo", "out", "--dirichlet", "left=0", "--neumann", "left=1"},
         "group left is given both --dirichlet and --neumann; a boundary takes one condition"},
        {{"m.geo", "out", "--neumann", "left=1", "--dirichlet", "left=1"},
         "group left is given both --dirichlet and --neumann"},
        {{"m.geo", "out", "--convection", "fins=1,20", "--dirichlet", "fins=20"},
         "group fins is given both --dirichlet and --convection; a boundary takes one condition"},
        {{"m.geo", "out", "--neumann", "fins=1", "--convection", "fins=1,20"},
         "group fins is given both --neumann and --convection"},
        {{"m.geo", "out", "--convection", "fins=0.01"}, "--convection fins=0.01: expected NAME=H,UINF"},
        {{"m.geo", "out", "--convection", "fins=-1,20"},
         "--convection fins: the film coefficient H must not be negative"},
        {{"m.geo", "out", "--convection", "fins=1,warm"}, "--convection fins UINF: 'warm' is not a plain decimal"},
        {{"m.geo", "out", "--convection", "fins=1e400,20"}, "--convection fins H: '1e400' is too large"},
        {{"m.geo", "out", "--convection", "fins"}, "--convection expects NAME=H,UINF, got 'fins'"},
    };
    for (const Case& c : cases) {
        try {
            parse(c.args);
            ADD_FAILURE() << c.message << ": accepted";
        } catch (const UsageError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace prep
