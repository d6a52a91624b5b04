// Command-line parsing: accepted forms and the refusals of malformed input.
#include <gtest/gtest.h>

#include "prep_error.h"
#include "prep_options.h"

namespace prep {
namespace {

Options parse(std::vector<const char*> args) {
  args.insert(args.begin(), "poisson-prep");
  return parse_options(static_cast<int>(args.size()), args.data());
}

TEST(PrepOptions, RepeatedMappingsKeepOrderAndValues) {
  Options o = parse({"plate.geo", "out", "--dirichlet", "left=0", "--dirichlet", "right=1e2",
                     "--neumann", "hole=-2.5", "--diffusivity", "steel=50", "--source", "coil=3",
                     "--default-diffusivity", "4", "--default-source", "0.5", "--size", "0.1"});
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
}

TEST(PrepOptions, GroupNameMayHoldAnEqualsSign) {
  Options o = parse({"m.geo", "out", "--dirichlet", "a=b=3"});
  EXPECT_EQ(o.dirichlet[0].name, "a=b");
  EXPECT_EQ(o.dirichlet[0].value, 3.0);
}

TEST(PrepOptions, MalformedCommandLinesAreRefused) {
  const std::vector<std::vector<const char*>> bad = {
      {"m.geo"},                                   // no output folder
      {"m.geo", "out", "extra"},                   // one positional too many
      {"m.geo", "out", "--dirichlet"},             // option without value
      {"m.geo", "out", "--dirichlet", "left"},     // no '='
      {"m.geo", "out", "--dirichlet", "=1"},       // no name
      {"m.geo", "out", "--neumann", "hole=1,5"},   // trailing garbage
      {"m.geo", "out", "--neumann", "hole="},      // no value
      {"m.geo", "out", "--source", "a=nan"},       // not finite
      {"m.geo", "out", "--size", "0"},             // size must be positive
      {"m.geo", "out", "--sise", "0.1"},           // unknown option
  };
  for (const auto& args : bad) EXPECT_THROW(parse(args), UsageError) << args.back();
}

}  // namespace
}  // namespace prep
