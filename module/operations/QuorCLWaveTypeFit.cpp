#include "operations/QuorCLWaveTypeFit.h"

#include "zeb/ZEBTypeCodes.h"
#include "zeb/ZEBWaveTypes.h"

bool WaveTypeMismatches(int waveType, const QuorCLMemoryUse& use, QuorCLAddressQualifier address,
                        const std::optional<QuorCLDeclaredType>& declared) {
    if (!declared) return false;
    const bool onPointer = use.buffer && declared->pointer &&
                           (address == QuorCLAddressQualifier::kGlobal ||
                            address == QuorCLAddressQualifier::kConstant);
    const bool byValue =
        use.byValue && !declared->pointer && address == QuorCLAddressQualifier::kPrivate;
    if (!onPointer && !byValue) return false;
    // The part of a complex wave, signed or not alike.
    const ZEBWaveType* row = FindNumericWaveType(waveType & ~(kComplexBit | kUnsignedBit));
    if (row == nullptr) return false;
    const QuorCLScalarKind kind = row->value.format == kFloatFormat
                                      ? QuorCLScalarKind::kFloatingPoint
                                      : QuorCLScalarKind::kInteger;
    return kind != declared->kind ||
           static_cast<std::size_t>(row->value.bytes) != declared->scalarBytes;
}
