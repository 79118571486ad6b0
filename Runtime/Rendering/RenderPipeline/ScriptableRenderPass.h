#pragma once
// The explicit render passes of a scriptable render context: a recorded pass becomes the device's
// render-pass description with its attachments resolved to surfaces, transient textures for
// attachments without a target, and, on the GL devices, which cannot mix the back buffer with
// texture surfaces in one pass, temporary textures in place of the back buffer that are copied to
// the screen when the pass ends. Main thread, during Submit.
#include <cstddef>

#include "Runtime/Rendering/CommandBuffers/CommandBufferCommands.h"
#include "Runtime/Rendering/RenderPipeline/RenderPassCommands.h"

class ScriptableRenderContext;
struct RenderSurface;

class ScriptableRenderPass
{
public:
    /// Attachment slots a recorded pass and sub-pass carry (depth and colours; colours and inputs).
    static constexpr size_t kBeginAttachmentSlots = 1 + kRenderPassMaxAttachments;
    static constexpr size_t kSubPassAttachmentSlots = 2 * kRenderPassMaxAttachments;
    /// Sub-passes a pass's description has room for before its list grows.
    static constexpr size_t kReservedSubPasses = 4;
    /// The bytes a recorded BeginRenderPass or BeginSubPass takes in page memory: the script's data
    /// and the instance ID of each attachment slot (0 for none), which tell at Submit whether a
    /// script destroyed an attachment after recording it.
    static size_t RecordedSize(int32_t code);
    /// Copies the data and writes the attachments' instance IDs after it; `out` has RecordedSize bytes.
    static void Record(int32_t code, const void* data, void* out);
    /// The surface a target names: kind 2 the back-buffer colour, 3 its depth, -3 the context's
    /// temporary texture of that name, -2 the surface pointer; null (with an error once per text)
    /// for any other kind or a name without a texture.
    static RenderSurface* ResolveRenderTargetIdentifier(ScriptableRenderContext& context, const ScriptRenderTargetBytes& target);
    /// Sets up and begins the pass recorded at command `position`; on failure the pass stays
    /// inactive and its sub-pass and end commands are ignored.
    static void BeginFromCommand(ScriptableRenderContext& context, size_t position);
    /// Copies the substitutes to the back buffer and returns them and the transients to the pool.
    static void Finish(ScriptableRenderContext& context);
};
