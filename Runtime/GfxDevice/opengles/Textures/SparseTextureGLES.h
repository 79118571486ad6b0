#pragma once
// What the GL device remembers of each sparse texture between its creation and its tile uploads:
// the size, the page size the driver chose for its format, how many levels are committed page by
// page and the format. One process-wide map by texture id; GfxDeviceGLES::CreateSparseTexture
// fills an entry, UploadSparseTextureTile reads it and DeleteTexture drops it.
//
// The thread that owns the GL context (no lock); the map is emptied at runtime clean-up.
#include <cstdint>

#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h" // TextureID

struct SparseTextureInfoGLES
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t tileWidth = 1;
    int32_t tileHeight = 1;
    /// Levels from 0 committed page by page; the levels from this one on are the mip tail.
    int32_t sparseLevelCount = 0;
    int32_t format = 0;
};

/// The texture's entry, null when it has none.
const SparseTextureInfoGLES* FindSparseTextureInfo(TextureID texture);
void InsertSparseTextureInfo(TextureID texture, const SparseTextureInfoGLES& info);
/// Drops the texture's entry; answers the number removed (0 or 1).
size_t EraseSparseTextureInfo(TextureID texture);
/// Empties the map.
void ClearSparseTextureInfos();
size_t GetSparseTextureInfoCount();
