#include "Runtime/Player/InputManager/SoftwareCursor.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Player/InputManager/InputManager.h"

namespace
{
constinit SeamSlot<const SoftwareCursorServices*> g_SoftwareCursorServices;

bool AreSoftwareCursorServicesComplete(const SoftwareCursorServices& services)
{
    return services.m_GetCursorImage != nullptr && services.m_IsCursorVisible != nullptr &&
        services.m_SaveDeviceMatrices != nullptr && services.m_RestoreDeviceMatrices != nullptr &&
        services.m_SetupDisplayPixelCoordinates != nullptr && services.m_DrawTextureSimple != nullptr;
}

// Truncates toward 0. A cluster node's pointer comes from another machine's snapshot and may be
// any float: converting one outside the integers is undefined, so those stop at the nearest bound
// and a value that is no number gives 0.
int32_t TruncateToInt32(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}
}

void SetSoftwareCursorServices(const SoftwareCursorServices* services)
{
    g_SoftwareCursorServices.Set(services);
}

const SoftwareCursorServices* GetSoftwareCursorServices()
{
    const SoftwareCursorServices* services = g_SoftwareCursorServices.Get();
    return services != nullptr && AreSoftwareCursorServicesComplete(*services) ? services : nullptr;
}

void DrawSoftwareCursor(int32_t displayIndex)
{
    const SoftwareCursorServices* services = GetSoftwareCursorServices();
    const InputManager* input = GetInputManagerPtr();
    if (services == nullptr || input == nullptr)
        return;
    const SoftwareCursorImage cursor = services->m_GetCursorImage();
    if (cursor.texture == nullptr || !services->m_IsCursorVisible())
        return;

    services->m_SaveDeviceMatrices();
    services->m_SetupDisplayPixelCoordinates(displayIndex);
    // The hot spot lies below the pointer in texture rows, which run downward from the top.
    const int32_t x = TruncateToInt32(input->mousePosition.x - cursor.hotSpotX);
    const int32_t y = TruncateToInt32(input->mousePosition.y + cursor.hotSpotY);
    const Rectf rectangle(static_cast<float>(x), static_cast<float>(y), static_cast<float>(cursor.width),
        -static_cast<float>(cursor.height));
    services->m_DrawTextureSimple(rectangle, cursor.texture, ColorRGBA32(0x80, 0x80, 0x80, 0x80));
    services->m_RestoreDeviceMatrices();
}
