/*
 * Drives a device texture that has no pixel copy on the engine side and is filled one tile at a
 * time. Create validates its arguments, makes the device texture and takes the tile size from the
 * device's answer. The tile calls then pass CanUpdateTile, which tests support, creation and the
 * tile's place in the level's grid, before UploadTileRaw weighs the byte count and calls the
 * device. UpdateTile puts a conversion from 32-bit colours in front of that same last step. The
 * created flag links the two halves: it gates the tile calls and tells DeleteDeviceTexture whether
 * there is something to delete.
 */
#include "Runtime/Rendering/Textures/Kinds/SparseTexture.h"

#include <algorithm>
#include <limits>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormatSizes.h"
#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Textures/Image.h"
#include "Runtime/Rendering/Textures/Kinds/ArrayTextureStorage.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(SparseTexture, 171)

namespace
{
void ReportSparseTextureError(const char* message, int32_t instanceID)
{
    ReportFixedPlace(message, kLogModeError, "", 0, instanceID);
}

// Halves the side once per level and stops at 1: 100 at mip 3 gives 12, 4 at mip 5 gives 1. The
// clamp keeps the shift count within 0 to 31, because shifting a 32-bit value by a negative count
// or by 32 is undefined and the two size queries below pass mip on unchecked.
int32_t LevelSide(int32_t side, int32_t mip)
{
    return std::max(1, side >> std::clamp(mip, 0, 31));
}
} // namespace

SparseTexture::SparseTexture(MemLabelIdentifier label, ObjectCreationMode mode)
    : Texture(label, mode)
{
}

SparseTexture::~SparseTexture()
{
    DeleteDeviceTexture();
}

// Returns at the flag on a repeated call, so release, destruction, a new Create and a file read
// can each call it without deleting twice. The flag drops even when no device is there to ask, and
// tile calls are refused from then on until Create runs.
void SparseTexture::DeleteDeviceTexture()
{
    if (!m_Created)
        return;
    if (GfxDevice* device = GetGfxDeviceOrMainDevice(); device != nullptr && GetOwnTextureID() != 0)
        device->DeleteTexture(GetOwnTextureID());
    m_Created = false;
}

void SparseTexture::ReleaseBeforeDestroy()
{
    DeleteDeviceTexture();
    Texture::ReleaseBeforeDestroy();
}

void SparseTexture::ReleaseDeviceTexture(bool force)
{
    (void)force;
    // Both values of `force` end the same way: with no engine copy to upload again, the content
    // comes back only through Create and new tile uploads.
    DeleteDeviceTexture();
}

bool SparseTexture::CopyMipToImage(ImageView& image, int32_t blitMode, bool chooseLevelBySize, int32_t imageIndex)
{
    (void)image;
    (void)blitMode;
    (void)chooseLevelBySize;
    (void)imageIndex;
    // There are no pixels to copy from, so the image stays untouched and the caller is told so.
    return false;
}

