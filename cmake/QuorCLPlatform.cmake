# What differs between the builds lives here: the module's file name and how it is linked.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(QUORCL_MODULE_BASENAME "QuorCL64")
else()
  set(QUORCL_MODULE_BASENAME "QuorCL")
endif()

# Unique symbols would keep the module loaded after dlclose; the host unloads it.
function(quorcl_module_compile_setup target)
  if(NOT WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -fno-gnu-unique)
  endif()
endfunction()

function(quorcl_module_link_setup target)
  if(WIN32)
    return()
  endif()
  # ZEBMain is the module's only export; the host services it imports are
  # resolved from the host executable when the module is loaded.
  target_link_options(${target} PRIVATE
    "-Wl,--version-script=${PROJECT_SOURCE_DIR}/host/ZEBExports.map")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${PROJECT_SOURCE_DIR}/host/ZEBExports.map")
endfunction()

# Executables that act as the host export the memory manager and the other host
# services, so that the module's undefined references bind to them at load.
function(quorcl_host_executable target)
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
  target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,quorhost>")
endfunction()
