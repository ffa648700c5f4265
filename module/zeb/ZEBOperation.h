// What the host needs to register one operation: its command template, its
// output-variable lists, its record size and its execute function.
#pragma once

#include "zeb/ZEBSupport.h"

struct ZEBOperation {
    const char* cmdTemplate;
    const char* numVars;
    const char* strVars;
    int runtimeParamsSize;
    ExecuteFunction execute;
};

// The flag that registers an operation as callable from any host thread.
enum { kThreadsafeOperation = 2 };
