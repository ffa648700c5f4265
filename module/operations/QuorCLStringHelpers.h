// Text between the host's text handles (no terminating zero), strings and
// text-wave elements. Failures are thrown: a host error code as
// QuorCLHostResult, the host's refusal of a new handle as std::bad_alloc.
#pragma once

#include <string>

#include "zeb/ZEBPlatform.h"

// The handle's text up to its first zero byte. The handle stays the caller's.
std::string GetStdStringFromHandle(Handle h);
// A new handle holding the string up to its first zero byte; the caller
// disposes of it.
Handle PutStdStringInHandle(std::string text);
// Stores the string into one element of a text wave.
void StoreStringInTextWave(std::string text, waveHndl wave, const QIndex* indices);
