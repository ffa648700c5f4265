// The three operations the module registers, in registration order, with
// their command templates, output-variable lists and record sizes.
#pragma once

#include "host/ZEBSupport.h"

struct ZEBOperation {
    const char* cmdTemplate;
    const char* numVars;
    const char* strVars;
    int runtimeParamsSize;
    ExecuteFunction execute;
};

enum { kThreadsafeOperation = 2, kNumOperations = 3 };

extern const ZEBOperation kOperationTable[kNumOperations];
