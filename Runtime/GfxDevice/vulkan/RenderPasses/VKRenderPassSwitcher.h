#pragma once
// Where the Vulkan device's draws go. The device layer sets targets and render passes at any time
// and clears whenever it likes; Vulkan wants every draw inside a begun render pass whose
// attachments, load operations and clear values are fixed when it begins. The switcher keeps the
// current setup and begins its pass only when something needs it (a draw, an in-pass clear, an
// explicit begin), folds clears of the whole target into CLEAR loads, clears inside a begun pass
// with vkCmdClearAttachments, picks the store operations when the pass ends, and generates the mip
// chains of rendered textures after it. Depth is reversed: a clear depth d is recorded as 1 - d.
//
//     RenderPassSwitcher passes(block.GetDrawState(), framebuffers, renderPasses, false);
//     passes.SetSetup(recorder, setup);                   // nothing recorded yet
//     if (!passes.DeferClear(kVKClearColor, color, 0, 1.0f)) { passes.Begin(recorder); passes.ClearInPass(...); }
//     if (passes.IsPending()) passes.Begin(recorder);     // before the first draw
//     passes.Finish(recorder, true, 0, 3, false);         // leaving for transfers or presenting
//
// Used by one recording thread; the render-pass and framebuffer caches lock themselves.
#include <cstdint>

#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/FramebufferCache.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/RenderPassKey.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class RenderPassCache;
class VKCommandBuffer;
class VKImage;
struct VKDrawState;

/// Clear flags of DeferClear and ClearInPass.
constexpr uint32_t kVKClearColor = 1;
constexpr uint32_t kVKClearDepth = 2;
constexpr uint32_t kVKClearStencil = 4;

/// Switcher flag bits.
constexpr uint32_t kVKPassLoadActionsFromResume = 1;
constexpr uint32_t kVKPassDeferredClear = 2;

/// A clear kept for the next begin; depth already reversed.
struct VKPassClear
{
    uint32_t flags = 0;
    float color[4] = {};
    float depth = 0.0f;
    uint32_t stencil = 0;
    bool valid = false;
};

/// What another recorder needs to continue inside the same pass (and to hand it back).
struct RenderPassSwitcherSnapshot
{
    bool pending = false;
    bool hasSetup = false;
    bool begun = false;
    FramebufferSetup binding;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    RenderPassKey key = {};
    uint32_t beginClearFlags = 0;
    VKPassClear beginClearValues;
    dynamic_array<VKImage*> mipTargets {kMemGfxDevice};
    uint32_t flags = 0;
    VKPassClear deferredClear;
    RenderPassSetup setup;
    int32_t backBufferIndex = -1;
    int32_t subpass = 0;
};

class RenderPassSwitcher
{
public:
    /// `dynamicState`'s viewport decides whether a clear covers the target and where an in-pass
    /// clear goes. Passes go into secondary command buffers when `useSecondaryBuffers`.
    RenderPassSwitcher(const VKDrawState& dynamicState, FramebufferCache& framebuffers, RenderPassCache& renderPasses,
        bool useSecondaryBuffers);
    RenderPassSwitcher(const RenderPassSwitcher&) = delete;
    RenderPassSwitcher& operator=(const RenderPassSwitcher&) = delete;

