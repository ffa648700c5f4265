// The (platform, device) pair that the /PLTM, /DEV and /DTYP flags of a
// QuorCL or QuorCLCompile record name. Both records carry these flags under
// the same field names.
#pragma once

#include "zeb/ZEBErrorCodes.h"
#include "opencl/QuorCLDeviceSelection.h"
#include "operations/QuorCLMessages.h"
#include "operations/QuorCLRounding.h"
#include "operations/QuorCLStringHelpers.h"

struct QuorCLTarget {
    int platform = 0;
    int device = 0;
};

// QuorCL refuses a negative platform or device value; QuorCLCompile rounds
// whatever it is given.
enum class QuorCLIndexSign { kRefuseNegative, kRoundAsGiven };

// The platform index of /PLTM; 0 without it.
template <typename Record>
int ReadPlatformFlag(const Record& p, QuorCLIndexSign sign, QuorCLTarget* target) {
    if (!p.PLTMFlagEncountered) return kNoError;
    if (sign == QuorCLIndexSign::kRefuseNegative && p.platform < 0) return kNegativeValue;
    target->platform = RoundToInt(p.platform);
    return kNoError;
}

// The device index of /DEV, or of the first device of the /DTYP type on the
// target's platform; 0 with neither. Throws what reading the type string and
// GetFirstDeviceOfType throw.
template <typename Record>
int ResolveDeviceFlags(const Record& p, QuorCLIndexSign sign, QuorCLTarget* target) {
    if (p.DEVFlagEncountered && p.DTYPFlagEncountered) {
        ZEBNotice(kDevAndDtypMessage);
        return kBadFlagCombinationOrMissing;
    }
    if (p.DEVFlagEncountered) {
        if (sign == QuorCLIndexSign::kRefuseNegative && p.device < 0) return kNegativeValue;
        target->device = RoundToInt(p.device);
    }
    if (p.DTYPFlagEncountered) {
        if (p.deviceType == nullptr) return kNullTextHandle;
        target->device =
            GetFirstDeviceOfType(target->platform, GetStdStringFromHandle(p.deviceType));
    }
    return kNoError;
}
