#pragma once
// The process-wide pool of temporary render textures. Cameras, image effects, command buffers and
// scripts take textures by descriptor and give them back; a returned texture keeps its surfaces
// and is handed out again to the next request that matches it, and one not asked for again for
// `maxAge` upkeep calls is destroyed. Textures are held by instance ID, never by pointer, so a
// texture destroyed elsewhere is simply skipped. The pool also carries the XR usage of the stereo
// rendering in progress, which the render-target binder reads. Main thread, no lock.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Rendering/Textures/RenderTextures/RenderTextureDescriptor.h"

class RenderTexture;

class TempRenderTexturePool
{
public:
    /// A pooled or new texture for `desc`; null for a request the pool refuses (a size below 1
    /// for a cube, a cube that is not square and a power of two, antiAliasing below 1).
    RenderTexture* GetTempBuffer(RenderTextureDescriptor desc);
    /// Builds the descriptor from the legacy arguments: flags 0x1 cube, 0x20 2D array, 0x10
    /// random write, 0x2 descriptor from script, 0x4 depth surface option; readWrite 1 is linear.
    RenderTexture* GetTempBufferWithFlags(int32_t width, int32_t height, int32_t depthFormat, int32_t colorFormat,
        uint32_t flags, int32_t volumeDepth, int32_t readWrite, int32_t antiAliasing, int32_t memorylessMode);
    RenderTexture* GetTempBufferForEye(int32_t width, int32_t height, int32_t depthFormat, int32_t colorFormat,
        uint32_t flags, int32_t readWrite, int32_t antiAliasing, int32_t memorylessMode);
    /// Gives a texture back; null is ignored, a texture the pool did not hand out is reported.
    void ReleaseTempBuffer(RenderTexture* texture);
    /// Advances the frame counter and destroys the waiting textures older than `maxAge` calls.
    void ReleaseUnused(int32_t maxAge);
    /// Destroys the waiting textures not given back since the last ReleaseUnused (the current
    /// frame's stay, as do those handed out); the frame counter is left alone.
    void ReleaseNotUsedThisFrame();
    /// Destroys every pooled texture, handed out or waiting.
    void DestroyAll();
    /// Drops the entry of a texture being destroyed, handed out or waiting: a texture destroyed
    /// while in use is never given back, so its entry would otherwise stay for the pool's life.
    void ForgetDestroyedTexture(int32_t instanceID);

    /// The pixel size screen-relative requests take (width or height below 1): the size set here
    /// when one is, else the screen's. The cameras replace it with their own when they exist.
    void SetPixelSizeOverride(int32_t width, int32_t height);
    void ClearPixelSizeOverride();

    size_t GetFreeCount() const { return m_Free.size(); }
    size_t GetUsedCount() const { return m_Used.size(); }
    int32_t GetCreatedCount() const { return createdCount; }

    /// XR usage of the stereo rendering in progress (0 none); the camera code sets it.
    int32_t activeVRUsage = 0;
    int32_t createdCount = 0;
    int32_t frameCounter = 0;

private:
    struct TempRenderTextureEntry
    {
        int32_t releaseFrame = 0;
        int32_t instanceID = 0;
        RenderTextureDescriptor desc;
    };
    struct UsedEntry
    {
        int32_t instanceID = 0;
        RenderTextureDescriptor desc;
    };

    void AddUsed(int32_t instanceID, const RenderTextureDescriptor& desc);
    std::vector<UsedEntry>::iterator FindUsed(int32_t instanceID);

    // Oldest returned first; searched from the front.
    std::vector<TempRenderTextureEntry> m_Free;
    // Ordered by instance ID.
    std::vector<UsedEntry> m_Used;
    bool m_HasPixelSizeOverride = false;
    int32_t m_PixelSizeOverride[2] = {0, 0};
};

/// The pool; null before CreateTempRenderTexturePool and after DestroyTempRenderTexturePool.
TempRenderTexturePool* GetTempRenderTexturePool();
/// Makes the pool unless it exists. Main thread, start-up.
void CreateTempRenderTexturePool();
/// Deletes the pool without destroying textures (DestroyAll first). Main thread, shutdown.
void DestroyTempRenderTexturePool();

/// The colour gamut the graphics bindings ask for: always 0.
int32_t GetActiveColorGamut();

/// Two pooled textures for the eyes of an XR camera stack (one for XR usage other than 1).
struct StereoRenderTexture
{
    RenderTexture* eyes[2] = {nullptr, nullptr};
    bool allocated = false;

    bool IsEmpty() const { return eyes[0] == nullptr; }
    /// The texture of `eye` (0 or 1, unchecked); the first one for both eyes when it serves both.
    RenderTexture* GetTexture(int32_t eye) const { return eyes[1] != nullptr ? eyes[eye] : eyes[0]; }

    void Allocate(const RenderTextureDescriptor& desc);
    void Release();
    void ReleaseIfAllocated()
    {
        if (allocated)
            Release();
    }
};
