#include "Runtime/Player/Startup/GfxDeviceServices.h"

#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Startup/CommandLine.h"

namespace
{
// The base class's answers are the null device's.
constinit GfxDeviceServices s_NullDeviceServices;
constinit SeamSlot<GfxDeviceServices*> s_DeviceServicesSlot{&s_NullDeviceServices};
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

core::string GfxDeviceServices::CheckGraphicsRequirements() const
{
    return core::string();
}

void SetGfxDeviceServices(GfxDeviceServices* services)
{
    s_DeviceServicesSlot.Set(services);
}

GfxDeviceServices& GetGfxDeviceServices()
{
    return *s_DeviceServicesSlot.Get();
}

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

bool CreateMainGfxDevice()
{
    GfxDeviceServices& services = GetGfxDeviceServices();
    return services.HasDevice() || services.CreateMainDevice();
}

void DestroyMainGfxDevice()
{
    GetGfxDeviceServices().DestroyDevice();
}