    /// Stores a new setup to begin later. A setup equal to the stored one (same surfaces and
    /// packed words, same subpasses; actions and clear values not compared) changes nothing and an
    /// open pass stays open. A pending setup that would clear is begun (and so cleared) first.
    void SetSetup(VKCommandBuffer& recorder, const RenderPassSetup& setup);
    /// Begins the pass of the stored setup; false (nothing begun) when it names no render pass or
    /// framebuffer.
    bool Begin(VKCommandBuffer& recorder);
    /// Ends an open pass, then Begin.
    bool BeginNow(VKCommandBuffer& recorder);
    /// Ends the open pass. With `apply`, the store choices are rewritten for the deferred
    /// recording: resolve store action `resolveStore` (0 keeps them), depth store `depthStore`
    /// bit 0 (negative keeps it).
    void End(VKCommandBuffer& recorder, bool apply, int32_t depthStore, int32_t resolveStore);
    /// Ends the current setup, first beginning it when it holds clears that would be lost (unless
    /// `force`).
    void Finish(VKCommandBuffer& recorder, bool apply, int32_t depthStore, int32_t resolveStore, bool force);
    /// Finish for the end of a render pass: a pass with memoryless attachments whose depth or
    /// resolves cannot be kept ends without storing them.
    void FinishForEndRenderPass(VKCommandBuffer& recorder, bool apply, int32_t resolveStore, int32_t kind);
    /// Keeps the clear for the next begin when a setup is pending and the viewport covers the
    /// whole first attachment at its mip; false otherwise (then begin and ClearInPass).
    bool DeferClear(uint32_t clearFlags, const float color[4], uint32_t stencil, float depth);
    /// Clears the viewport of the open pass's attachments in the current subpass; false without
    /// an open pass.
    bool ClearInPass(VKCommandBuffer& recorder, uint32_t clearFlags, const float color[4], uint32_t stencil, float depth);
    bool NeedsBeginForClear() const;
    /// Arms the stored setup again with every attachment's load action set to `loadAction`.
    void Resume(int32_t backBufferIndex, int32_t loadAction);
    void NextSubpass(VKCommandBuffer& recorder, int32_t subpassIndex);
    /// A mip chain to generate when the pass ends (at once outside a pass); null and one-mip images
    /// are ignored, an image already listed is not listed twice.
    void AddMipTarget(VKCommandBuffer& recorder, VKImage* image);

    void Save(RenderPassSwitcherSnapshot& snapshot) const;
    /// Takes the snapshot over; one taken inside a pass continues it in a new secondary command
    /// buffer of the recorder, inheriting the pass, framebuffer and `subpassIndex`.
    void Restore(const RenderPassSwitcherSnapshot& snapshot, VKCommandBuffer& recorder, int32_t subpassIndex);
    /// Restore, with every attachment loading and no clears from the begin.
    void RestoreForResume(const RenderPassSwitcherSnapshot& snapshot, VKCommandBuffer& recorder, int32_t subpassIndex);

    void SetBackBufferIndex(int32_t index) { m_BackBufferIndex = index; }
    int32_t GetBackBufferIndex() const { return m_BackBufferIndex; }
    bool IsPending() const { return m_Pending && m_HasSetup; }
    bool HasSetup() const { return m_HasSetup; }
    bool IsBegun() const { return m_Begun; }
    int32_t GetSubpassIndex() const { return m_Subpass; }
    const RenderPassSetup& GetSetup() const { return m_Setup; }
    const RenderPassKey& GetKey() const { return m_Key; }
    VkRenderPass GetRenderPass() const { return m_RenderPass; }
    const FramebufferSetup& GetFramebufferBinding() const { return m_Binding; }
    const VKPassClear& GetDeferredClear() const { return m_DeferredClear; }
    uint32_t GetBeginClearFlags() const { return m_BeginClearFlags; }
    const dynamic_array<VKImage*>& GetMipTargets() const { return m_MipTargets; }

private:
    bool WouldClear() const;
    void BeginSecondary(VKCommandBuffer& recorder, int32_t subpass);

    bool m_Pending = true;
    bool m_HasSetup = false;
    const VKDrawState* m_DynamicState;
    FramebufferSetup m_Binding;
    VkRenderPass m_RenderPass = VK_NULL_HANDLE;
    RenderPassKey m_Key = {};
    bool m_Begun = false;
    uint32_t m_BeginClearFlags = 0;
    VKPassClear m_BeginClearValues;
    dynamic_array<VKImage*> m_MipTargets {kMemGfxDevice};
    uint32_t m_Flags = 0;
    VKPassClear m_DeferredClear;
    RenderPassSetup m_Setup;
    FramebufferCache* m_Framebuffers;
    RenderPassCache* m_RenderPasses;
    int32_t m_BackBufferIndex = -1;
    int32_t m_Subpass = 0;
    bool m_UseSecondaryBuffers;
};

/// The name the device's headers know the switcher by.
using VKRenderPassTracker = RenderPassSwitcher;

/// Whether two setups name the same pass: surfaces, packed words and subpasses; load and store
/// actions and clear values are not compared.
bool SameRenderPassTargets(const RenderPassSetup& a, const RenderPassSetup& b);
