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
