// Decoding of the three resources of ID 1100 once the entries are read, whatever the
// file format that carried them.
#pragma once

#include <quorhost/Resources.h>

namespace quorhost {

// Fills the decoded views of `m` from its entries and notes what is missing or malformed.
void decodeKnownResources(ModuleResources& m);

}  // namespace quorhost
