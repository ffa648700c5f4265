// The module's locks and the order they nest in, the one place it is
// written; each lock's declaration points here. A lock is taken only inside
// those above it in this list (or alone), never the other way round.
//
// 1. The serialised drivers' work lock (QuorCLSerialisedDrivers::workMutex):
//    taken first, by an operation before any other, and held for the whole of
//    its OpenCL work on a platform whose driver is on the list; taken too,
//    once such a platform is known, for work that is not one pair's (the
//    device report, the choice of a device by type) and to let go of what a
//    store gave up (ReleaseUnderSerialisedLock).
// 2. The queue pool's mutex (QuorCLCommandQueueFactory::mutex): held for a
//    whole borrow, return or cleanup of the pool.
// 3. The context cache's mutex (QuorCLContextAndDeviceProvider::mutex):
//    alone, or inside the queue pool's when a borrow makes a new queue.
// 4. The platform listing's start-up lock (QuorCLPlatformListing.cpp): alone
//    or inside the two above, until every platform has started.
// 5. The serialised drivers' list lock (QuorCLSerialisedDrivers::listMutex):
//    inside the context cache's when a context is made, or alone, for no
//    longer than a lookup.
// 6. The program cache's mutex (QuorCLProgramCache::mutex) and the buffer
//    pool's (QuorCLBufferPool::mutex): alone or inside the work lock only,
//    never inside 2 to 5 nor one inside the other; nothing is called while
//    either is held (builds, buffers made and releases run outside it).
//
// Nothing takes another lock of the module under 4, 5 or 6; OpenCL calls run
// under 1 to 4 only.
#pragma once
