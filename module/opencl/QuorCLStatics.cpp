// The module's two static objects, defined in one translation unit so that
// they are constructed in this order and destroyed in the reverse one: at
// unload the idle queues are released before the contexts they were made on.
#include "opencl/QuorCLCommandQueueFactory.h"
#include "opencl/QuorCLContextAndDeviceProvider.h"

QuorCLContextAndDeviceProvider contextAndDeviceProvider;
QuorCLCommandQueueFactory commandQueueFactory;
