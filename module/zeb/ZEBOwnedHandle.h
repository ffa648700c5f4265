// Owns a block the module took from the host's memory manager (a handle or a
// pointer) and gives it back on every path.
#pragma once

#include "zeb/ZEBPlatform.h"

template <typename Block, void (*Dispose)(Block)>
class ZEBOwnedBlock {
public:
    explicit ZEBOwnedBlock(Block b = nullptr) : block(b) {}
    ~ZEBOwnedBlock() {
        if (block != nullptr) Dispose(block);
    }
    ZEBOwnedBlock(const ZEBOwnedBlock&) = delete;
    ZEBOwnedBlock& operator=(const ZEBOwnedBlock&) = delete;

    Block get() const { return block; }
    Block release() {
        Block b = block;
        block = nullptr;
        return b;
    }

private:
    Block block;
};

using ZEBOwnedHandle = ZEBOwnedBlock<Handle, DisposeHandle>;
using ZEBOwnedPtr = ZEBOwnedBlock<Ptr, DisposePtr>;
