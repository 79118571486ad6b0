#pragma once
// The one material on "Hidden/VideoDecode" and its passes by purpose: decoded planes become an
// RGBA render texture through a blit of the pass the memory output chooses, and a finished video
// texture is composited over a camera's image as an immediate quad. Built on first use, kept until
// ReleaseVideoDecodeMaterials; a pass that is missing is reported once per build and its blits
// answer false without drawing. Main thread.
#include <cstdint>

#include "Runtime/Math/Vector2.h"

class Material;
class RenderTexture;
class Texture;

enum VideoDecodePassIndex : int32_t
{
    kVideoDecodeYCbCrToRGB1 = 0,
    kVideoDecodeYCbCrAToRGBAFull = 1,
    kVideoDecodeYCbCrAToRGBA = 2,
    kVideoDecodeFlipRGBAToRGBA = 3,
    kVideoDecodeFlipRGBASplitToRGBA = 4,
    kVideoDecodeFlipSemiPlanarYCbCrToRGB1 = 5,
    kVideoDecodeFlipSemiPlanarYCbCrAToRGBA = 6,
    kVideoDecodePassCount = 7,
};

struct VideoDecodePass
{
    /// -1 when the shader has no pass of that name.
    int32_t pass = -1;
    Material* material = nullptr;
};

/// The table entry of `index` (0 .. 6), building the table on first use; {-1, null} outside.
VideoDecodePass GetVideoDecodePass(int32_t index);
/// Whether the decode material exists (pass 0's entry has one).
bool HasVideoDecodeMaterial();
/// Builds the table and the composite pass.
void PrepareVideoDecodePasses();

bool BlitVideoDecodePass(int32_t index, Texture* source, RenderTexture* destination, Vector2f scale, Vector2f offset);
bool BlitVideoDecodePass2(int32_t index, Texture* source, Texture* second, RenderTexture* destination);
bool BlitVideoDecodePass2Scaled(int32_t index, Texture* source, Texture* second, RenderTexture* destination, Vector2f scale,
    Vector2f offset);
/// The three-plane passes (0 .. 2) take the third texture as "_ThirdTex"; the others leave it.
bool BlitVideoDecodePass3(int32_t index, Texture* source, Texture* second, Texture* third, RenderTexture* destination);
/// Draws `texture` as a quad (x0, y0) - (x1, y1) at depth z with texture coordinates (s0, t0) -
/// (s1, t1), faded by alpha, through the composite pass. Inside a camera event.
bool DrawVideoComposite(Texture* texture, float x0, float y0, float x1, float y1, float z, float s0, float t0, float s1,
    float t1, float alpha);
/// Destroys the material and forgets the table; the next use builds everything again.
void ReleaseVideoDecodeMaterials();
