/*
 * Zeroes the GL section bytewise, which works because the struct holds only plain numbers and
 * flags.
 */
#include "Runtime/GfxDevice/Caps/GpuCapabilitiesGLES.h"

#include <cstring>

void ResetGpuCapabilitiesGLES(GpuCapabilitiesGLES& caps)
{
    std::memset(&caps, 0, sizeof(caps));
}
