# The module's identity, read from module/QuorCLIdentity.json: the operations
# it registers and lists in ZEBC, the minimum host version of ZEBI and ZEBMain,
# the messages of STR# (module errors 10001, 10002, ...). The version number is
# the project's. Each consumer fills a template of its own with the variables
# below (configure_file ... @ONLY), so that nothing is written twice:
#   QUORCL_RESOURCE_ID, QUORCL_MODULE_INFO_FIRST_FIELD,
#   QUORCL_MINIMUM_HOST_VERSION, QUORCL_OPERATION_CATEGORY
#   QUORCL_VERSION_COMMAS                      "1, 0, 2, 0"
#   QUORCL_OPERATION_NAMES                     a CMake list, registration order
#   QUORCL_ZEBC_ASM, QUORCL_STR_ASM            the lists as assembler data
#   QUORCL_ZEBC_RC, QUORCL_STR_RC              the lists as resource-script data
#   QUORCL_OPERATION_TABLE_CPP                 the module's registration entries
#   QUORCL_MESSAGE_CODE_CHECKS_CPP             the error codes agree with STR#
#   QUORCL_WAVE_LIST_CHECKS_CPP                the records hold the templates' wave lists
#   QUORCL_RECORD_SIZE_CHECKS_CPP              the records' sizes in both layouts
#   QUORCL_OPERATIONS_CPP, QUORCL_MESSAGES_CPP what the tests expect
set(QUORCL_IDENTITY_FILE "${PROJECT_SOURCE_DIR}/module/QuorCLIdentity.json")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${QUORCL_IDENTITY_FILE}")

function(_quorcl_identity_fail message)
  message(FATAL_ERROR "${QUORCL_IDENTITY_FILE}: ${message}")
endfunction()

# Every text goes verbatim into C++, assembler and resource-script strings:
# printable ASCII without quotes or backslashes needs no escaping in any of them.
function(_quorcl_identity_text out)
  string(JSON value ERROR_VARIABLE error GET "${_identity}" ${ARGN})
  if(error)
    _quorcl_identity_fail("${error}")
  endif()
  list(JOIN ARGN " " where)
  if(NOT value MATCHES "^[ -~]*$" OR value MATCHES "[\"\\\\]")
    _quorcl_identity_fail("${where}: \"${value}\" holds a quote, a backslash or a character that is not printable ASCII")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

function(_quorcl_identity_matching out regex)
  _quorcl_identity_text(value ${ARGN})
  if(NOT value MATCHES "${regex}")
    list(JOIN ARGN " " where)
    _quorcl_identity_fail("${where}: \"${value}\" is not of the form ${regex}")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# The last index of the list under `key`, which must not be empty.
function(_quorcl_identity_last_index out key)
  string(JSON count LENGTH "${_identity}" ${key})
  if(count EQUAL 0)
    _quorcl_identity_fail("no ${key}")
  endif()
  math(EXPR last "${count} - 1")
  set(${out} ${last} PARENT_SCOPE)
endfunction()

