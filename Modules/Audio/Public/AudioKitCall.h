#pragma once
// The engine's convention for kit calls whose failure it only reports: an error log entry
// "UNIT(LINE) : Error executing CALL (TEXT)" naming the calling unit, the line, the call as
// written and the kit's text for the result; the caller carries on with the values it had.
#include "Modules/Audio/Kit/AudioKitResult.h"

/// Writes the failure's log entry (the out-of-line half of CheckAudioKitCall).
void ReportAudioKitCallFailure(FMOD_RESULT result, const char* unit, int line, const char* callText);

/// True for FMOD_OK; otherwise reports the failure and returns false. Main thread. Inline: a
/// source's update checks about thirty calls, nearly all of which succeed.
inline bool CheckAudioKitCall(FMOD_RESULT result, const char* unit, int line, const char* callText)
{
    if (result == FMOD_OK)
        return true;
    ReportAudioKitCallFailure(result, unit, line, callText);
    return false;
}

/// Runs a kit call of the unit whose path `kAudioKitCallUnit` names, reporting its failure.
#define QUELT_AUDIO_KIT_CHECKED(call) CheckAudioKitCall((call), kAudioKitCallUnit, __LINE__, #call)
