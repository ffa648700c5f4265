// The command templates of the module's three operations, as the module
// registers them: those of module/QuorCLIdentity.json.
#pragma once

#include "QuorCLIdentity.h"

namespace quorhost::test {

constexpr const char* kQuorCLTemplate = identity::operationNamed("QuorCL").cmdTemplate;
constexpr const char* kQuorCLCompileTemplate = identity::operationNamed("QuorCLCompile").cmdTemplate;
constexpr const char* kQuorCLInfoTemplate = identity::operationNamed("QuorCLInfo").cmdTemplate;

}  // namespace quorhost::test
