#include "Runtime/Player/Startup/GfxDeviceOptions.h"

#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Player/Startup/GfxRenderer.h"

namespace
{
GfxDeviceOptions s_DeviceOptions;

struct GfxOptionRow
{
    const char* option;
    int32_t value;
};

// The threading switches, in the order they are tested; the first one present wins.
constexpr GfxOptionRow kGfxThreadingOptions[] = {
    {"force-gfx-direct", kGfxThreadingDirect},
    {"force-gfx-st", kGfxThreadingSingleThreaded},
    {"force-gfx-mt", kGfxThreadingMultiThreaded},
};

// The OpenGL core switches with the context level each asks for, lowest version first, so the
// first one present wins; the unversioned two count only when no versioned one is given. Each
// forces the OpenGL core renderer.
constexpr GfxOptionRow kGfxOpenGLOptions[] = {
    {"force-glcore32", 5},
    {"force-glcore33", 6},
    {"force-glcore40", 7},
    {"force-glcore41", 8},
    {"force-glcore42", 9},
    {"force-glcore43", 10},
    {"force-glcore44", 11},
    {"force-glcore45", 12},
    {"force-glcore", 12},
    {"force-opengl", 12},
};
} // namespace

GfxDeviceOptions& GetGfxDeviceOptions()
{
    return s_DeviceOptions;
}

void ParseGfxDeviceOptions()
{
    s_DeviceOptions = GfxDeviceOptions();
    for (const GfxOptionRow& row : kGfxThreadingOptions)
    {
        if (HasARGV(row.option))
        {
            s_DeviceOptions.threadingMode = row.value;
            break;
        }
    }
    for (const GfxOptionRow& row : kGfxOpenGLOptions)
    {
        if (HasARGV(row.option))
        {
            s_DeviceOptions.glContextLevel = row.value;
            s_DeviceOptions.forcedRenderer = kGfxRendererOpenGLCore;
            break;
        }
    }
    // Tested last: Vulkan wins over every OpenGL switch.
    if (HasARGV("force-vulkan"))
        s_DeviceOptions.forcedRenderer = kGfxRendererVulkan;
}

