#pragma once
// Copies between textures: on the graphics device always, and between the CPU copies of their
// pixels too when both sides keep one (readable 2D textures and cubemaps, 2D arrays, volumes).
// The script's Graphics.CopyTexture in its four forms and the copy commands of command buffers
// come here. Every operation checks all its arguments first; a failed check reports one fixed
// error (the texture it names as the entry's object) and returns false with neither texture
// changed, except that a whole or element copy may already have made a 2D texture's pixel storage
// its own. Texture arguments may be null. Main thread; with the threaded device the device copies
// are recorded for the worker.
#include <cstdint>

class Texture;

/// The CPU bytes of element `element` of a readable texture (a cube face, an array layer; a
/// volume's whole block whatever the element) and their texture format; null and -1 when the
/// texture keeps none. A 2D texture's or cubemap's pixel storage is made its own first.
uint8_t* GetTextureElementData(Texture& texture, int32_t element, int32_t& format);

/// The element and mip checks of the element and region copies, in their order, each with its
/// message; true when the pair may be copied.
bool ValidateCopyTextureElements(Texture* src, int32_t srcElement, int32_t srcMip, Texture* dst, int32_t dstElement,
    int32_t dstMip);

/// The whole texture: same dimension, sizes, element count and mip count.
bool CopyTexture(Texture* src, Texture* dst);

/// The rectangle (srcX, srcY, srcWidth, srcHeight) of one element and mip into another at (dstX, dstY).
bool CopyTextureRegion(Texture* src, int32_t srcElement, int32_t srcMip, int32_t srcX, int32_t srcY, int32_t srcWidth,
    int32_t srcHeight, Texture* dst, int32_t dstElement, int32_t dstMip, int32_t dstX, int32_t dstY);

namespace Graphics
{
/// One element with all its mips, mip by mip, stopping at the first that fails (earlier ones stay copied).
bool CopyTexture_Slice_AllMips(Texture* src, int32_t srcElement, Texture* dst, int32_t dstElement);
/// One element and mip of equal size.
bool CopyTexture_Slice(Texture* src, int32_t srcElement, int32_t srcMip, Texture* dst, int32_t dstElement, int32_t dstMip);
} // namespace Graphics
