#include "operations/QuorCLStringHelpers.h"

#include <climits>
#include <memory>
#include <new>

#include "zeb/ZEBSupport.h"
#include "zeb/ZEBOwnedHandle.h"
#include "opencl/QuorCLOutcomeExceptions.h"

std::string GetStdStringFromHandle(Handle h) {
    if (h == nullptr) throw QuorCLHostResult(kNullTextHandle);
    const QIndex size = GetHandleSize(h);
    // The host's text services count in signed 32 bits.
    if (size < 0 || size >= INT_MAX) throw QuorCLHostResult(kStringTooLong);
    const int n = static_cast<int>(size);
    // The extra byte is for the terminating zero; the check above keeps n below INT_MAX, so n + 1
    // cannot overflow.
    std::unique_ptr<char[]> buffer(new char[n + 1]);
    if (const int code = GetCStringFromHandle(h, buffer.get(), n)) throw QuorCLHostResult(code);
    return std::string(buffer.get());
}

Handle PutStdStringInHandle(std::string text) {
    ZEBOwnedHandle h(NewHandle(static_cast<QIndex>(text.size())));
    if (h.get() == nullptr) throw std::bad_alloc();
    if (const int code = PutCStringInHandle(text.c_str(), h.get())) throw QuorCLHostResult(code);
    // Ownership passes to the caller only here, after the last step that can throw; until then the
    // wrapper holds the handle.
    return h.release();
}

void StoreStringInTextWave(std::string text, waveHndl wave, const QIndex* indices) {
    ZEBOwnedHandle temporary(PutStdStringInHandle(std::move(text)));
    if (const int code = MDSetTextWavePointValue(wave, indices, temporary.get()))
        throw QuorCLHostResult(code);
}
