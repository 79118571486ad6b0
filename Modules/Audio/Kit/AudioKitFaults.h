#pragma once
// The kit's fault point: a named call asks whether it should fail once with a given result, so the
// engine's fallbacks can be driven without a failing device. Nothing arms a fault outside the
// tests (Modules/Audio/Kit/Tests/AudioKitTestFaults.h). The system's thread.
#include "Modules/Audio/Kit/AudioKitResult.h"

/// FMOD_OK, or the result armed for `call` (the call's name, "init", "setSoftwareFormat"), which
/// is disarmed by this answer.
FMOD_RESULT TakeAudioKitFault(const char* call);

/// Arms `call` to fail `count` times with `result`; FMOD_OK disarms every call.
void ArmAudioKitFault(const char* call, FMOD_RESULT result, int count = 1);
