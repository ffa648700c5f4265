// What the host itself uses of its memory manager, beyond the exported C services.
#pragma once

#include <quorhost/Abi.h>

#include <string>

namespace quorhost::memory {

// Handles the host makes for itself (text parameters): real handles of the memory
// manager, but armed allocation faults are kept for the module's own calls.
Handle newHostHandle(QIndex size);
Handle newHostTextHandle(const std::string& text);
// Copies the bytes of a live handle; false for null or a handle it does not know.
bool copyHandleText(Handle h, std::string* text);

}  // namespace quorhost::memory
