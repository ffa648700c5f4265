# The examples and what each prints when it works: "<script>|<regular expression>".
set(QUORCL_EXAMPLES_DIR "${PROJECT_SOURCE_DIR}/examples")
set(QUORCL_EXAMPLE_RESULTS
  "demo|a \\(float32, 8\\) = \\{10,11,12,13,14,15,16,17\\}"
  "add_from_source|a \\(float32, 8\\) = \\{10,11,12,13,14,15,16,17\\}"
  "add_from_binary|a \\(float32, 8\\) = \\{10,11,12,13,14,15,16,17\\}"
  "compile|W_CompiledBinary: int8, [1-9][0-9]*, "
  "device_report|\\[0\\] Type: \"(CPU|GPU|Accelerator|Unknown)\""
  "reduction|partial \\(float32, 4\\) = \\{60,188,316,444\\}"
  "two_dimensional|\\[3\\]: 40, 400, 4000"
  "build_error|QuorCLCompile: error 10002: OpenCL returned an error")

# quorcl_example_entry(<entry> <script variable> <expected variable>): the two
# parts of one entry of the list.
function(quorcl_example_entry entry script expected)
  string(FIND "${entry}" "|" bar)
  string(SUBSTRING "${entry}" 0 ${bar} name)
  math(EXPR bar "${bar} + 1")
  string(SUBSTRING "${entry}" ${bar} -1 pattern)
  set(${script} "${name}" PARENT_SCOPE)
  set(${expected} "${pattern}" PARENT_SCOPE)
endfunction()
