// The console report of one element: number, node indices, coordinates,
// stiffness matrix and load vector, each matrix boxed by print_matrix.
#include "io/print_matrix.h"
#include "mesh/general_element_class.h"

std::ostream& operator<<(std::ostream& s, general_element_class const& element)
{
    s << "Element " << element.id << " is made of the nodes:" << std::endl;
    Eigen::MatrixXd const nodes = element.local_conectivity.transpose();
    print_matrix(nodes, s);
    s << "with coordinates:" << std::endl;
    print_matrix(element.local_coordinates, s);
    s << "Its stiffness matrix is:" << std::endl;
    print_matrix(element.get_local_K(), s);
    s << "and force vector:" << std::endl;
    print_matrix(element.get_local_f(), s);
    return s;
}
