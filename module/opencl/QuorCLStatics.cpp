// The module's process-wide objects, defined in one translation unit so that
// they are constructed in this order and destroyed in the reverse one: at
// unload the kept buffers, the kept programs and the idle queues are released
// before the contexts they were made on. The lock of the drivers whose work
// runs serialised holds no OpenCL object.
//
// Lock order: the lock of a serialised driver, the queue pool's mutex, then
// the context cache's (inside a borrow that makes a queue), then the start-up
// lock of the platform listing. The program cache's mutex and the buffer
// pool's come last: each is taken under none of them or under a serialised
// driver's lock alone, and nothing is called while it is held (builds,
// buffers made and releases run outside it).
#include "opencl/QuorCLBufferPool.h"
#include "opencl/QuorCLCommandQueueFactory.h"
#include "opencl/QuorCLContextAndDeviceProvider.h"
#include "opencl/QuorCLProgramCache.h"
#include "opencl/QuorCLSerialisedDrivers.h"

QuorCLSerialisedDrivers serialisedDrivers;
QuorCLContextAndDeviceProvider contextAndDeviceProvider;
QuorCLCommandQueueFactory commandQueueFactory;
QuorCLProgramCache programCache;
QuorCLBufferPool bufferPool;
