#pragma once
// The managed side of a script-made clip's kit callbacks. The reader hands the clip's PCM reader
// one shared managed float array of 4096 floats: every script clip takes turns on it under one
// lock, and a kit request for more than the array holds is served in pieces, so the array's length
// word never promises more storage than it has. The kit's mixer and stream threads (attached for
// the length of each call), or the main thread when a sample is read whole at creation.
#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

/// The floats the shared array holds.
constexpr unsigned int kAudioScriptClipScratchFloats = 4096;

/// Fills `bytes` bytes at `destination` from the reader of `clip` (its managed object). After a
/// managed exception (logged against `instanceID`) the bytes not yet served keep what they held.
/// Nothing happens without a bound runtime or without a managed object.
void ReadScriptClipSamples(MonoDomain* domain, ScriptingObjectPtr clip, int32_t instanceID, void* destination,
    unsigned int bytes);
/// Tells the clip's position callback that playback moved to `position` sample frames.
void SetScriptClipPosition(MonoDomain* domain, ScriptingObjectPtr clip, int32_t position);
/// Lets the shared array go (the domain that made it is going away).
void ReleaseAudioScriptClipScratchArray();
