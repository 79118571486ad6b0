#pragma once
// The graphics options of the command line, read once by `main` right after "nographics" and
// changed by start-up (no graphics forces the null device); the device layer's creation reads
// them. Main thread.
#include <cstdint>

/// How the device is driven: the command line's request (3 lets the device creation decide), and
/// the first three as the mode the creation recorded.
enum GfxThreadingMode : int32_t
{
    /// The real device alone, called by the main thread ("force-gfx-direct").
    kGfxThreadingDirect = 0,
    /// The recording client with its worker thread ("force-gfx-mt").
    kGfxThreadingMultiThreaded = 1,
    /// The recording client forwarding every call at once ("force-gfx-st").
    kGfxThreadingSingleThreaded = 2,
    kGfxThreadingAuto = 3,
};

/// The requested threading mode, the forced renderer (a device type number; -1 none, 4 once
/// start-up sees "nographics") and the OpenGL context level (5 = 3.2 .. 12 = 4.5; 0 leaves it
/// to the device).
struct GfxDeviceOptions
{
    int32_t threadingMode = kGfxThreadingAuto;
    int32_t forcedRenderer = -1;
    int32_t glContextLevel = 0;
};

/// Reads the threading, OpenGL and Vulkan options from the stored command line into the options
/// (the defaults first, so a second call reads the same). Threading: "force-gfx-direct", else
/// "force-gfx-st", else "force-gfx-mt". OpenGL: the lowest of "force-glcore32".."force-glcore45"
/// present forces OpenGL core (17) at its level; without one, "force-glcore" or "force-opengl"
/// forces it at level 12. "force-vulkan" is read last and forces Vulkan (21) over any OpenGL
/// option, whose level stays.
void ParseGfxDeviceOptions();
/// The options read, as start-up changed them.
GfxDeviceOptions& GetGfxDeviceOptions();
