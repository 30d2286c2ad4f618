# The header-only libraries of morphhost and the host: CLI11 (morphhost's
# command line) and nlohmann/json (its reports, and the JSON of glTF files),
# from Debian's libcli11-dev and nlohmann-json3-dev. Both builds take them
# from /usr/include; the Windows cross build must not see the rest of that
# folder (glibc's headers), so each library's folder is linked into a folder of its own at configure time and
# only that folder is put on the include path.
set(MORPHTOOLS_HEADER_LIBRARIES ${CMAKE_BINARY_DIR}/header-libraries)
foreach(entry "CLI/CLI.hpp;libcli11-dev" "nlohmann/json.hpp;nlohmann-json3-dev")
  list(GET entry 0 header)
  list(GET entry 1 package)
  get_filename_component(folder ${header} DIRECTORY)
  unset(found CACHE)
  find_path(found ${header} PATHS /usr/include /usr/local/include
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT found)
    message(FATAL_ERROR "${header} not found: install Debian's ${package}")
  endif()
  file(MAKE_DIRECTORY ${MORPHTOOLS_HEADER_LIBRARIES})
  file(REMOVE ${MORPHTOOLS_HEADER_LIBRARIES}/${folder})
  file(CREATE_LINK ${found}/${folder} ${MORPHTOOLS_HEADER_LIBRARIES}/${folder} SYMBOLIC)
  unset(found CACHE)
endforeach()
add_library(header_libraries INTERFACE)
target_include_directories(header_libraries SYSTEM INTERFACE ${MORPHTOOLS_HEADER_LIBRARIES})
