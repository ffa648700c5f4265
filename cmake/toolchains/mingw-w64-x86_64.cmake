# 64-bit Windows build with Debian's mingw-w64; programs run under wine.
#
#   scripts/install-cross-deps.sh
#   scripts/setup-wine.sh build-win/wineprefix
#   scripts/build-googletest.sh cmake/toolchains/mingw-w64-x86_64.cmake build-win/googletest
#   cmake -S . -B build-win --toolchain cmake/toolchains/mingw-w64-x86_64.cmake
#   cmake --build build-win -j8 && ctest --test-dir build-win
#
# The posix-thread compilers are the ones with std::thread and std::mutex.
# Everything links the C and C++ runtimes and winpthread statically (-static),
# so a binary imports only Windows system DLLs and what it links by name
# (OpenCL.dll, Quor64.exe); none of the static runtime's symbols are exported.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(QUORCL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUORCL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUORCL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QUORCL_MINGW_TRIPLE}-windres)
set(QUORCL_MINGW_DLLTOOL ${QUORCL_MINGW_TRIPLE}-dlltool)

set(CMAKE_FIND_ROOT_PATH /usr/${QUORCL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -static)

# GoogleTest built for this toolchain by scripts/build-googletest.sh. It is added
# to the find root so that find_package(GTest) looks there and nowhere on the host.
set(QUORCL_GTEST_ROOT "${CMAKE_BINARY_DIR}/googletest" CACHE PATH "GoogleTest installed for this toolchain")
list(APPEND CMAKE_FIND_ROOT_PATH "${QUORCL_GTEST_ROOT}")

# CTest runs the .exe files headless under wine.
get_filename_component(_quorcl_source_dir "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
set(QUORCL_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH "wine prefix made by scripts/setup-wine.sh")
set(CMAKE_CROSSCOMPILING_EMULATOR "${_quorcl_source_dir}/scripts/wine-run.sh;--prefix;${QUORCL_WINEPREFIX}")

include("${_quorcl_source_dir}/cmake/windows/OpenCLImportLibrary.cmake")
