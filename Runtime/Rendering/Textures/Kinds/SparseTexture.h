#pragma once
// A large 2D texture (class 171, dimension 2) whose memory the device commits tile by tile: the
// engine keeps no pixels, creates it on the device at once, and scripts upload or unload single
// tiles of single levels. Each level has its own tile grid (ceil of the level's size over the
// tile size), so no tile outside a smaller level reaches the device. Files carry only its
// description (SparseTextureTransfer.cpp); a texture read from a file is not created on the
// device until a script creates it anew. Main thread.
#include <cstdint>

#include "Runtime/Rendering/Textures/Texture.h"

struct ColorRGBA32;

/// The largest side a sparse texture may have.
constexpr int32_t kSparseTextureMaxSize = 16384;

class SparseTexture : public Texture
{
    QUELT_DECLARE_OBJECT_CLASS(SparseTexture, Texture)

public:
    SparseTexture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SparseTexture() override;

    void ReleaseBeforeDestroy() override;

    /// "SparseTexture" version 1 (see SparseTextureTransfer.cpp).
    QUELT_DECLARE_OBJECT_TRANSFERS

    int32_t GetWidth() const override { return m_Width; }
    int32_t GetHeight() const override { return m_Height; }
    int32_t GetDimension() const override { return kTexDim2D; }
    void ReleaseDeviceTexture(bool force) override;
    /// Does nothing: a released sparse texture stays not created.
    void UploadPixelsToDevice() override {}
    bool CopyMipToImage(ImageView& image, int32_t blitMode, bool chooseLevelBySize, int32_t imageIndex) override;

    /// Checks the format, the device and the sizes, then creates the device texture; mipCount -1
    /// asks for the full chain. Refusals are logged without an object.
    bool Create(int32_t width, int32_t height, int32_t format, int32_t mipCount, int32_t storedColorSpace);
    /// The level and the tile indices against that level's grid.
    bool CheckTile(int32_t tileX, int32_t tileY, int32_t mip) const;
    /// Converts 32-bit colours to the texture's format when needed and uploads one tile; no colours
    /// unload it.
    void UpdateTile(int32_t tileX, int32_t tileY, int32_t mip, const ColorRGBA32* colors, int32_t count);
    /// Uploads one tile from bytes in the texture's format; no data unloads it.
    void UpdateTileRaw(int32_t tileX, int32_t tileY, int32_t mip, const uint8_t* data, int32_t size);
    /// The shared last step of the two: the byte count against the tile, then the device.
    void UploadTileRaw(int32_t tileX, int32_t tileY, int32_t mip, const uint8_t* data, int32_t size);
    /// The texel extent of a tile at level `mip`.
    void GetTileTexelSize(int32_t mip, int32_t& tileWidth, int32_t& tileHeight) const;
    /// Tiles across and down at level `mip`.
    void GetTileCounts(int32_t mip, int32_t& across, int32_t& down) const;

    int32_t GetTileWidth() const { return m_TileWidth; }
    int32_t GetTileHeight() const { return m_TileHeight; }
    bool IsCreated() const { return m_Created; }
    int32_t GetTextureFormat() const { return m_Format; }

private:
    /// The checks every tile call makes first: silent without device support, then created, then
    /// CheckTile.
    bool CanUpdateTile(int32_t tileX, int32_t tileY, int32_t mip) const;
    void DeleteDeviceTexture();

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_TileWidth = 1;
    int32_t m_TileHeight = 1;
    int32_t m_Format = 5;
    bool m_Created = false;
};
