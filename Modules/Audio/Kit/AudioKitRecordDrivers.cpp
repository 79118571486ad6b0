/*
 * Holds the pointer to the installed record drivers in a constant-initialized slot, so installing
 * them depends on no startup order.
 */
#include "Modules/Audio/Kit/AudioKitRecordDrivers.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
constinit SeamSlot<AudioKitRecordDriverServices*> g_AudioKitRecordDrivers;
}

void SetAudioKitRecordDriverServices(AudioKitRecordDriverServices* services)
{
    g_AudioKitRecordDrivers.Set(services);
}

AudioKitRecordDriverServices* GetAudioKitRecordDriverServices()
{
    return g_AudioKitRecordDrivers.Get();
}
