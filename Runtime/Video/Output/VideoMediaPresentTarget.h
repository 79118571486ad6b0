#pragma once
// Where a memory output's frame goes when it is presented: the player's device textures and the
// decode composition into its target. The output decides what to show and when to release it; the
// target only copies. Both calls answer false when there is nowhere to copy to (a missing texture,
// a target without a system-memory image), and the frame is then not counted as shown.
#include <cstdint>

struct VideoMediaFrame;

class VideoMediaPresentTarget
{
public:
    virtual ~VideoMediaPresentTarget() = default;
    /// Readies the planes' textures for pictures of width x height (before the alpha doubling);
    /// false when the planes can never be composed (no usable decode shader).
    virtual bool StartPlanes(int32_t width, int32_t height, bool alpha, bool planarChroma)
    {
        (void)width;
        (void)height;
        (void)alpha;
        (void)planarChroma;
        return true;
    }
    /// Uploads the frame's planes and composes them into the target with the decode pass.
    virtual bool ComposePlanes(const VideoMediaFrame& frame, int32_t pass) = 0;
    /// Copies the frame's finished RGBA picture into the target.
    virtual bool CopyRGBA(const VideoMediaFrame& frame) = 0;
};

/// The decode pass that composes planes: planar chroma 0 (opaque), with alpha 2 for the media kinds
/// 0 and 1 and 1 for the rest; interleaved chroma 5 (opaque) or 6.
int32_t GetVideoMediaCompositionPass(bool planarChroma, bool alpha, int32_t mediaKind);
