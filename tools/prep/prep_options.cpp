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
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == s.size();
}

double parse_number(const std::string& text, const std::string& what)
{
    if (!plain_decimal(text)) throw UsageError(what + ": '" + text + "' is not a plain decimal number");
    double v = std::strtod(text.c_str(), nullptr);
    if (!std::isfinite(v)) throw UsageError(what + ": '" + text + "' is too large");
    return v;
}

// "NAME=VALUE" split at its one '=', both sides non-empty on the left.
std::pair<std::string, std::string> split_named(const std::string& text, const std::string& option, const char* form)
{
    auto eq = text.find('=');
    if (eq == std::string::npos || eq == 0) throw UsageError(option + " expects " + form + ", got '" + text + "'");
    // "left=1=2" is a typo, not the group "left=1": which '=' was meant cannot be told.
    if (text.find('=', eq + 1) != std::string::npos)
        throw UsageError(option + " " + text + ": more than one '=', expected " + form);
    return {text.substr(0, eq), text.substr(eq + 1)};
}

NamedValue parse_named(const std::string& text, const std::string& option, int position)
{
    const auto [name, value] = split_named(text, option, "NAME=VALUE");
    return {name, parse_number(value, option + " " + name), position};
}

// "NAME=H,UINF": the film coefficient (not negative) and the ambient value.
Convection parse_convection(const std::string& text, int position)
{
    const std::string option = "--convection";
    const auto [name, values] = split_named(text, option, "NAME=H,UINF");
    const auto comma = values.find(',');
    if (comma == std::string::npos || values.find(',', comma + 1) != std::string::npos)
        throw UsageError(option + " " + text + ": expected NAME=H,UINF, the film coefficient and the ambient value");
    Convection c{name, parse_number(values.substr(0, comma), option + " " + name + " H"),
                 parse_number(values.substr(comma + 1), option + " " + name + " UINF"), position};
    if (c.h < 0) throw UsageError(option + " " + name + ": the film coefficient H must not be negative");
    return c;
}

// One option that takes a value, `val`, argument `position` of the command line.
void parse_valued(Options& opt, const std::string& arg, const std::string& val, int position,
                  const std::function<void(const std::string&, const std::string&)>& once)
{
    auto named = [&](std::vector<NamedValue>& list) {
        NamedValue nv = parse_named(val, arg, position);
        once(arg, nv.name);
        list.push_back(nv);
        return nv;
    };
    auto positive = [&](double v, const std::string& what) {
        if (v <= 0) throw UsageError(what + " must be positive");
    };
    if (arg == "--order") {
        once(arg, "");
        if (val != "1" && val != "2") throw UsageError(arg + ": '" + val + "' is not 1 or 2");
        opt.order = val == "1" ? 1 : 2;
    } else if (arg == "--size") {
        once(arg, "");
        opt.size = parse_number(val, arg);
        positive(*opt.size, arg);
    } else if (arg == "--dirichlet") {
        named(opt.dirichlet);
    } else if (arg == "--neumann") {
        named(opt.neumann);
    } else if (arg == "--convection") {
        opt.convection.push_back(parse_convection(val, position));
        once(arg, opt.convection.back().name);
    } else if (arg == "--diffusivity") {
        const NamedValue nv = named(opt.diffusivity);
        positive(nv.value, arg + " " + nv.name);
    } else if (arg == "--source") {
        named(opt.source);
    } else if (arg == "--setnumber") {
        named(opt.set_numbers);
    } else if (arg == "--size-in") {
        const NamedValue nv = named(opt.size_in);
        positive(nv.value, arg + " " + nv.name);
    } else if (arg == "--reuse-mesh") {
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
    std::vector<std::pair<std::string, std::string>> conditions;  // (group, option)
    for (const NamedValue& d : opt.dirichlet) conditions.emplace_back(d.name, "--dirichlet");
    for (const NamedValue& n : opt.neumann) conditions.emplace_back(n.name, "--neumann");
    for (const Convection& c : opt.convection) conditions.emplace_back(c.name, "--convection");
    for (std::size_t a = 0; a < conditions.size(); ++a)
        for (std::size_t b = a + 1; b < conditions.size(); ++b)
            if (conditions[a].first == conditions[b].first && conditions[a].second != conditions[b].second)
                throw UsageError("group " + conditions[a].first + " is given both " + conditions[a].second + " and " +
                                 conditions[b].second + "; a boundary takes one condition");
}

// The solver reads the folder as one answer line, blanks at its ends trimmed.
void check_outdir(const std::string& outdir)
{
    if (outdir.find_first_of("\n\r") != std::string::npos) throw UsageError("OUTDIR must not contain a line break");
    const char* blanks = " \t\v\f";
    if (outdir.empty()) throw UsageError("OUTDIR must not be empty");
    if (outdir.find_first_not_of(blanks) != 0 || outdir.find_last_not_of(blanks) != outdir.size() - 1)
        throw UsageError("OUTDIR must not begin or end with a blank: '" + outdir + "'");
}

}  // namespace

