# Turns a file into a C++ source that holds its bytes, so that a program can
# carry a file built elsewhere (morphhost's view page template) without the
# tools that built it.
#
#   cmake -DINPUT=FILE -DOUTPUT=SOURCE.cpp -DNAME=kName -DNAMESPACE=ns -P embed_file.cmake
#
# The source defines `const unsigned char NAME[]` (the bytes and a 0 after
# them) and `const std::size_t NAME##Size` (the bytes without the 0).
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
# Sixty-four bytes a line.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){64})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT} by cmake/embed_file.cmake: do not edit.\n"
  "#include <cstddef>\n\n"
  "namespace ${NAMESPACE} {\n\n"
  "extern const unsigned char ${NAME}[];\n"
  "extern const std::size_t ${NAME}Size;\n"
  "const unsigned char ${NAME}[] = {\n${bytes}0};\n"
  "const std::size_t ${NAME}Size = ${size};\n\n"
  "} // namespace ${NAMESPACE}\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
