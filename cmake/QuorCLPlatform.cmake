# What differs between the builds lives here: the module's file name, how it is
# linked, and how an executable becomes the host that loads it.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(QUORCL_MODULE_BASENAME "QuorCL64")
else()
  set(QUORCL_MODULE_BASENAME "QuorCL")
endif()

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows/WindowsImportLibrary.cmake)
  # The module imports the memory, tick and module services from the host
  # executable by its file name, Quor64.exe.
  quorcl_windows_import_library(quorcl_quor64_imports ${CMAKE_CURRENT_LIST_DIR}/windows/Quor64.def)
  set(QUORCL_HOST_EXECUTABLE_NAME "Quor64")
  # The file version every host executable carries unless it names another.
  set(QUORCL_DEFAULT_HOST_FILE_VERSION "6.2.0.0")
endif()

# The module's code, wherever it is linked: into the module, or into a test
# executable that calls it directly.
function(quorcl_module_compile_setup target)
  target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:-Wall;-Wextra;-Wpedantic>")
  # Unique symbols would keep the module loaded after dlclose; the host unloads it.
  if(NOT WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -fno-gnu-unique)
  endif()
  # The host version from the version block; the emergency alert.
  if(WIN32)
    target_link_libraries(${target} PUBLIC version user32)
  endif()
endfunction()

function(quorcl_module_link_setup target)
  if(WIN32)
    # The .def names the file in the export directory and keeps ZEBMain the
    # only export.
    set(def "${PROJECT_SOURCE_DIR}/cmake/windows/${QUORCL_MODULE_BASENAME}.def")
    target_sources(${target} PRIVATE "${def}")
    target_link_libraries(${target} PRIVATE quorcl_quor64_imports)
    return()
  endif()
  # ZEBMain is the module's only export; the host services it imports are
  # resolved from the host executable when the module is loaded.
  target_link_options(${target} PRIVATE
    "-Wl,--version-script=${PROJECT_SOURCE_DIR}/module/zeb/ZEBExports.map")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${PROJECT_SOURCE_DIR}/module/zeb/ZEBExports.map")
endfunction()

# Executables that act as the host export the memory manager and the other host
# services, so that the module's references bind to them at load.
# On Windows the module imports those services from "Quor64.exe" by file name
# and learns the host version from that file's version block: every host
# executable is built as <its binary dir>/<target>/Quor64.exe and carries the
# version block of QUORCL_DEFAULT_HOST_FILE_VERSION, which
# quorcl_host_file_version() changes.
function(quorcl_host_executable target)
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
  target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,quorhost>")
  if(NOT WIN32)
    return()
  endif()
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME "${QUORCL_HOST_EXECUTABLE_NAME}"
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc")
  file(GENERATE OUTPUT "${rc}" INPUT "${PROJECT_SOURCE_DIR}/cmake/windows/HostVersion.rc.in" TARGET ${target})
  target_sources(${target} PRIVATE "${rc}")
  set_target_properties(${target} PROPERTIES QUORCL_HOST_VERSION_RC "${rc}")
  quorcl_host_file_version(${target} "${QUORCL_DEFAULT_HOST_FILE_VERSION}")
endfunction()

# quorcl_host_file_version(<target> <a.b.c.d> | NONE): the file version in the
# version block of a Windows host executable, or no version block at all.
# Nothing to do elsewhere: there the host exports its version as numbers.
function(quorcl_host_file_version target version)
  if(NOT WIN32)
    return()
  endif()
  if(version STREQUAL "NONE")
    get_target_property(rc ${target} QUORCL_HOST_VERSION_RC)
    get_target_property(sources ${target} SOURCES)
    list(REMOVE_ITEM sources "${rc}")
    set_target_properties(${target} PROPERTIES SOURCES "${sources}")
    return()
  endif()
  if(NOT version MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+$")
    message(FATAL_ERROR "${target}: a file version is four numbers, not ${version}")
  endif()
  string(REPLACE "." ", " commas "${version}")
  set_target_properties(${target} PROPERTIES QUORCL_HOST_FILE_VERSION "${version}" QUORCL_HOST_FILE_VERSION_COMMAS "${commas}")
endfunction()
