#pragma once

// Packs textures into one atlas texture: chooses the atlas size and format, places every texture with
// the split tree and copies the pixels of every mip level. Main thread (it writes and uploads textures).
#include <cstdint>

class AtlasImageServices;
class AtlasTexture;
struct Rectf;

/// Packs the textures (nulls allowed, repeats packed once) into `atlas`, at most maxSize on a side and
/// never above the device's limit, and writes each entry's rectangle in normalised atlas coordinates
/// (a null entry gets (0, 0, 0, 0)). With apply the atlas's mips are rebuilt and it is uploaded.
/// False when no atlas could be built.
bool PackTextures(const AtlasImageServices& services, AtlasTexture& atlas, int32_t maxSize, int32_t count,
    AtlasTexture* const* textures, Rectf* outRects, int32_t padding, bool apply, bool makeNoLongerReadable);

/// Packs distinct, non-null textures into `atlas`; rects get one entry per texture. mipFlag forces mip
/// levels on the atlas even when no source has them. False when nothing fits after 100 shrink rounds
/// or the atlas storage cannot be created.
bool PackTexturesIntoAtlas(const AtlasImageServices& services, AtlasTexture& atlas, int32_t maxSize, int32_t count,
    AtlasTexture* const* textures, Rectf* outRects, int32_t padding, bool mipFlag);

/// Ends a pixel write: rebuilds the mips of an uncompressed texture, optionally drops its readable
/// flags, and uploads it.
void FinishPixelWrite(AtlasTexture& texture, bool makeNoLongerReadable);