// The refusals all come before the first change to the object, so a failed call leaves an earlier
// device texture and its description as they were.
bool SparseTexture::Create(int32_t width, int32_t height, int32_t format, int32_t mipCount, int32_t storedColorSpace)
{
    const GpuCapabilities& caps = GetGpuCapabilities();
    // Has to precede the lookup in supportsTextureFormat below, which uses the format as an index.
    if (!IsValidTextureFormat(format))
    {
        ReportSparseTextureError("Invalid texture format for SparseTexture", 0);
        return false;
    }
    if (caps.sparseTextureSupport == 0)
    {
        ReportSparseTextureError("Sparse textures are not supported", 0);
        return false;
    }
    if (width < 1 || width > kSparseTextureMaxSize || height < 1 || height > kSparseTextureMaxSize)
    {
        ReportSparseTextureError("SparseTexture has out of range width / height", 0);
        return false;
    }
    if (!caps.supportsTextureFormat[format])
    {
        ReportSparseTextureError("SparseTexture format is not supported on this platform", 0);
        return false;
    }
    const int32_t full = CountMipLevels(width, height, 1);
    // For 1024 x 512 the full chain has 11 levels: -1 gives 11, 0 gives 1, 5 gives 5 and 20 is cut
    // to 11.
    const int32_t levels = mipCount == -1 ? full : mipCount < 1 ? 1 : std::min(mipCount, full);
    // A texture created before goes first, so its device memory is not left behind.
    DeleteDeviceTexture();
    SetMipCount(levels);
    m_Format = format;
    m_Width = width;
    m_Height = height;
    m_Created = true;
    StoreColorSpace(storedColorSpace);
    const int32_t graphicsFormat = ArrayTextureGraphicsFormat(format, GetActiveSamplingColorSpace());
    SparseTextureInfo tiles;
    if (GfxDevice* device = GetGfxDeviceOrMainDevice())
        tiles = device->CreateSparseTexture(GetOwnTextureID(), width, height, graphicsFormat, levels);
    // A second Create on the same object finds its ID registered already and leaves the entry
    // alone.
    if (Texture::LookupByTextureID(GetOwnTextureID()) == nullptr)
        Texture::RegisterTextureID(GetOwnTextureID(), this);
    PushSamplerSettings();
    // A tile is at least one texel each way, whatever the device answered.
    m_TileWidth = std::max(1, tiles.tileWidth);
    m_TileHeight = std::max(1, tiles.tileHeight);
    return true;
}

// Cuts the tile down to a level smaller than itself: with 128 x 128 tiles, level 3 of a 512 x 512
// texture is 64 x 64, and so is its tile. The answer depends on the level alone, so a tile at the
// right or bottom edge is measured like the others.
void SparseTexture::GetTileTexelSize(int32_t mip, int32_t& tileWidth, int32_t& tileHeight) const
{
    tileWidth = std::min(m_TileWidth, LevelSide(m_Width, mip));
    tileHeight = std::min(m_TileHeight, LevelSide(m_Height, mip));
}

void SparseTexture::GetTileCounts(int32_t mip, int32_t& across, int32_t& down) const
{
    // Counted on the level's own size: a smaller level has fewer tiles than level 0.
    const int64_t width = LevelSide(m_Width, mip);
    const int64_t height = LevelSide(m_Height, mip);
    // Rounds up so that a partly covered last tile counts: 300 texels over tiles of 128 give (300
    // + 127) / 128 = 3. The tile size starts at 1 and Create keeps it at 1 or more, so the divisor
    // is not zero.
    across = int32_t((width + m_TileWidth - 1) / m_TileWidth);
    down = int32_t((height + m_TileHeight - 1) / m_TileHeight);
}

bool SparseTexture::CheckTile(int32_t tileX, int32_t tileY, int32_t mip) const
{
    // Goes first because the grid computation clamps a bad mip and would answer with a grid for a
    // level the texture does not have.
    if (mip < 0 || mip >= GetMipmapCount())
    {
        ReportSparseTextureError("Invalid mip level for sparse texture tile upload", GetInstanceID());
        return false;
    }
    int32_t across = 0;
    int32_t down = 0;
    GetTileCounts(mip, across, down);
    if (tileX < 0 || tileX >= across)
    {
        ReportSparseTextureError("Invalid tile X index for sparse texture tile upload", GetInstanceID());
        return false;
    }
    if (tileY < 0 || tileY >= down)
    {
        ReportSparseTextureError("Invalid tile Y index for sparse texture tile upload", GetInstanceID());
        return false;
    }
    return true;
}

bool SparseTexture::CanUpdateTile(int32_t tileX, int32_t tileY, int32_t mip) const
{
    if (GetGpuCapabilities().sparseTextureSupport == 0)
        return false;
    // Tested before the indices: until Create has run, the tile size is not the device's, and a
    // grid built from it would mean nothing.
    if (!m_Created)
    {
        ReportSparseTextureError("Uploading sparse texture tile before the texture is initialized!", GetInstanceID());
        return false;
    }
    return CheckTile(tileX, tileY, mip);
}

