// Writing groups.json by hand: a fixed, small shape needs no JSON library.
#include "groups_json.h"

#include <cstdio>
#include <sstream>

#include "io/input_table_registry.h"
#include "mesh/boundary_role.h"

namespace prep {

namespace {

std::string quoted(const std::string& s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// 17 significant digits, always with a fraction or exponent so that every
// reader sees a floating-point number.
std::string number(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    std::string s = buf;
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

std::string id_list(const std::vector<std::size_t>& ids)
{
    std::string s = "[";
    for (std::size_t k = 0; k < ids.size(); ++k) {
        if (k) s += ", ";
        s += std::to_string(ids[k]);
    }
    return s + "]";
}

}  // namespace

std::string groups_json(const InputTables& t)
{
    std::ostringstream out;
    out << "{\n  \"format\": 1,\n  \"dimension\": " << t.dim << ",\n  \"groups\": [";
    bool first = true;
    // The mappings, then the insulated groups: older readers find the
    // mappings where they were.
    for (const std::vector<MappingCount>* list : {&t.mappings, &t.insulated})
        for (const MappingCount& m : *list) {
            out << (first ? "\n" : ",\n") << "    {\"name\": " << quoted(m.name) << ", \"kind\": " << quoted(m.option)
                << ", ";
            first = false;
            // A boundary group's values under its role's keys; the others' one value.
            const boundary_role* role = boundary_role_of_group(m.option.c_str());
            const double values[2] = {m.value, m.u_inf};
            const int value_count = role ? boundary_table(role->role, t.dim).value_columns : 1;
            for (int k = 0; k < value_count; ++k)
                out << '"' << (role ? role->value_keys[k] : "value") << "\": " << number(values[k]) << ", ";
            if (!m.curve.empty()) {
                out << "\"curve\": [";
                for (std::size_t k = 0; k < m.curve.size(); ++k)
                    out << (k ? ", [" : "[") << number(m.curve[k].first) << ", " << number(m.curve[k].second) << "]";
                out << "], ";
            }
            if (m.option == "dirichlet" || m.option == "insulated")
                out << "\"nodes\": ";
            else if (role)
                out << "\"table\": " << quoted(boundary_table(role->role, t.dim).file) << ", \"records\": ";
            else
                out << "\"elements\": ";
            out << id_list(m.ids) << "}";
        }
    out << (first ? "]\n}\n" : "\n  ]\n}\n");
    return out.str();
}

}  // namespace prep
