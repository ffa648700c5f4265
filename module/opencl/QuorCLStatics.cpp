// The module's process-wide objects, defined in one translation unit so that
// they are constructed in this order and destroyed in the reverse one: at
// unload the kept buffers, the kept programs and the idle queues are released
// before the contexts they were made on. The lock of the drivers whose work
// runs serialised holds no OpenCL object. Their locks nest in the order of
// QuorCLLockOrder.h.
#include "opencl/QuorCLBufferPool.h"
#include "opencl/QuorCLCommandQueueFactory.h"
#include "opencl/QuorCLContextAndDeviceProvider.h"
#include "opencl/QuorCLLockOrder.h"
#include "opencl/QuorCLProgramCache.h"
#include "opencl/QuorCLSerialisedDrivers.h"

QuorCLSerialisedDrivers serialisedDrivers;
QuorCLContextAndDeviceProvider contextAndDeviceProvider;
QuorCLCommandQueueFactory commandQueueFactory;
QuorCLProgramCache programCache;
QuorCLBufferPool bufferPool;
