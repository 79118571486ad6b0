#include "Modules/Audio/Public/AudioKitCall.h"

#include <cstdio>

#include "Runtime/Core/Logging/ReportError.h"

bool CheckAudioKitCall(FMOD_RESULT result, const char* unit, int line, const char* callText)
{
    if (result == FMOD_OK)
        return true;
    char message[1024];
    snprintf(message, sizeof(message), "%s(%d) : Error executing %s (%s)", unit, line, callText,
        AudioKitErrorText(result));
    ReportError(message);
    return false;
}
