/*
 * Keeps a small fixed table of armed faults, matched by the text of the call's name. A slot is
 * live while its count is above zero; each take uses up one count, and unarmed calls get FMOD_OK.
 */
#include "Modules/Audio/Kit/AudioKitFaults.h"

#include <cstring>

namespace
{
struct ArmedAudioKitFault
{
    const char* call = nullptr;
    FMOD_RESULT result = FMOD_OK;
    int count = 0;
};

constexpr int kArmedAudioKitFaultSlots = 8;
ArmedAudioKitFault g_ArmedAudioKitFaults[kArmedAudioKitFaultSlots];
}

FMOD_RESULT TakeAudioKitFault(const char* call)
{
    for (ArmedAudioKitFault& fault : g_ArmedAudioKitFaults)
    {
        if (fault.count > 0 && strcmp(fault.call, call) == 0)
        {
            --fault.count;
            return fault.result;
        }
    }
    return FMOD_OK;
}

void ArmAudioKitFault(const char* call, FMOD_RESULT result, int count)
{
    if (result == FMOD_OK)
    {
        for (ArmedAudioKitFault& fault : g_ArmedAudioKitFaults)
            fault = ArmedAudioKitFault{};
        return;
    }
    for (ArmedAudioKitFault& fault : g_ArmedAudioKitFaults)
    {
        if (fault.count == 0 || strcmp(fault.call, call) == 0)
        {
            // Only the pointer is stored, so the name must outlive the fault; a string literal
            // does.
            fault = ArmedAudioKitFault{call, result, count};
            return;
        }
    }
}
