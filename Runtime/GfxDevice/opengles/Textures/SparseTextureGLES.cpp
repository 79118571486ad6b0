// The sparse-texture bookkeeping of the GL device and its two operations: creating a sparse
// texture over the wrapper's sparse storage, and committing, decommitting and uploading one tile.
#include "Runtime/GfxDevice/opengles/Textures/SparseTextureGLES.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "Runtime/GfxDevice/Programs/GpuProgramValueStream.h" // GfxTextureBinding
#include "Runtime/GfxDevice/Formats/GraphicsFormatSizes.h"
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Textures/TextureGLES.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

namespace
{
using SparseTextureInfoMap = std::map<TextureID, SparseTextureInfoGLES>;

SparseTextureInfoMap& SparseTextureInfos()
{
    static SparseTextureInfoMap s_Infos;
    return s_Infos;
}

void ClearSparseTextureInfosAtCleanup(void*)
{
    ClearSparseTextureInfos();
}

RegisterRuntimeInitializeAndCleanup s_SparseTextureInfoCleanup(nullptr, &ClearSparseTextureInfosAtCleanup, 0, nullptr);

void BindSparseTextureOnUnitZero(GfxDevice& device, TextureID texture)
{
    GfxTextureBinding binding;
    binding.textureIndex = 0;
    binding.samplerIndex = 0;
    binding.texture = texture;
    device.SetTextures(1, 1, &binding);
}
} // namespace

const SparseTextureInfoGLES* FindSparseTextureInfo(TextureID texture)
{
    const SparseTextureInfoMap& infos = SparseTextureInfos();
    const auto found = infos.find(texture);
    return found != infos.end() ? &found->second : nullptr;
}

void InsertSparseTextureInfo(TextureID texture, const SparseTextureInfoGLES& info)
{
    SparseTextureInfos()[texture] = info;
}

size_t EraseSparseTextureInfo(TextureID texture)
{
    return SparseTextureInfos().erase(texture);
}

void ClearSparseTextureInfos()
{
    SparseTextureInfos().clear();
}

size_t GetSparseTextureInfoCount()
{
    return SparseTextureInfos().size();
}

SparseTextureInfo GfxDeviceGLES::CreateSparseTexture(TextureID texture, int32_t width, int32_t height, int32_t format, int32_t mipCount)
{
    SparseTextureInfo result;
    result.tileWidth = 1;
    result.tileHeight = 1;
    // A texture made again under the same id starts afresh.
    EraseSparseTextureInfo(texture);
    if (texture == 0)
        return result;
    // Sparse storage is immutable: a GL texture the id already has (storage made before) cannot
    // take it, so the new storage gets a GL texture of its own.
    if (TextureGLES* existing = FindTextureGLES(texture); existing != nullptr && IsValidGLName(existing->glName))
        ReleaseTextureObjectsGLES(m_GLApi, &m_State, *existing);
    TextureGLES* record = GetOrCreateTextureGLES(m_GLApi, texture, GL_TEXTURE_2D);
    if (record == nullptr)
        return result;
    record->format = GraphicsFormat(format);
    record->width = uint32_t(std::max(width, 0));
    record->height = uint32_t(std::max(height, 0));
    record->depth = 1;
    record->mipCount = uint32_t(std::max(mipCount, 1));
    // The storage calls act on the texture bound to GL_TEXTURE_2D of the active unit.
    BindSparseTextureOnUnitZero(*this, texture);
    SparseTextureInfoGLES info;
    info.width = width;
    info.height = height;
    info.format = format;
    if (!m_GLApi.CreateSparseTexture(GL_TEXTURE_2D, GraphicsFormat(format), mipCount, width, height, info.tileWidth, info.tileHeight,
            info.sparseLevelCount))
        return result;
    InsertSparseTextureInfo(texture, info);
    result.tileWidth = info.tileWidth;
    result.tileHeight = info.tileHeight;
    return result;
}

void GfxDeviceGLES::UploadSparseTextureTile(TextureID texture, int32_t tileX, int32_t tileY, int32_t mip, const uint8_t* data,
    int32_t dataSize, int32_t dataStride)
{
    const SparseTextureInfoGLES* found = FindSparseTextureInfo(texture);
    if (found == nullptr)
        return;
    const SparseTextureInfoGLES info = *found;
    const int32_t x = tileX * info.tileWidth;
    const int32_t y = tileY * info.tileHeight;
    BindSparseTextureOnUnitZero(*this, texture);
    TextureGLES* record = GetOrCreateTextureGLES(m_GLApi, texture, GL_TEXTURE_2D);
    if (record == nullptr)
        return;
    if (mip < info.sparseLevelCount)
        m_GLApi.TexPageCommitment(GL_TEXTURE_2D, mip, x, y, 0, info.tileWidth, info.tileHeight, 1, data != nullptr);
    if (data == nullptr)
        return;
    const int32_t width = std::min(std::max(info.width >> mip, 1), info.tileWidth);
    const int32_t height = std::min(std::max(info.height >> mip, 1), info.tileHeight);
    // The data is one tile, its rows `dataStride` bytes apart. A level narrower than a tile
    // takes only the first bytes of each row, so those rows are packed for GL first. Data too
    // short for the region is not read past.
    const GraphicsFormat format = GraphicsFormat(info.format);
    const size_t size = ComputeLevelSize(width, height, format);
    const size_t rowBytes = RowByteSizeOfFormat(width, format);
    if (!IsCompressedGraphicsFormat(format) && height > 1 && dataStride > 0 && size_t(dataStride) > rowBytes)
    {
        const size_t needed = size_t(dataStride) * size_t(height - 1) + rowBytes;
        if (dataSize < 0 || size_t(dataSize) < needed)
            return;
        dynamic_array<uint8_t> packed(kMemTempAlloc);
        if (!packed.resize_uninitialized(size))
            return;
        for (int32_t row = 0; row < height; ++row)
            std::memcpy(packed.data() + size_t(row) * rowBytes, data + size_t(row) * size_t(dataStride), rowBytes);
        m_GLApi.UpdateTextureRegion(record->glName, GL_TEXTURE_2D, format, mip, x, y, 0, width, height, 1, size, packed.data());
        return;
    }
    if (dataSize < 0 || size_t(dataSize) < size)
        return;
    m_GLApi.UpdateTextureRegion(record->glName, GL_TEXTURE_2D, format, mip, x, y, 0, width, height, 1, size, data);
}
