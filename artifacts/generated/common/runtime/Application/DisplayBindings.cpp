// The internal calls of the managed Display class, over the platform layer's display table: the
// system and rendering sizes of a display, whether it is active, and switching a secondary one on.
// A player keeps no separate rendering buffers per display and changes no display parameters, so
// those calls answer without effect. An index outside the table leaves every out value as it is.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Application/ScriptPlatformServices.h"

namespace
{
void Display_GetSystemExtImpl(int32_t index, int32_t* width, int32_t* height)
{
    int32_t w = 0;
    int32_t h = 0;
    if (GetScriptPlatformServices().GetDisplaySystemSize(index, w, h))
        *width = w, *height = h;
}

void Display_GetRenderingExtImpl(int32_t index, int32_t* width, int32_t* height)
{
    int32_t w = 0;
    int32_t h = 0;
    if (GetScriptPlatformServices().GetDisplayRenderingSize(index, w, h))
        *width = w, *height = h;
}

void Display_GetRenderingBuffersImpl(int32_t, void**, void**) {}
void Display_SetRenderingResolutionImpl(int32_t, int32_t, int32_t) {}

bool Display_ActivateDisplayImpl(int32_t index, int32_t, int32_t, int32_t)
{
    return GetScriptPlatformServices().ActivateDisplay(index);
}

int32_t Display_SetParamsImpl(int32_t, int32_t, int32_t, int32_t, int32_t)
{
    return 0;
}

int32_t Display_RelativeMouseAtImpl(int32_t, int32_t, int32_t* relativeX, int32_t* relativeY)
{
    *relativeX = 0;
    *relativeY = 0;
    return 0;
}

bool Display_GetActiveImp(int32_t index)
{
    return GetScriptPlatformServices().IsDisplayActive(index);
}
} // namespace

#include "DisplayBindings.gen.h"
