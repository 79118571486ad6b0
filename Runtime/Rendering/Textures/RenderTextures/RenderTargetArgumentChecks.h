#pragma once
// The script calls that make render buffers the current targets: their argument checks (script
// exceptions for inconsistent combinations), the memoryless check of load and store actions, and
// the binding through ApplyRenderTargetSetup, whose device validation stays the last gate. At most
// the first eight colour buffers take part. The simple calls consume the surfaces' pending load and
// store actions (reset to 0 even when the memoryless check then refuses); the full-setup call
// passes its own. Main thread.
#include <cstdint>

struct RenderSurface;

/// A render buffer as scripts pass it: the owning render texture (0 for a screen buffer) and its
/// device surface.
struct RenderBuffer
{
    int32_t instanceID = 0;
    RenderSurface* surface = nullptr;
};

/// The surface a script render buffer names while it is still live. A buffer of a render texture
/// (non-zero ID) is live while that ID names a live RenderTexture whose current colour, resolved
/// colour or depth surface is `surface`; after the texture is released or destroyed its pointer
/// is freed memory, so it yields false and `out` is null. A screen buffer (ID 0) passes its
/// surface through. `out` may be null.
bool ResolveLiveRenderBufferSurface(int32_t instanceID, RenderSurface* surface, RenderSurface** out);
/// The same for a buffer known only by its surface pointer: live when it is a current surface of a
/// loaded render texture or the current device's back-buffer or active surface.
bool ResolveLiveRenderBufferSurface(RenderSurface* surface, RenderSurface** out);

/// False, after raising the ArgumentException, when the buffers do not fit together (no colour
/// buffer, a bad depth or colour buffer, screen and render-texture buffers mixed). `colors` holds
/// `colorCount` buffers (null counts as missing), `depth` may be null.
bool CheckSetRenderTargetBuffers(int32_t colorCount, const RenderBuffer* colors, const RenderBuffer* depth);
/// Takes and resets the pending actions of the (at most 8) colour surfaces and of the depth
/// surface, then SetRenderTargetsWithActions with them.
void ApplyPendingLoadStoreActions(int32_t colorCount, const RenderBuffer* colors, const RenderBuffer& depth,
    int32_t mipLevel, int32_t cubemapFace, int32_t depthSlice);
/// Refuses with a warning a memoryless surface whose load or store action is 0 (contents needed);
/// otherwise binds the (at most 8) colour surfaces and the depth surface with the actions.
/// `colorLoadActions` and `colorStoreActions` hold an entry per bound colour buffer.
void SetRenderTargetsWithActions(int32_t colorCount, const RenderBuffer* colors, const RenderBuffer& depth,
    int32_t mipLevel, int32_t cubemapFace, int32_t depthSlice, const uint32_t* colorLoadActions,
    const uint32_t* colorStoreActions, uint32_t depthLoadAction, uint32_t depthStoreAction);

/// The simple calls (one colour buffer, or an array without actions): the checks, then the pending
/// actions.
void SetRenderTargetBuffersSimple(int32_t colorCount, const RenderBuffer* colors, const RenderBuffer& depth,
    int32_t mipLevel, int32_t cubemapFace, int32_t depthSlice);
/// The full-setup call: the checks, then the given actions.
void SetRenderTargetBuffersFullSetup(int32_t colorCount, const RenderBuffer* colors, const RenderBuffer& depth,
    int32_t mipLevel, int32_t cubemapFace, int32_t depthSlice, const uint32_t* colorLoadActions,
    const uint32_t* colorStoreActions, uint32_t depthLoadAction, uint32_t depthStoreAction);
