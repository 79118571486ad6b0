#pragma once
// What a device keeps of the current render pass: the validated copy of its description and, for
// devices without native render passes, the load and store actions the emulation derived for every
// sub-pass. The base device's BeginRenderPass and NextSubPass emulate a pass with ordinary target
// sets, clears and global textures from it. Owned by the device; the thread that drives it.
#include <cstdint>
#include <type_traits>

#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"

/// The actions one sub-pass applies to its attachments.
struct SubPassActions
{
    dynamic_array<int32_t> colorLoadActions {kMemDynamicArray};
    dynamic_array<int32_t> colorStoreActions {kMemDynamicArray};
    int32_t depthLoadAction = kRenderLoadActionLoad;
    int32_t depthStoreAction = kRenderStoreActionStore;
};

/// Its arrays hold no pointer into the record itself.
template<>
struct IsByteRelocatable<SubPassActions> : std::true_type
{
};

/// The device's render-pass state.
struct RenderPassEmulationState
{
    RenderPassSetup pass;
    dynamic_array<SubPassActions> subPassActions {kMemDynamicArray};
};
