/*
 * Builds the shared record on first call, with its header's defaults.
 */
#include "Runtime/GfxDevice/GfxDeviceCapsAccess.h"

GfxDeviceCapsAccess& GetGfxDeviceCapsAccess()
{
    static GfxDeviceCapsAccess access;
    return access;
}
