# 32-bit Linux build (-m32) on the 64-bit machine: 4-byte pointers, the i386
# OpenCL loader, the machine's Khronos headers; tests run on the i386 PoCL.
#
#   scripts/install-cross-deps.sh
#   scripts/setup-i386-opencl.sh build-i386/opencl-i386
#   scripts/build-googletest.sh cmake/toolchains/linux-i386.cmake build-i386/googletest
#   cmake -S . -B build-i386 --toolchain cmake/toolchains/linux-i386.cmake
#   cmake --build build-i386 -j8 && ctest --test-dir build-i386
#
# Naming the system makes CMake treat the build as a cross build, which is what
# lets CTest run the test executables through the emulator below.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_ASM_FLAGS_INIT -m32)
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -m32)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

set(OpenCL_INCLUDE_DIR /usr/include CACHE PATH "Khronos OpenCL headers")
set(OpenCL_LIBRARY /usr/lib/i386-linux-gnu/libOpenCL.so CACHE FILEPATH "i386 OpenCL ICD loader")

# GoogleTest built for this toolchain by scripts/build-googletest.sh; Debian's
# libgtest-dev is 64-bit only.
set(QUORCL_GTEST_ROOT "${CMAKE_BINARY_DIR}/googletest" CACHE PATH "GoogleTest installed for this toolchain")
list(PREPEND CMAKE_PREFIX_PATH "${QUORCL_GTEST_ROOT}")

# CTest runs the programs with the i386 PoCL's environment.
get_filename_component(_quorcl_source_dir "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
set(QUORCL_I386_OPENCL_DIR "${CMAKE_BINARY_DIR}/opencl-i386" CACHE PATH "i386 PoCL made by scripts/setup-i386-opencl.sh")
set(CMAKE_CROSSCOMPILING_EMULATOR "${_quorcl_source_dir}/scripts/i386-run.sh;--env;${QUORCL_I386_OPENCL_DIR}/opencl-env.sh")
