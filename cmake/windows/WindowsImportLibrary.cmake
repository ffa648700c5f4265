# quorcl_windows_import_library(<target> <file.def>)
# Makes, at build time, the import library described by a .def file (its LIBRARY
# line names the DLL or executable that exports the functions) and gives it as
# the INTERFACE library <target>: linking <target> builds the import library
# first and imports from that file at run time. For files whose import library
# mingw-w64 does not ship, such as the host executable Quor64.exe.
function(quorcl_windows_import_library target def_file)
  get_filename_component(def_file "${def_file}" ABSOLUTE)
  get_filename_component(def_name "${def_file}" NAME_WE)
  set(import_library "${CMAKE_CURRENT_BINARY_DIR}/lib${def_name}.dll.a")
  add_custom_command(
    OUTPUT "${import_library}"
    COMMAND "${QUORCL_MINGW_DLLTOOL}" -m i386:x86-64 -d "${def_file}" -l "${import_library}"
    DEPENDS "${def_file}"
    COMMENT "Making the import library for ${def_name}"
    VERBATIM)
  add_custom_target(${target}_import_library DEPENDS "${import_library}")
  add_library(${target} INTERFACE)
  add_dependencies(${target} ${target}_import_library)
  target_link_libraries(${target} INTERFACE "${import_library}")
endfunction()
