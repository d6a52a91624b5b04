/*
 * Words the two refusals without testing the mesh: whether an element kind qualifies is judged
 * separately, by nonlinear_terms_supported.
 */
#include "input/linear_only_terms.h"

std::string curves_need_linear_elements(std::string const& folder)
{
    return folder + "/material_curves.txt: temperature-dependent diffusivities are solved on linear elements (types 5 "
                    "and 10) only";
}

std::string radiation_needs_linear_elements(char const* file)
{
    return std::string(file) + ": radiation is solved on linear elements (types 5 and 10) only";
}
