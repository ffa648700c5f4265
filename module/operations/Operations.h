// The execute functions of the module's three operations, each declared in
// its own header. The host calls them on any thread; each returns 0 or a
// host error code and lets nothing escape.
#pragma once

#include "operations/QuorCL.h"
#include "operations/QuorCLCompile.h"
#include "operations/QuorCLInfo.h"
