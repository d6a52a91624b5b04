// One finite element: its data, its kind's reference data (filled by the
// kind's constructor) and the local stiffness matrix and load vector of
// -div(D grad u) = s, which it computes by its kind's kernel (element_kind.h).
#pragma once

#include <Eigen/Dense>
#include <ostream>

class general_element_class {
public:
    general_element_class();
    // Virtual so that deleting through the base pointer is well defined.
    virtual ~general_element_class();

    void set_id(int id);
    void set_diff(double diff);
    void set_source(double source);
    void set_local_conectivity(Eigen::VectorXd const& conectivity);
    void set_local_coordinates(Eigen::MatrixXd const& coordinates);

    Eigen::VectorXd const& get_local_conectivity() const;
    Eigen::MatrixXd const& get_local_coordinates() const;
    Eigen::MatrixXd const& get_local_K() const;
    Eigen::MatrixXd const& get_local_f() const;
    int get_dim() const;
    int get_nodes_per_element() const;
    int get_paraview_type() const;

    void compute_local_K_and_f();
    // Frees K and f (empty until the next compute_local_K_and_f): a run
    // that sums each element's terms as soon as they are made keeps one
    // element's at a time.
    void release_local_system();
    // False when extreme input (diffusivity, source, needle-shaped elements)
    // drove K or f out of the range of double.
    bool has_finite_local_system() const;

    friend std::ostream& operator<<(std::ostream& s, general_element_class const& element);

protected:
    // The kind's fields (dimension, node count, cell type) and the number of
    // quadrature points of its rule, for the kinds' constructors.
    void set_kind(int type_code, int quadrature_points);

    int id;
    int dim;
    double diff;
    int paraview_type;
    Eigen::VectorXd local_conectivity;
    Eigen::MatrixXd local_coordinates;
    double source;
    int nodes_per_element;
    int n_quadrature_points;
    // Empty: the linear kinds' kernel is in closed form, and the quadratic
    // kinds' rules are the kernel's own (p2_kernel.h), one copy for all
    // elements instead of one per element.
    Eigen::VectorXd quadrature_weights;
    Eigen::MatrixXd shape_values;
    Eigen::MatrixXd shape_derivatives;
    Eigen::MatrixXd local_K;
    Eigen::MatrixXd local_f;
};

std::ostream& operator<<(std::ostream& s, general_element_class const& element);
