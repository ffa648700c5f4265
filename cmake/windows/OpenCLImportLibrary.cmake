# Makes the OpenCL import library and header folder for the mingw build at
# configure time, and points FindOpenCL at them, so that find_package(OpenCL)
# and OpenCL::OpenCL work unchanged. Included by the mingw toolchain file.
#
# mingw-w64 ships no OpenCL import library; dlltool makes one from OpenCL.def.
# The headers are the machine's Khronos headers, reached through a folder that
# holds only a link to /usr/include/CL: adding /usr/include itself would put
# glibc's headers in front of mingw's.

get_property(_quorcl_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT _quorcl_in_try_compile)
  set(_quorcl_opencl_def "${CMAKE_CURRENT_LIST_DIR}/OpenCL.def")
  set(_quorcl_opencl_dir "${CMAKE_BINARY_DIR}/mingw-opencl")
  set(_quorcl_opencl_lib "${_quorcl_opencl_dir}/libOpenCL.dll.a")

  if(NOT EXISTS "${_quorcl_opencl_dir}/include/CL")
    file(MAKE_DIRECTORY "${_quorcl_opencl_dir}/include")
    file(CREATE_LINK /usr/include/CL "${_quorcl_opencl_dir}/include/CL" SYMBOLIC)
  endif()
  if("${_quorcl_opencl_def}" IS_NEWER_THAN "${_quorcl_opencl_lib}")
    execute_process(
      COMMAND "${QUORCL_MINGW_DLLTOOL}" -m i386:x86-64 -d "${_quorcl_opencl_def}" -l "${_quorcl_opencl_lib}"
      RESULT_VARIABLE _quorcl_dlltool_result)
    if(NOT _quorcl_dlltool_result EQUAL 0)
      message(FATAL_ERROR "dlltool could not make ${_quorcl_opencl_lib}")
    endif()
  endif()

  set(OpenCL_INCLUDE_DIR "${_quorcl_opencl_dir}/include" CACHE PATH "OpenCL headers for the mingw build")
  set(OpenCL_LIBRARY "${_quorcl_opencl_lib}" CACHE FILEPATH "OpenCL import library for the mingw build")
endif()
