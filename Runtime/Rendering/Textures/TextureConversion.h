#pragma once
// Converting a texture into one of another format: the source is drawn into a temporary render
// texture of the destination's size in the render-texture format matching the destination's
// format, then the temporary is copied into the destination on the device. A 2D source is blitted
// with the copy material; a cubemap face by face with "Hidden/ConvertTexture". Only the device
// copy of the destination changes, never its CPU pixels. The script's Graphics.ConvertTexture in
// both forms comes here. Failures report one fixed error and return false (null). Main thread.
#include <cstdint>

class RenderTexture;
class Texture;

/// The render-texture format the conversion renders a texture format through; -1 for none
/// (a format outside 0-63 included).
int32_t ConvertTextureRenderFormat(int32_t textureFormat);

/// The whole texture: same dimension on both sides; mips of the destination are generated.
bool ConvertTexture(Texture* src, Texture* dst);

/// The pooled temporary holding element `srcElement` of the source drawn at the destination's
/// size and format (a cube destination takes every face of a cube source); null after its message.
/// The caller gives it back to the temporary pool.
RenderTexture* ConvertTextureToTemporary(Texture* src, int32_t srcElement, Texture* dst, int32_t dstElement);

namespace Graphics
{
/// Element `srcElement` of the source into element `dstElement` of the destination.
bool ConvertTexture_Slice(Texture* src, int32_t srcElement, Texture* dst, int32_t dstElement);
} // namespace Graphics