Options parse_options(int argc, const char* const* argv)
{
    Options opt;
    std::vector<std::string> positional;
    std::set<std::pair<std::string, std::string>> given;  // (option, group name or "")
    auto once = [&](const std::string& option, const std::string& name) {
        if (!given.emplace(option, name).second)
            throw UsageError(name.empty() ? option + " is given twice" : option + " " + name + " is given twice");
    };
    static const std::set<std::string> valued = {
        "--size",   "--dirichlet",      "--neumann",   "--convection", "--diffusivity", "--default-diffusivity",
        "--source", "--default-source", "--setnumber", "--size-in",    "--size-band",   "--reuse-mesh",
        "--order"};
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            opt.help = true;
            return opt;
        }
        if (arg.rfind("--", 0) != 0) {
            positional.push_back(arg);
        } else if (arg == "--allow-geo-commands") {
            opt.allow_geo_commands = true;
        } else {
            if (!valued.count(arg)) throw UsageError("unknown option " + arg);
            if (i + 1 >= argc) throw UsageError(arg + " needs a value");
            ++i;
            parse_valued(opt, arg, argv[i], i, once);
        }
    }
    refuse_two_conditions(opt);
    if (opt.reuse_mesh) {
        if (!positional.empty())
            throw UsageError("--reuse-mesh FOLDER takes the place of MODEL and OUTDIR, got " +
                             std::to_string(positional.size()) + " positional argument(s)");
        check_outdir(opt.outdir);
        opt.model = opt.outdir + "/" + kSavedMeshName;
        return opt;
    }
    if (positional.size() != 2)
        throw UsageError("expected MODEL and OUTDIR, got " + std::to_string(positional.size()) +
                         " positional argument(s)");
    opt.model = positional[0];
    opt.outdir = positional[1];
    check_outdir(opt.outdir);
    return opt;
}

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
           "  --size-in NAME=H          element size H inside and on the group (a .geo model)\n"
           "  --size-band W             width over which sizes grow from --size-in's back to the\n"
           "                            model's (default: twice the model's size)\n"
           "  --setnumber NAME=VALUE    as Gmsh's -setnumber, before the model is read: a variable\n"
           "                            the model tests with Exists(NAME), or a Gmsh option\n"
           "  --dirichlet NAME=VALUE    every node of the group gets VALUE\n"
           "  --neumann NAME=VALUE      outward flux D du/dn on the group's boundary edges/faces\n"
           "  --convection NAME=H,UINF  convection on the group's boundary edges/faces:\n"
           "                            D du/dn = -H (u - UINF), film coefficient H >= 0\n"
           "  --diffusivity NAME=VALUE  diffusivity (> 0) of the domain group's elements\n"
           "  --source NAME=VALUE       source of the domain group's elements\n"
           "  --default-diffusivity V   elements in no named domain group (default 1, > 0)\n"
           "  --default-source V        elements in no named domain group (default 0)\n"
           "  --reuse-mesh FOLDER       new conditions and materials on the mesh poisson-prep kept\n"
           "                            in FOLDER (mesh.msh), without meshing again\n"
           "  --allow-geo-commands      let a .geo model run programs and write files\n"
           "                            (System, Printf > file, Save, ...), refused otherwise\n";
}

}  // namespace prep
