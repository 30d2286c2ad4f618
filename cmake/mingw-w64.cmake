# Cross build for 64-bit Windows with Debian's MinGW-w64 compilers (the posix
# thread model, which GoogleTest needs). Everything links the GCC runtime,
# the C++ library and winpthread statically, so the module and the programs
# need nothing but system DLLs. Test programs run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(MINGW_STATIC_RUNTIME "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${MINGW_STATIC_RUNTIME}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${MINGW_STATIC_RUNTIME}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${MINGW_STATIC_RUNTIME}")

# ctest and add_test run the .exe programs through Wine. Prefer the 64-bit
# loader directly: the `wine` wrapper looks for a 32-bit Wine first.
find_program(MORPHTOOLS_WINE NAMES wine64 wine
  PATHS /usr/lib/wine /usr/lib/x86_64-linux-gnu/wine /usr/bin NO_DEFAULT_PATH)
if(NOT MORPHTOOLS_WINE)
  find_program(MORPHTOOLS_WINE NAMES wine64 wine)
endif()
if(MORPHTOOLS_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MORPHTOOLS_WINE})
endif()
