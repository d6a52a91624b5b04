// Parsing of the poisson-prep command line. Numbers must be plain, complete
// and finite decimals: a typo such as "--neumann hole=1,5" is refused rather
// than half read, and strtod's extras (hex, inf, nan) are not numbers here.
// An option given twice for the same group is refused, even with equal
// values: one of the two was meant to say something else. So is a group
// given two of a Dirichlet, a Neumann and a convection condition: a boundary
// takes one, and the flux table would list a flux the solve then overrides.
#include "prep_options.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>
#include <utility>

#include "prep_error.h"

namespace prep {

namespace {

// [+-] digits [. digits] [(e|E) [+-] digits], with at least one mantissa digit.
bool plain_decimal(const std::string& s)
{
    // One cursor for the whole check: each step moves it past what it accepts, and the digits
    // helper returns how many digits it passed, possibly zero.
    std::size_t i = 0;
    auto digits = [&] {
        std::size_t start = i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
        return i - start;
    };
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t mantissa = digits();
    if (i < s.size() && s[i] == '.') {
        ++i;
        // Digits on both sides of the point are added up, so "5." and ".5" pass while a lone "."
        // is left with zero and fails.
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        // An exponent mark must be followed by digits: "1e" and "1e+" are refused.
        if (digits() == 0) return false;
    }
    // Leftover text means a partial number. For "1,5" the cursor stops at the comma, at 1 of 3
    // characters, and the answer is false.
    return i == s.size();
}

// Turns checked text into a double. The second argument is the start of the error message, usually
// the option and the group, such as "--neumann hole".
double parse_number(const std::string& text, const std::string& what)
{
    // Comes before strtod, which would stop at the first odd character without complaint and would
    // accept forms such as "0x10".
    if (!plain_decimal(text)) throw UsageError(what + ": '" + text + "' is not a plain decimal number");
    double v = std::strtod(text.c_str(), nullptr);
    // Well-formed text can still overflow: "1e999" passes the pattern, but strtod returns infinity
    // for it.
    if (!std::isfinite(v)) throw UsageError(what + ": '" + text + "' is too large");
    return v;
}

// "NAME=VALUE" split at its one '=', both sides non-empty on the left.
std::pair<std::string, std::string> split_named(const std::string& text, const std::string& option, const char* form)
{
    // An empty name, as in "=3", is refused here. An empty value, as in "left=", passes this
    // function and is refused by the parser of the value, which finds no digit or no separator in
    // it.
    auto eq = text.find('=');
    if (eq == std::string::npos || eq == 0) throw UsageError(option + " expects " + form + ", got '" + text + "'");
    // "left=1=2" is a typo, not the group "left=1": which '=' was meant cannot be told.
    if (text.find('=', eq + 1) != std::string::npos)
        throw UsageError(option + " " + text + ": more than one '=', expected " + form);
    return {text.substr(0, eq), text.substr(eq + 1)};
}

// Reads the form shared by the options with one number per group. The position is only stored with
// the result.
NamedValue parse_named(const std::string& text, const std::string& option, int position)
{
    const auto [name, value] = split_named(text, option, "NAME=VALUE");
    return {name, parse_number(value, option + " " + name), position};
}

// "NAME=A,UINF" of `option`: the group, its coefficient A (named `a`, e.g.
// "H") and the surroundings' value; `meaning` says what the two are.
struct NamedPair {
    // Common result of the --convection and --radiation parsers, which check the range of the
    // first number themselves and then copy the fields into their own types.
    std::string name;
    double a, u_inf;
};
NamedPair parse_pair(const std::string& text, const std::string& option, const std::string& a,
                     const std::string& meaning)
{
    const std::string form = "NAME=" + a + ",UINF";
    const auto [name, values] = split_named(text, option, form.c_str());
    // Exactly one comma is required. A decimal comma, as in "wall=1,5,20", therefore gives an
    // error instead of shifting the numbers.
    const auto comma = values.find(',');
    if (comma == std::string::npos || values.find(',', comma + 1) != std::string::npos)
        throw UsageError(option + " " + text + ": expected " + form + ", " + meaning);
    // For "wall=10,293" the text before the comma gives a = 10 and the rest gives u_inf = 293;
    // each number has its own label in error messages.
    return {name, parse_number(values.substr(0, comma), option + " " + name + " " + a),
            parse_number(values.substr(comma + 1), option + " " + name + " UINF")};
}

// "NAME=H,UINF": the film coefficient (not negative) and the ambient value.
Convection parse_convection(const std::string& text, int position)
{
    const NamedPair p = parse_pair(text, "--convection", "H", "the film coefficient and the ambient value");
    // Zero is allowed. The number is known to be finite here, so a plain comparison is enough.
    if (p.a < 0) throw UsageError("--convection " + p.name + ": the film coefficient H must not be negative");
    return {p.name, p.a, p.u_inf, position};
}

// "NAME=EPS,UINF": the emissivity (0 to 1) and the surroundings' value.
Radiation parse_radiation(const std::string& text, int position)
{
    const NamedPair p = parse_pair(text, "--radiation", "EPS", "the emissivity and the surroundings' value");
    if (!(p.a >= 0 && p.a <= 1))
        throw UsageError("--radiation " + p.name + ": the emissivity EPS must lie between 0 and 1");
    return {p.name, p.a, p.u_inf, position};
}

// "NAME=u1:D1,u2:D2,...": the points of a D(u) curve.
DiffusivityCurve parse_curve(const std::string& text, int position)
{
    const std::string option = "--diffusivity";
    const auto [name, values] = split_named(text, option, "NAME=VALUE or NAME=u1:D1,u2:D2,...");
    DiffusivityCurve curve{name, {}, position};
    std::size_t start = 0;
    // Takes one point per round, from start to the next comma or the end. For "0:1,100:2" the
    // first comma is at 3, giving "0:1"; start becomes 4, no further comma is found, and "100:2"
    // is the last point.
    for (;;) {
        const std::size_t comma = values.find(',', start);
        const std::string point = values.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const auto colon = point.find(':');
        // Each point needs exactly one colon. This also refuses the empty point left by a doubled
        // or trailing comma.
        if (colon == std::string::npos || point.find(':', colon + 1) != std::string::npos)
            throw UsageError(option + " " + text + ": point '" + point + "' is not u:D");
        const double u = parse_number(point.substr(0, colon), option + " " + name + " u");
        const double D = parse_number(point.substr(colon + 1), option + " " + name + " D");
        if (!(D > 0)) throw UsageError(option + " " + name + ": D must be positive at every point (" + point + ")");
        // Equal u values are refused too, so no two points share a u. A previous point exists
        // here, so start is at least 1 and start - 1 is the comma before this point; the message
        // quotes all points read so far.
        if (!curve.points.empty() && !(u > curve.points.back().first))
            throw UsageError(option + " " + name + ": the u values must increase (" + point + " after " +
                             values.substr(0, start - 1) + ")");
        curve.points.emplace_back(u, D);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return curve;
}

// One option that takes a value, `val`, argument `position` of the command line.
void parse_valued(Options& opt, const std::string& arg, const std::string& val, int position,
                  const std::function<void(const std::string&, const std::string&)>& once)
{
    // Parses, checks for a repeat and stores, in that order, because the group name is known only
    // after parsing. The entry is also returned, for callers that must check its value.
    auto named = [&](std::vector<NamedValue>& list) {
        NamedValue nv = parse_named(val, arg, position);
        once(arg, nv.name);
        list.push_back(nv);
        return nv;
    };
    // Zero is refused as well as negative values.
    auto positive = [&](double v, const std::string& what) {
        if (v <= 0) throw UsageError(what + " must be positive");
    };
    if (arg == "--order") {
        // Options that belong to no group register under an empty name, so a second use is refused
        // whatever its value.
        once(arg, "");
        if (val != "1" && val != "2") throw UsageError(arg + ": '" + val + "' is not 1 or 2");
        opt.order = val == "1" ? 1 : 2;
    } else if (arg == "--split") {
        once(arg, "");
        // Each split multiplies the elements by 4 (2D) or 8 (3D): a few at most.
        if (val.size() != 1 || val[0] < '0' || val[0] > '4')
            throw UsageError(arg + ": '" + val + "' is not a whole number from 0 to 4");
        // The test above leaves one character from '0' to '4', so subtracting '0' gives the
        // number: '3' becomes 3.
        opt.split = val[0] - '0';
    } else if (arg == "--size") {
        once(arg, "");
        opt.size = parse_number(val, arg);
        positive(*opt.size, arg);
    } else if (arg == "--dirichlet") {
        named(opt.dirichlet);
    } else if (arg == "--neumann") {
        named(opt.neumann);
    } else if (arg == "--radiation") {
        // Stored before the check for a repeat, since parsing is what yields the name. A repeat
        // throws out of parse_options, so the extra entry never reaches a caller.
        opt.radiation.push_back(parse_radiation(val, position));
        once(arg, opt.radiation.back().name);
    } else if (arg == "--temperature-unit") {
        once(arg, "");
        if (val != "K" && val != "C") throw UsageError("--temperature-unit " + val + ": expected K or C");
        // Even K stores a value, 0.0, which lets parse_options tell a stated unit from a missing
        // one. With C, a u of 20 stands for 293.15 kelvin.
        opt.kelvin_offset = val == "K" ? 0.0 : 273.15;
    } else if (arg == "--convection") {
        opt.convection.push_back(parse_convection(val, position));
        once(arg, opt.convection.back().name);
    } else if (arg == "--diffusivity" && val.find(':') != std::string::npos) {
        opt.diffusivity_curves.push_back(parse_curve(val, position));
        once(arg, opt.diffusivity_curves.back().name);
    } else if (arg == "--diffusivity") {
        const NamedValue nv = named(opt.diffusivity);
        positive(nv.value, arg + " " + nv.name);
    } else if (arg == "--source") {
        // Sources may be zero or negative, so no sign check follows, unlike for diffusivities and
        // sizes.
        named(opt.source);
    } else if (arg == "--setnumber") {
        named(opt.set_numbers);
    } else if (arg == "--size-in") {
        const NamedValue nv = named(opt.size_in);
        positive(nv.value, arg + " " + nv.name);
    } else if (arg == "--reuse-mesh") {
        // Only the folder is stored here. The model path is derived from it in parse_options, once
        // it is known that no positional arguments were given.
        once(arg, "");
        opt.reuse_mesh = true;
        opt.outdir = val;
    } else if (arg == "--size-band") {
        once(arg, "");
        opt.size_band = parse_number(val, arg);
        positive(*opt.size_band, arg);
    } else if (arg == "--default-diffusivity") {
        once(arg, "");
        opt.default_diffusivity = parse_number(val, arg);
        positive(opt.default_diffusivity, arg);
    } else if (arg == "--default-source") {
        once(arg, "");
        opt.default_source = parse_number(val, arg);
    }
}

// A boundary takes one condition: a group under two of --dirichlet,
// --neumann and --convection is refused, naming them in that order.
void refuse_two_conditions(const Options& opt)
{
    // Gathers every boundary condition in a fixed order, so the message names two clashing options
    // in the same order however they were typed.
    std::vector<std::pair<std::string, std::string>> conditions;  // (group, option)
    for (const NamedValue& d : opt.dirichlet) conditions.emplace_back(d.name, "--dirichlet");
    for (const NamedValue& n : opt.neumann) conditions.emplace_back(n.name, "--neumann");
    for (const Convection& c : opt.convection) conditions.emplace_back(c.name, "--convection");
    // Radiation acts beside convection (both lose heat), not beside the others.
    for (const Radiation& r : opt.radiation) conditions.emplace_back(r.name, "--radiation");
    // Tests both orders, so the answer does not depend on the order in which the list was filled.
    auto const together = [](const std::string& a, const std::string& b) {
        return (a == "--convection" && b == "--radiation") || (a == "--radiation" && b == "--convection");
    };
    // Compares each pair once. Entries with the same option are skipped, since repeats were
    // refused during parsing. A group under --dirichlet and --radiation throws; one under
    // --convection and --radiation passes.
    for (std::size_t a = 0; a < conditions.size(); ++a)
        for (std::size_t b = a + 1; b < conditions.size(); ++b)
            if (conditions[a].first == conditions[b].first && conditions[a].second != conditions[b].second &&
                !together(conditions[a].second, conditions[b].second))
                throw UsageError("group " + conditions[a].first + " is given both " + conditions[a].second + " and " +
                                 conditions[b].second + "; a boundary takes one condition");
}

// The solver reads the folder as one answer line, blanks at its ends trimmed.
void check_outdir(const std::string& outdir)
{
    if (outdir.find_first_of("\n\r") != std::string::npos) throw UsageError("OUTDIR must not contain a line break");
    const char* blanks = " \t\v\f";
    // Tested before the blanks, so an empty name gets its own message.
    if (outdir.empty()) throw UsageError("OUTDIR must not be empty");
    // A name made of blanks only is caught here too: the first search finds nothing and returns
    // npos, which is not 0.
    if (outdir.find_first_not_of(blanks) != 0 || outdir.find_last_not_of(blanks) != outdir.size() - 1)
        throw UsageError("OUTDIR must not begin or end with a blank: '" + outdir + "'");
}

}  // namespace

// Works in two steps. The loop reads the arguments one by one and refuses bad or repeated ones;
// the checks that need the whole line, such as clashing conditions, the temperature unit and the
// number of positional arguments, follow it, so the order of options does not matter to them.
Options parse_options(int argc, const char* const* argv)
{
    Options opt;
    std::vector<std::string> positional;
    std::set<std::pair<std::string, std::string>> given;  // (option, group name or "")
    // The set refuses a pair it already holds, and that marks the repeat. The key includes the
    // option, so one group may appear under several options, for example --source and
    // --diffusivity.
    auto once = [&](const std::string& option, const std::string& name) {
        if (!given.emplace(option, name).second)
            throw UsageError(name.empty() ? option + " is given twice" : option + " " + name + " is given twice");
    };
    // A new option with a value needs an entry here and a branch in parse_valued: without the
    // entry it is refused as unknown, and without the branch its value would be dropped silently.
    static const std::set<std::string> valued = {
        "--size",      "--dirichlet",        "--neumann",   "--convection", "--diffusivity", "--default-diffusivity",
        "--source",    "--default-source",   "--setnumber", "--size-in",    "--size-band",   "--reuse-mesh",
        "--radiation", "--temperature-unit", "--order",     "--split"};
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Returns at once, so later arguments and the checks after the loop are skipped; an error
        // in an earlier argument is still reported first.
        if (arg == "-h" || arg == "--help") {
            opt.help = true;
            return opt;
        }
        // Only a leading "--" marks an option; all other arguments are collected in order and
        // counted after the loop.
        if (arg.rfind("--", 0) != 0) {
            positional.push_back(arg);
        } else if (arg == "--allow-geo-commands") {
            opt.allow_geo_commands = true;
        } else {
            if (!valued.count(arg)) throw UsageError("unknown option " + arg);
            if (i + 1 >= argc) throw UsageError(arg + " needs a value");
            // The next argument is taken as the value whatever it looks like, which lets
            // "--default-source -3" work. It also means that an option whose value was forgotten
            // takes the following option as its value.
            ++i;
            // After the increment i is the index of the value, not of the option, and that index
            // is stored as the position.
            parse_valued(opt, arg, argv[i], i, once);
        }
    }
    refuse_two_conditions(opt);
    // Tests whether a unit was given, not whether the offset is zero, so K satisfies it.
    if (!opt.radiation.empty() && !opt.kelvin_offset)
        throw UsageError("--radiation needs --temperature-unit K or C: the loss depends on the absolute temperature");
    // Handled before the count of positional arguments, because this form must have none where the
    // normal form needs two.
    if (opt.reuse_mesh) {
        if (!positional.empty())
            throw UsageError("--reuse-mesh FOLDER takes the place of MODEL and OUTDIR, got " +
                             std::to_string(positional.size()) + " positional argument(s)");
        check_outdir(opt.outdir);
        // The folder is both source and target: "run1" gives the model "run1/mesh.msh". Whether
        // that file exists is not checked here but by run_prep.
        opt.model = opt.outdir + "/" + kSavedMeshName;
        return opt;
    }
    if (positional.size() != 2)
        throw UsageError("expected MODEL and OUTDIR, got " + std::to_string(positional.size()) +
                         " positional argument(s)");
    opt.model = positional[0];
    opt.outdir = positional[1];
    // Model and folder are told apart by order alone. Only the folder name is checked here; a bad
    // model path shows up when it is read.
    check_outdir(opt.outdir);
    return opt;
}

// Printed both for --help and for a call without arguments. The text is kept by hand, so limits
// and defaults stated in it must be changed together with the checks above and the defaults in
// Options.
std::string usage_text()
{
    return "usage: poisson-prep MODEL OUTDIR [options]\n"
           "       poisson-prep --reuse-mesh FOLDER [options]\n"
           "  MODEL  a Gmsh .geo model (meshed here, 2D or 3D by its highest dimension)\n"
           "         or a .msh mesh (MSH 2.2 or 4.1, ASCII or binary)\n"
           "  OUTDIR input folder for the solver (created if missing)\n"
           "options (NAME is a physical group name unless said otherwise; each once per option):\n"
           "  --size H                  uniform element size for a .geo model\n"
           "  --order N                 1: linear elements, 2: quadratic ones, their edge nodes on\n"
           "                            the model's curved boundaries (default: the model's\n"
           "                            Mesh.ElementOrder, else 1)\n"
           "  --split N                 split every element N times (0 to 4) after meshing a .geo\n"
           "                            model (nested meshes; new boundary nodes on its curves\n"
           "                            and surfaces)\n"
           "  --size-in NAME=H          element size H inside and on the group (a .geo model)\n"
           "  --size-band W             width over which sizes grow from --size-in's back to the\n"
           "                            model's (default: twice the model's size)\n"
           "  --setnumber NAME=VALUE    as Gmsh's -setnumber, before the model is read: a variable\n"
           "                            the model tests with Exists(NAME), or a Gmsh option\n"
           "  --dirichlet NAME=VALUE    every node of the group gets VALUE\n"
           "  --neumann NAME=VALUE      outward flux D du/dn on the group's boundary edges/faces\n"
           "  --radiation NAME=EPS,UINF  radiation from the group's boundary edges/faces, eps sigma\n"
           "                            (T^4 - T_inf^4) lost (0 <= EPS <= 1; convection may act beside it)\n"
           "  --temperature-unit K|C    the unit of u, needed by --radiation\n"
           "  --convection NAME=H,UINF  convection on the group's boundary edges/faces:\n"
           "                            D du/dn = -H (u - UINF), film coefficient H >= 0\n"
           "  --diffusivity NAME=VALUE  diffusivity (> 0) of the domain group's elements\n"
           "  --diffusivity NAME=u1:D1,u2:D2,...  a diffusivity D(u) through the points instead (u\n"
           "                            increasing, D > 0; constant beyond the ends)\n"
           "  --source NAME=VALUE       source of the domain group's elements\n"
           "  --default-diffusivity V   elements in no named domain group (default 1, > 0)\n"
           "  --default-source V        elements in no named domain group (default 0)\n"
           "  --reuse-mesh FOLDER       new conditions and materials on the mesh poisson-prep kept\n"
           "                            in FOLDER (mesh.msh), without meshing again\n"
           "  --allow-geo-commands      let a .geo model run programs and write files\n"
           "                            (System, Printf > file, Save, ...), refused otherwise\n";
}

}  // namespace prep
