/*
 * Turns a device type number into a name by indexing a fixed table behind a bounds check. The
 * table's order must match the numbers: 18 gives "Direct3D 12", and empty strings hold unnamed
 * places.
 */
#include "Runtime/GfxDevice/RenderNodes/GfxDeviceRenderer.h"

namespace
{
const char* const kGfxDeviceRendererNames[kGfxRendererCount] = {
    "OpenGL", "Direct3D 9", "Direct3D 11", "", "Null", "", "", "", "OpenGL ES 2", "", "", "OpenGL ES 3",
    "PS Vita", "PS4", "Xbox One", "PSM", "Metal", "OpenGL Core", "Direct3D 12", "Nintendo 3DS", "Wii U", "Vulkan",
    "Nintendo Switch (NVN)",
};
} // namespace

const char* GetGfxDeviceRendererName(GfxDeviceRenderer renderer)
{
    const uint32_t index = static_cast<uint32_t>(renderer);
    if (index >= kGfxRendererCount)
        return "Unknown device type";
    return kGfxDeviceRendererNames[index];
}
