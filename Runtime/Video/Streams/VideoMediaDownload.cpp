/*
 * Keeps one pointer to the installed download services, which the web stream looks up again each
 * time it opens.
 */
#include "Runtime/Video/Streams/VideoMediaDownload.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
constinit SeamSlot<VideoMediaDownloadServices*> s_DownloadServices;
}

VideoMediaDownloadServices* GetVideoMediaDownloadServices()
{
    return s_DownloadServices.Get();
}

void SetVideoMediaDownloadServices(VideoMediaDownloadServices* services)
{
    s_DownloadServices.Set(services);
}
