#pragma once
// The commands a script records into a scriptable render context: draws of the visible renderers
// (plain, with one render-state block, with a state map), shadow-caster draws, command-buffer
// executions, camera set-ups and skybox draws, and an explicit render pass's begin, sub-pass and end.
// Each is a code and a block of data laid out as below, handed to the context's command sink; the
// pipeline that owns the context plays them back when the script submits. The sink also keeps the
// culling results made for the context, which go with it. The attachment pointers are the engine
// attachments alive while the script runs. Main thread.
#include <cstddef>
#include <cstdint>

class Camera;
class RenderingCommandBuffer;
struct CullResults;

namespace Experimental::Rendering
{
class RenderPassAttachment;
}

inline constexpr int32_t kRenderContextDrawRenderers = 0;
inline constexpr int32_t kRenderContextDrawRenderersWithState = 1;
inline constexpr int32_t kRenderContextDrawRenderersWithStateMap = 2;
inline constexpr int32_t kRenderContextDrawShadows = 3;
inline constexpr int32_t kRenderContextExecuteCommandBuffer = 4;
inline constexpr int32_t kRenderContextSetupCameraProperties = 8;
inline constexpr int32_t kRenderContextDrawSkybox = 9;

/// The bytes of a script's renderer draw settings (the sort settings, the pass names, the
/// configuration, the filter and the culling results they draw from), as the script laid them out.
inline constexpr size_t kDrawRendererSettingsSize = 304;
/// The bytes of a script's render-state block, and of one state-map entry (a tag and a block).
inline constexpr size_t kRenderStateBlockSize = 108;
inline constexpr size_t kRenderStateMappingSize = 112;
/// The bytes of a script's shadow-caster draw settings.
inline constexpr size_t kDrawShadowsSettingsSize = 192;

/// DrawRenderers: the settings alone.
struct RenderContextDrawRenderersData
{
    uint8_t settings[kDrawRendererSettingsSize];
};

/// DrawRenderersWithState: the settings and the one block.
struct RenderContextDrawRenderersWithStateData
{
    uint8_t settings[kDrawRendererSettingsSize];
    uint8_t stateBlock[kRenderStateBlockSize];
};

/// DrawRenderersWithStateMap: the settings and the script's map entries in place
/// (kRenderStateMappingSize bytes each); the entries are valid only while AddCommand runs.
struct RenderContextDrawRenderersWithStateMapData
{
    uint8_t settings[kDrawRendererSettingsSize];
    const void* stateMappings;
    int32_t stateMappingCount;
};

struct RenderContextDrawShadowsData
{
    uint8_t settings[kDrawShadowsSettingsSize];
};

/// ExecuteCommandBuffer: the buffer whose commands run at this point; a sink that keeps it past
/// AddCommand takes a reference of its own.
struct RenderContextExecuteCommandBufferData
{
    RenderingCommandBuffer* buffer;
};

/// SetupCameraProperties and DrawSkybox: the camera, alive while AddCommand runs.
struct RenderContextCameraData
{
    Camera* camera;
};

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
    ScriptableRenderContextCommandSink();
    virtual ~ScriptableRenderContextCommandSink();
    ScriptableRenderContextCommandSink(const ScriptableRenderContextCommandSink&) = delete;
    ScriptableRenderContextCommandSink& operator=(const ScriptableRenderContextCommandSink&) = delete;
    /// Whether `sink` is a sink that exists now, found by address without reading through it: a
    /// script's context may carry a stale or forged pointer.
    static bool IsLive(const ScriptableRenderContextCommandSink* sink);
    /// Whether scripts may record into it now (a render pipeline's context only during its call).
    virtual bool IsAcceptingCommands() const { return true; }
    virtual void AddCommand(int32_t code, const void* data, size_t size) = 0;
    /// Keeps culling results made for this context; the context destroys them
    /// (DestroyScriptableCullResults) when it goes, not before.
    virtual void AddCullResults(CullResults* results) = 0;
    /// The node filter and its user data that every culling made through the sink hands to scene
    /// culling; none unless a render context was given them.
    virtual void CopyCullingCallback(void*& callback, void*& userData) const
    {
        callback = nullptr;
        userData = nullptr;
    }
    /// Plays back the commands recorded so far.
    virtual void Submit() = 0;
};
