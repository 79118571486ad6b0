#pragma once
// The commands a script's explicit render pass records into a scriptable render context: begin a
// pass, begin a sub-pass, end the pass. Each is a code and a block of data laid out as below,
// handed to the context's command sink; the pipeline that owns the context plays them back. The
// attachment pointers are the engine attachments alive while the script runs. Main thread.
#include <cstddef>
#include <cstdint>

namespace Experimental::Rendering
{
class RenderPassAttachment;
}

/// The most colour attachments of a pass, and of input attachments of a sub-pass.
inline constexpr int32_t kRenderPassMaxAttachments = 8;

inline constexpr int32_t kRenderContextBeginRenderPass = 5;
inline constexpr int32_t kRenderContextBeginSubPass = 6;
inline constexpr int32_t kRenderContextEndRenderPass = 7;

struct RenderPassBeginData
{
    int32_t width;
    int32_t height;
    uint8_t samples;
    /// Colour attachments + 1 (the depth attachment, even when it is null).
    uint8_t attachmentCount;
    Experimental::Rendering::RenderPassAttachment* depth;
    Experimental::Rendering::RenderPassAttachment* colors[kRenderPassMaxAttachments];
};
static_assert(offsetof(RenderPassBeginData, samples) == 8);
static_assert(offsetof(RenderPassBeginData, attachmentCount) == 9);
static_assert(offsetof(RenderPassBeginData, depth) == 16);
static_assert(offsetof(RenderPassBeginData, colors) == 24);
static_assert(sizeof(RenderPassBeginData) == 88);

/// Bit 7 of readOnlyDepthAndInputs: the depth attachment is read only in this sub-pass.
inline constexpr uint8_t kRenderSubPassReadOnlyDepthBit = 0x80;

struct RenderSubPassData
{
    uint8_t colorCount;
    /// The read-only-depth flag in bit 7, the input attachment count in bits 0-6.
    uint8_t readOnlyDepthAndInputs;
    Experimental::Rendering::RenderPassAttachment* colors[kRenderPassMaxAttachments];
    Experimental::Rendering::RenderPassAttachment* inputs[kRenderPassMaxAttachments];
};
static_assert(offsetof(RenderSubPassData, readOnlyDepthAndInputs) == 1);
static_assert(offsetof(RenderSubPassData, colors) == 8);
static_assert(offsetof(RenderSubPassData, inputs) == 72);
static_assert(sizeof(RenderSubPassData) == 136);

struct RenderPassEndData
{
    uint8_t one;
};
static_assert(sizeof(RenderPassEndData) == 1);

/// Where a scriptable render context takes its commands: the context of the render pipeline
/// implements it. The data is copied before AddCommand returns.
class ScriptableRenderContextCommandSink
{
public:
    virtual ~ScriptableRenderContextCommandSink();
    virtual void AddCommand(int32_t code, const void* data, size_t size) = 0;
};