void SparseTexture::UpdateTileRaw(int32_t tileX, int32_t tileY, int32_t mip, const uint8_t* data, int32_t size)
{
    if (CanUpdateTile(tileX, tileY, mip))
        UploadTileRaw(tileX, tileY, mip, data, size);
}

void SparseTexture::UploadTileRaw(int32_t tileX, int32_t tileY, int32_t mip, const uint8_t* data, int32_t size)
{
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    GetTileTexelSize(mip, tileWidth, tileHeight);
    const uint64_t tileBytes = ComputeImageByteSize(tileWidth, tileHeight, m_Format);
    // Null data means unload and needs no bytes. The sign is tested before the cast, since -1 as
    // an unsigned 64-bit number would pass as a huge size. A 128 x 128 RGBA32 tile needs 65536
    // bytes; a longer buffer is accepted.
    if (data != nullptr && (size < 0 || uint64_t(size) < tileBytes))
    {
        ReportSparseTextureError("Not enough data passed for sparse texture tile upload", GetInstanceID());
        return;
    }
    if (GfxDevice* device = GetGfxDeviceOrMainDevice())
        device->UploadSparseTextureTile(GetOwnTextureID(), tileX, tileY, mip, data, data != nullptr ? size : 0,
            int32_t(tileBytes / uint64_t(tileHeight)));
}

void SparseTexture::UpdateTile(int32_t tileX, int32_t tileY, int32_t mip, const ColorRGBA32* colors, int32_t count)
{
    if (!CanUpdateTile(tileX, tileY, mip))
        return;
    // Stands before the null test, so tiles of a compressed texture are unloaded through
    // UpdateTileRaw.
    if (IsCompressedTextureFormat(m_Format))
    {
        ReportSparseTextureError("Can't upload color data into a compressed sparse texture", GetInstanceID());
        return;
    }
    if (colors == nullptr)
    {
        UploadTileRaw(tileX, tileY, mip, nullptr, 0);
        return;
    }
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    GetTileTexelSize(mip, tileWidth, tileHeight);
    if (int64_t(count) < int64_t(tileWidth) * tileHeight)
    {
        ReportSparseTextureError("Not enough data passed for sparse texture tile upload", GetInstanceID());
        return;
    }
    if (m_Format == kTexFormatRGBA32)
    {
        const int64_t bytes = int64_t(count) * 4;
        // RGBA32 colours already have the texture's layout and go up unconverted. The byte count
        // is capped to fit the int parameter; the largest possible tile, 16384 x 16384 x 4 = 2^30
        // bytes, lies below the cap, so a capped size still passes the check.
        UploadTileRaw(tileX, tileY, mip, reinterpret_cast<const uint8_t*>(colors),
            int32_t(std::min<int64_t>(bytes, std::numeric_limits<int32_t>::max())));
        return;
    }
    const uint64_t rowBytes = RowByteSizeOfFormat(tileWidth, m_Format);
    const uint64_t bytes = rowBytes * uint64_t(tileHeight);
    uint8_t* converted = static_cast<uint8_t*>(AllocateMemory(size_t(std::max<uint64_t>(bytes, 1)), 1, kMemTempAlloc));
    ImageView source;
    source.format = kTexFormatRGBA32;
    source.width = tileWidth;
    source.height = tileHeight;
    source.rowBytes = tileWidth * 4;
    // ImageView has one mutable pointer for both roles, hence the cast; the colours serve as the
    // source of the blit.
    source.data = const_cast<ColorRGBA32*>(colors);
    ImageView destination;
    destination.format = m_Format;
    destination.width = tileWidth;
    destination.height = tileHeight;
    destination.rowBytes = int32_t(rowBytes);
    destination.data = converted;
    BlitImage(destination, source, 0);
    // The device takes the tile's bytes before it returns.
    UploadTileRaw(tileX, tileY, mip, converted, int32_t(bytes));
    FreeMemory(converted, kMemTempAlloc);
}
