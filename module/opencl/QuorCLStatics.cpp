// The module's static objects, defined in one translation unit so that they
// are constructed in this order and destroyed in the reverse one: at unload
// the kept buffers and the idle queues are released before the contexts they
// were made on.
#include "opencl/QuorCLBufferPool.h"
#include "opencl/QuorCLCommandQueueFactory.h"
#include "opencl/QuorCLContextAndDeviceProvider.h"

QuorCLContextAndDeviceProvider contextAndDeviceProvider;
QuorCLCommandQueueFactory commandQueueFactory;
QuorCLBufferPool bufferPool;
