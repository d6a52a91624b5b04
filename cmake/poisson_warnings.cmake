# The warnings every target of the project compiles with. Each target links
# poisson_warnings (PRIVATE, so they never reach a consumer's own code); the
# fuzz folder, which may be configured as a project of its own, includes this
# file too.
include_guard(GLOBAL)
if(NOT TARGET poisson_warnings)
  add_library(poisson_warnings INTERFACE)
  target_compile_options(poisson_warnings INTERFACE -Wall -Wextra)
endif()
