// results.xdmf; see xdmf_text.h.
#include "io/xdmf_text.h"

namespace {

// One reference to a dataset at the root of results.h5. `dims` lists the slowest index first,
// separated by blanks, and type and precision must match what was stored there, since a reader
// takes them from here.
std::string item(std::string const& dims, char const* type, std::size_t precision, char const* dataset)
{
    return "        <DataItem Dimensions=\"" + dims + "\" NumberType=\"" + type + "\" Precision=\"" +
           std::to_string(precision) + "\" Format=\"HDF\">results.h5:/" + dataset + "</DataItem>\n";
}

// `data` is the finished text of item(), nested unchanged, so it must already end its own line.
std::string attribute(char const* name, char const* kind, char const* centre, std::string const& data)
{
    return std::string("      <Attribute Name=\"") + name + "\" AttributeType=\"" + kind + "\" Center=\"" + centre +
           "\">\n" + data + "      </Attribute>\n";
}

}  // namespace

std::string xdmf_text(xdmf_layout const& layout)
{
    // `kind` must not be null; a default layout describes linear triangles.
    element_kind const& kind = *layout.kind;
    std::string const n = std::to_string(layout.nodes), e = std::to_string(layout.elements),
                      corners = std::to_string(kind.nodes_per_element), d = std::to_string(kind.dim);
    // For 8 triangles on 9 nodes the topology is "8 3", the geometry "9 2" and Ux "9".
    std::string text = "<?xml version=\"1.0\" ?>\n"
                       "<Xdmf Version=\"3.0\">\n"
                       "  <Domain>\n"
                       "    <Grid Name=\"mesh\" GridType=\"Uniform\">\n"
                       "      <Topology TopologyType=\"" +
                       std::string(kind.xdmf_name) + "\" NumberOfElements=\"" + e + "\" NodesPerElement=\"" + corners +
                       "\">\n" + item(e + " " + corners, "Int", layout.index_bytes, "topology") +
                       "      </Topology>\n"
                       "      <Geometry GeometryType=\"" +
                       std::string(kind.xdmf_geometry) + "\">\n" +
                       item(n + " " + d, "Float", layout.real_bytes, "geometry") + "      </Geometry>\n" +
                       attribute("Ux", "Scalar", "Node", item(n, "Float", layout.real_bytes, "Ux"));
    // These datasets have one row per element, hence the centre "Cell": 8 triangles give q as "8
    // 2" and q_magnitude and group as "8". The number type and the precision of group switch
    // together, because 4-byte integers and doubles of real_bytes are read differently.
    if (layout.element_fields)
        text += attribute("q", "Vector", "Cell", item(e + " " + d, "Float", layout.real_bytes, "q")) +
                attribute("q_magnitude", "Scalar", "Cell", item(e, "Float", layout.real_bytes, "q_magnitude")) +
                attribute("group", "Scalar", "Cell",
                          item(e, layout.group_integers ? "Int" : "Float",
                               layout.group_integers ? 4 : layout.real_bytes, "group"));
    return text + "    </Grid>\n"
                  "  </Domain>\n"
                  "</Xdmf>\n";
}
