// One finite element: its data, its kind's reference data (filled by the
// kind's constructor) and the local stiffness matrix and load vector of
// -div(D grad u) = s, which it computes by its kind's kernel (element_kind.h).
//
// Storage: a mesh holds millions of these, so an element keeps its
// connectivity and coordinates inline, in an array its kind sizes for them
// (no heap block per element); the accessors give read-only views of it.
// A connectivity or coordinate matrix larger than the kind's goes to a
// block of its own. K and f exist only between compute_local_K_and_f and
// release_local_system, and the reference data is one copy for all.
#pragma once

#include <Eigen/Dense>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>

// The reference data of a quadrature kernel: weights, the shape values at
// the points (a row each) and the reference derivatives (dim rows each).
struct element_reference_rule {
    Eigen::VectorXd quadrature_weights;
    Eigen::MatrixXd shape_values;
    Eigen::MatrixXd shape_derivatives;
};

class general_element_class {
public:
    // Views of the element's own storage, read-only through the accessors.
    using conectivity_view = Eigen::Map<Eigen::VectorXd>;
    using coordinates_view = Eigen::Map<Eigen::MatrixXd>;

    general_element_class();
    // Virtual so that deleting through the base pointer is well defined.
    virtual ~general_element_class();
    // The views point into the object itself.
    general_element_class(general_element_class const&) = delete;
    general_element_class& operator=(general_element_class const&) = delete;

    void set_id(int id);
    void set_diff(double diff);
    void set_source(double source);
    void set_local_conectivity(Eigen::VectorXd const& conectivity);
    void set_local_coordinates(Eigen::MatrixXd const& coordinates);

    conectivity_view const& get_local_conectivity() const;
    coordinates_view const& get_local_coordinates() const;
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
    // quadrature points of its rule, for the kinds' constructors; `values`
    // is the kind's inline storage, room for nodes_per_element ids and
    // nodes_per_element x dim coordinates.
    template <std::size_t size>
    void set_kind(int type_code, int quadrature_points, double (&values)[size])
    {
        set_kind(type_code, quadrature_points, values, size);
    }

    // Small fields first, so that they share one word.
    int id;
    std::int8_t dim;
    std::int8_t nodes_per_element;
    std::uint8_t paraview_type;
    std::uint8_t n_quadrature_points;
    double diff;
    double source;
    conectivity_view local_conectivity;
    coordinates_view local_coordinates;
    // quadrature_weights, shape_values, shape_derivatives: one copy shared by
    // the kinds, empty, as the linear kinds' kernel is in closed form and the
    // quadratic kinds' rules are the kernel's own (p2_kernel.h).
    element_reference_rule const* reference;
    struct local_system_values {
        Eigen::MatrixXd local_K;
        Eigen::MatrixXd local_f;
    };
    std::unique_ptr<local_system_values> local_system;  // null: K and f empty

private:
    void set_kind(int type_code, int quadrature_points, double* values, std::size_t size);
    // A connectivity or coordinate matrix larger than the kind's inline room
    // (never in a checked mesh); once there, it stays there.
    struct spilled_values {
        Eigen::VectorXd conectivity;
        Eigen::MatrixXd coordinates;
        bool holds_conectivity = false;
        bool holds_coordinates = false;
    };
    spilled_values& spill();
    std::unique_ptr<spilled_values> spilled;
};

std::ostream& operator<<(std::ostream& s, general_element_class const& element);
