# Fails when a file of a module layer includes a header of a layer it may not
# use. Every project header is included by its folder ("zeb/ZEBSupport.h").
#   cmake -DLAYER=<folder> -DALLOWED=<folder;...> -DFILES=<file;...> -DSTAMP=<file>
#         -P CheckLayerIncludes.cmake
cmake_minimum_required(VERSION 3.25)
set(failures "")
foreach(file IN LISTS FILES)
  file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX MATCH "\"([^\"]*)\"" _ "${line}")
    set(header "${CMAKE_MATCH_1}")
    string(REGEX MATCH "^[^/]*/" folder "${header}")
    string(REGEX REPLACE "/$" "" folder "${folder}")
    if(NOT folder IN_LIST ALLOWED)
      string(APPEND failures "  ${file}: #include \"${header}\"\n")
    endif()
  endforeach()
endforeach()
if(failures)
  list(JOIN ALLOWED "/, " allowed)
  message(FATAL_ERROR "The ${LAYER} layer may include only ${allowed}/ headers:\n${failures}")
endif()
file(TOUCH "${STAMP}")
