#pragma once
// The device side of a memory output: the plane textures "VideoMediaMemoryOutput_YTex", "_UTex"
// and "_VTex" (one 8-bit channel, hidden), the frame's planes copied into them and uploaded, then
// composed into the target render texture with the decode pass; or, for an RGBA output, the
// finished picture copied into a target texture. Textures are made once (StartPlanes) and only
// their contents change per frame. Main thread.
#include <cstdint>

#include "Runtime/Video/Output/VideoMediaPresentTarget.h"

class RenderTexture;
class Texture2D;

class VideoMediaPlaneTextures : public VideoMediaPresentTarget
{
public:
    /// Composes planes into `planeTarget`; copies RGBA pictures into `rgbaTarget`. Either may be null.
    VideoMediaPlaneTextures(RenderTexture* planeTarget, Texture2D* rgbaTarget);
    ~VideoMediaPlaneTextures() override;
    VideoMediaPlaneTextures(const VideoMediaPlaneTextures&) = delete;
    VideoMediaPlaneTextures& operator=(const VideoMediaPlaneTextures&) = delete;

    bool StartPlanes(int32_t width, int32_t height, bool alpha, bool planarChroma) override;
    bool ComposePlanes(const VideoMediaFrame& frame, int32_t pass) override;
    bool CopyRGBA(const VideoMediaFrame& frame) override;

    /// Where the next composed frame goes (the player's target texture may change between frames).
    void SetPlaneTarget(RenderTexture* target) { m_PlaneTarget = target; }
    /// The plane textures by their instance IDs; null once destroyed or never made.
    Texture2D* GetYTexture() const;
    Texture2D* GetUTexture() const;
    Texture2D* GetVTexture() const;
    /// Destroys the textures that still exist.
    void DestroyTextures();

private:
    RenderTexture* m_PlaneTarget = nullptr;
    Texture2D* m_RGBATarget = nullptr;
    int32_t m_Y = 0;
    int32_t m_U = 0;
    int32_t m_V = 0;
    bool m_PlanarChroma = true;
};
