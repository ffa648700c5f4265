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

enum { kThreadsafeOperation = 2 };

// The count follows from the entries written in the table.
extern const ZEBOperation kOperationTable[];
extern const int kNumOperations;
