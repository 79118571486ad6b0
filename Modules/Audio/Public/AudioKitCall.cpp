/*
 * Formats a failed kit call into one log line, cut to 1023 characters when the call text is long.
 */
#include "Modules/Audio/Public/AudioKitCall.h"

#include <cstdio>

#include "Runtime/Core/Logging/ReportError.h"

void ReportAudioKitCallFailure(FMOD_RESULT result, const char* unit, int line, const char* callText)
{
    char message[1024];
    snprintf(message, sizeof(message), "%s(%d) : Error executing %s (%s)", unit, line, callText,
        AudioKitErrorText(result));
    ReportError(message);
}
