// The module's process-wide objects, defined in one translation unit so that
// they are constructed in this order and destroyed in the reverse one: at
// unload the kept programs and the idle queues are released before the
// contexts they were made on.
//
// Lock order: the queue pool's mutex, then the context cache's (inside a
// borrow that makes a queue), then the start-up lock of the platform listing.
// The program cache's mutex is held alone: builds and releases run outside
// it, and nothing is called while it is held.
#include "opencl/QuorCLCommandQueueFactory.h"
#include "opencl/QuorCLContextAndDeviceProvider.h"
#include "opencl/QuorCLProgramCache.h"

QuorCLContextAndDeviceProvider contextAndDeviceProvider;
QuorCLCommandQueueFactory commandQueueFactory;
QuorCLProgramCache programCache;
