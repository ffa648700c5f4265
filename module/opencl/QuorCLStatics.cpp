// The module's static objects, defined in one translation unit so that they
// are constructed in this order and destroyed in the reverse one: at unload
// the kept buffers and the idle queues are released before the contexts they
// were made on. The lock of the drivers whose work runs serialised holds no
// OpenCL object.
#include "opencl/QuorCLBufferPool.h"
#include "opencl/QuorCLCommandQueueFactory.h"
#include "opencl/QuorCLContextAndDeviceProvider.h"
#include "opencl/QuorCLSerialisedDrivers.h"

QuorCLSerialisedDrivers serialisedDrivers;
QuorCLContextAndDeviceProvider contextAndDeviceProvider;
QuorCLCommandQueueFactory commandQueueFactory;
QuorCLBufferPool bufferPool;
