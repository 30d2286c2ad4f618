# meshoptimizer, for the meshopt-compressed buffer views of glTF files: the
# Linux build links Debian's libmeshoptimizer-dev; the Windows cross build
# compiles the codecs and filters of the same version from third_party/
# (Debian has no MinGW build of the library). Either way the target
# `meshopt_codecs` gives the library and its header <meshoptimizer.h>.
if(WIN32)
  add_library(meshopt_codecs STATIC
    ${CMAKE_SOURCE_DIR}/third_party/meshoptimizer/vertexcodec.cpp
    ${CMAKE_SOURCE_DIR}/third_party/meshoptimizer/indexcodec.cpp
    ${CMAKE_SOURCE_DIR}/third_party/meshoptimizer/vertexfilter.cpp)
  # Another project's code, built as it is: its warnings are not ours to fail on.
  target_compile_options(meshopt_codecs PRIVATE -w)
  target_compile_definitions(meshopt_codecs PRIVATE NDEBUG)
  target_include_directories(meshopt_codecs SYSTEM INTERFACE ${CMAKE_SOURCE_DIR}/third_party/meshoptimizer)
else()
  find_package(meshoptimizer CONFIG QUIET)
  if(NOT meshoptimizer_FOUND)
    message(FATAL_ERROR "meshoptimizer not found: install Debian's libmeshoptimizer-dev")
  endif()
  add_library(meshopt_codecs INTERFACE)
  target_link_libraries(meshopt_codecs INTERFACE meshoptimizer::meshoptimizer)
endif()
