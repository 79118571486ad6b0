#pragma once
// The two descriptions of where a device renders: a target set (RenderTargetSetup: up to eight
// colour surfaces and a depth surface with their load and store actions) and a render pass
// (RenderPassSetup: attachments, and sub-passes that name which attachments they draw into and
// read from). Both are value records filled by the caller; the device checks them before use
// (RenderTargetValidation.h). A device that sets targets through render passes builds a
// one-sub-pass description from a target set with RenderPassSetupFromRenderTargets.
#include <cstdint>
#include <type_traits>

#include "Runtime/GfxDevice/RenderPasses/PackedAttachmentTarget.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

struct RenderSurface;

/// Colour surfaces a target set or a sub-pass may name.
constexpr int kMaxColorRenderTargets = 8;
/// Target flag of a sub-pass that carries its sub-pass flag (read-only depth).
constexpr uint32_t kRenderTargetReadOnlyDepth = 0x40;

/// What happens to an attachment's contents when rendering into it begins.
enum RenderLoadAction : int32_t
{
    kRenderLoadActionLoad = 0,
    kRenderLoadActionClear = 1,
    kRenderLoadActionDontCare = 2,
};

/// What happens to an attachment's contents when rendering into it ends. The device layer and
/// the Vulkan render-pass key read the same numbers; any other value stores.
enum RenderStoreAction : int32_t
{
    kRenderStoreActionStore = 0,
    /// Resolve the samples of a multisampled surface and drop them.
    kRenderStoreActionResolve = 1,
    /// Keep the samples and resolve them too.
    kRenderStoreActionStoreAndResolve = 2,
    /// Neither keep nor resolve the contents.
    kRenderStoreActionDontCare = 3,
};

/// A target set.
struct RenderTargetSetup
{
    RenderSurface* color[kMaxColorRenderTargets] = {};
    RenderSurface* depth = nullptr;
    int32_t colorCount = 0;
    int32_t mipLevel = 0;
    /// -1 for none.
    int32_t cubeFace = -1;
    int32_t depthSlice = 0;
    uint32_t flags = 0;
    uint8_t colorLoadAction[kMaxColorRenderTargets] = {};
    uint8_t colorStoreAction[kMaxColorRenderTargets] = {};
    uint8_t depthLoadAction = 0;
    uint8_t depthStoreAction = 0;
};

/// One surface of a render pass.
struct RenderPassAttachment
{
    RenderSurface* surface = nullptr;
    int32_t loadAction = kRenderLoadActionLoad;
    int32_t storeAction = kRenderStoreActionStore;
    /// For a depth attachment, element 0 is the clear depth and element 1 holds the bits of the
    /// clear stencil value (ClearStencil).
    float clearColor[4] = {};
    /// Depth slice, mip level and cube face (PackedAttachmentTarget.h).
    uint32_t target = 0;

    uint32_t GetClearStencil() const;
    void SetClearStencil(uint32_t stencil);
};

/// One sub-pass: the attachments it reads as inputs and those it draws into, by index.
struct RenderSubPass
{
    dynamic_array<int32_t> inputAttachments {kMemDynamicArray};
    dynamic_array<int32_t> colorAttachments {kMemDynamicArray};
    /// The sub-pass flag: the depth attachment is read-only (target flag 0x40).
    uint8_t readOnlyDepth = 0;
};

/// Its arrays hold no pointer into the record itself.
template<>
struct IsByteRelocatable<RenderSubPass> : std::true_type
{
};

/// A render pass.
struct RenderPassSetup
{
    dynamic_array<RenderSubPass> subPasses {kMemDynamicArray};
    dynamic_array<RenderPassAttachment> attachments {kMemDynamicArray};
    /// Index into attachments; -1 for none.
    int32_t depthAttachment = -1;
};

/// Fills `pass` with one sub-pass that renders into the surfaces of `setup`: its colour surfaces
/// (none when a single one has no colour memory), then its depth surface unless that has none.
void RenderPassSetupFromRenderTargets(RenderPassSetup& pass, const RenderTargetSetup& setup);
