/*
 * Keeps one file-local function pointer, null at first; the setter overwrites it without calling
 * it.
 */
#include "Runtime/Rendering/Renderers/RendererSortingGroupHook.h"

namespace
{
RendererSortingGroupHook s_Hook = nullptr;
} // namespace

void SetRendererSortingGroupHook(RendererSortingGroupHook hook)
{
    s_Hook = hook;
}

RendererSortingGroupHook GetRendererSortingGroupHook()
{
    return s_Hook;
}
