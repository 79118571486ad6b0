/*
 * Keeps the installed audio services pointer in one slot, which the setter replaces and the getter
 * reads.
 */
#include "Runtime/Video/Playback/VideoAudioSourceServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
constinit SeamSlot<VideoAudioSourceServices*> s_Services;
}

VideoAudioSourceServices* GetVideoAudioSourceServices()
{
    return s_Services.Get();
}

void SetVideoAudioSourceServices(VideoAudioSourceServices* services)
{
    s_Services.Set(services);
}