function(_quorcl_read_identity)
  file(READ "${QUORCL_IDENTITY_FILE}" _identity)
  _quorcl_identity_matching(QUORCL_RESOURCE_ID "^[0-9]+$" resourceID)
  _quorcl_identity_matching(QUORCL_MODULE_INFO_FIRST_FIELD "^[0-9]+$" moduleInfoFirstField)
  _quorcl_identity_matching(QUORCL_MINIMUM_HOST_VERSION "^[0-9]+$" minimumHostVersion)
  _quorcl_identity_matching(QUORCL_OPERATION_CATEGORY "^0x[0-9A-Fa-f][0-9A-Fa-f]?[0-9A-Fa-f]?[0-9A-Fa-f]?$" operationCategory)

  set(_tweak "${PROJECT_VERSION_TWEAK}")
  if(_tweak STREQUAL "")
    set(_tweak 0)
  endif()
  set(QUORCL_VERSION_COMMAS "${PROJECT_VERSION_MAJOR}, ${PROJECT_VERSION_MINOR}, ${PROJECT_VERSION_PATCH}, ${_tweak}")

  set(QUORCL_STR_ASM "")
  set(QUORCL_STR_RC "")
  set(QUORCL_MESSAGES_CPP "")
  set(QUORCL_MESSAGE_CODE_CHECKS_CPP "")
  _quorcl_identity_last_index(_last messages)
  foreach(i RANGE ${_last})
    _quorcl_identity_matching(code "^k[A-Za-z0-9]+$" messages ${i} code)
    _quorcl_identity_matching(text "^.+$" messages ${i} text)
    math(EXPR position "${i} + 1")
    string(APPEND QUORCL_STR_ASM "        .asciz \"${text}\"\n")
    string(APPEND QUORCL_STR_RC "    \"${text}\\0\",\n")
    string(APPEND QUORCL_MESSAGES_CPP "    \"${text}\",\n")
    string(APPEND QUORCL_MESSAGE_CODE_CHECKS_CPP
      "static_assert(${code} == kFirstModuleError + ${position}, \"${code}: message ${position} of STR#\");\n")
  endforeach()

  set(QUORCL_OPERATION_NAMES "")
  set(QUORCL_ZEBC_ASM "")
  set(QUORCL_ZEBC_RC "")
  set(QUORCL_OPERATION_TABLE_CPP "")
  set(QUORCL_OPERATIONS_CPP "")
  set(QUORCL_WAVE_LIST_CHECKS_CPP "")
  set(QUORCL_RECORD_SIZE_CHECKS_CPP "")
  _quorcl_identity_last_index(_last operations)
  foreach(i RANGE ${_last})
    # The template in pieces, for lines of a readable length.
    string(JSON pieces LENGTH "${_identity}" operations ${i} template)
    math(EXPR last_piece "${pieces} - 1")
    set(template "")
    set(template_cpp "")
    foreach(p RANGE ${last_piece})
      _quorcl_identity_text(piece operations ${i} template ${p})
      string(APPEND template "${piece}")
      string(APPEND template_cpp "\n     \"${piece}\"")
    endforeach()
    # The host names an operation by the first word of its template.
    if(NOT template MATCHES "^([A-Za-z][A-Za-z0-9]*)( |$)")
      _quorcl_identity_fail("operation ${i}: the template \"${template}\" does not begin with the operation's name")
    endif()
    set(name "${CMAKE_MATCH_1}")
    if(name IN_LIST QUORCL_OPERATION_NAMES)
      _quorcl_identity_fail("two operations named ${name}")
    endif()
    list(APPEND QUORCL_OPERATION_NAMES "${name}")
    _quorcl_identity_text(num_vars operations ${i} numVars)
    _quorcl_identity_text(str_vars operations ${i} strVars)
    _quorcl_identity_matching(record "^[A-Za-z_][A-Za-z0-9_]*$" operations ${i} record)
    _quorcl_identity_matching(execute "^[A-Za-z_][A-Za-z0-9_]*$" operations ${i} execute)
    # The record's size in bytes as the host lays it out from the template,
    # in the 64-bit and the 32-bit layout.
    _quorcl_identity_matching(bytes64 "^[0-9]+$" operations ${i} recordBytes 64-bit)
    _quorcl_identity_matching(bytes32 "^[0-9]+$" operations ${i} recordBytes 32-bit)
    set(record_bytes "(sizeof(void*) == 8 ? ${bytes64} : ${bytes32})")
    string(APPEND QUORCL_RECORD_SIZE_CHECKS_CPP
      "static_assert(sizeof(${record}) == ${record_bytes}, \"${name}'s record\");\n")

    string(APPEND QUORCL_ZEBC_ASM "        .asciz \"${name}\"\n        .2byte ${QUORCL_OPERATION_CATEGORY}\n")
    string(APPEND QUORCL_ZEBC_RC "    \"${name}\\0\", ${QUORCL_OPERATION_CATEGORY},\n")
    string(APPEND QUORCL_OPERATION_TABLE_CPP
      "    {${template_cpp},\n"
      "     \"${num_vars}\", \"${str_vars}\", sizeof(${record}),\n"
      "     ExecuteWithRecord<${record}, ${execute}>},\n")
    string(APPEND QUORCL_OPERATIONS_CPP
      "    {\"${name}\",${template_cpp},\n"
      "     \"${num_vars}\", \"${str_vars}\", ${record_bytes}},\n")
    # A list of waves in the template ("wave[12]:dataWaves") has a slot per
    # wave in the record, under the list's name.
    string(REGEX MATCHALL "wave\\[[0-9]+\\]:[A-Za-z_][A-Za-z0-9_]*" wave_lists "${template}")
    foreach(list IN LISTS wave_lists)
      string(REGEX MATCH "^wave\\[([0-9]+)\\]:(.*)$" _ "${list}")
      string(APPEND QUORCL_WAVE_LIST_CHECKS_CPP
        "static_assert(sizeof(${record}::${CMAKE_MATCH_2}) / sizeof(waveHndl) == ${CMAKE_MATCH_1},\n"
        "              \"${name}'s ${list}: one record slot per wave\");\n")
    endforeach()
  endforeach()

  foreach(var QUORCL_RESOURCE_ID QUORCL_MODULE_INFO_FIRST_FIELD QUORCL_MINIMUM_HOST_VERSION
              QUORCL_OPERATION_CATEGORY QUORCL_VERSION_COMMAS QUORCL_OPERATION_NAMES
              QUORCL_ZEBC_ASM QUORCL_STR_ASM QUORCL_ZEBC_RC QUORCL_STR_RC
              QUORCL_OPERATION_TABLE_CPP QUORCL_MESSAGE_CODE_CHECKS_CPP QUORCL_WAVE_LIST_CHECKS_CPP
              QUORCL_RECORD_SIZE_CHECKS_CPP
              QUORCL_OPERATIONS_CPP QUORCL_MESSAGES_CPP)
    set(${var} "${${var}}" PARENT_SCOPE)
  endforeach()
endfunction()

_quorcl_read_identity()
