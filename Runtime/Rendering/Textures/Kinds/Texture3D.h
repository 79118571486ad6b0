#pragma once
// A volume texture (class 117, dimension 3): one width x height x depth block of texels with an
// optional 3D mip chain. Level m holds w_m x h_m x d_m texels slice after slice and starts after
// the levels above it; the block holds one spare texel after the chain. Pixel calls treat a level
// as a 2D image of w_m x (h_m x d_m) texels. It is always uploaded with the linear graphics
// format, and only on a device with volume textures. Files carry it (Texture3DTransfer.cpp). Main
// thread, except the transfers and the threaded loaded state (reading thread).
#include <cstdint>

#include "Runtime/Rendering/Textures/Kinds/StoredPixelsTexture.h"

struct ColorRGBAf;
struct ColorRGBA32;

/// The longest side a volume texture may have.
constexpr int32_t kTexture3DMaxSize = 2048;

/// Bytes of the volume chain of `mipCount` levels from width x height x depth in `format`, in 64
/// bits; a side of 0 counts as 1 texel. `mipCount` levels past the last are not counted twice.
uint64_t ComputeVolumeChainSize(int32_t width, int32_t height, int32_t depth, int32_t format, int32_t mipCount);

class Texture3D : public StoredPixelsTexture
{
    QUELT_DECLARE_OBJECT_CLASS(Texture3D, Texture)

public:
    Texture3D(MemLabelIdentifier label, ObjectCreationMode mode);

    /// "Texture3D" version 2 (see Texture3DTransfer.cpp).
    QUELT_DECLARE_OBJECT_TRANSFERS

    int32_t GetWidth() const override { return m_Width; }
    int32_t GetHeight() const override { return m_Height; }
    int32_t GetSliceCount() const override { return m_Depth; }
    int32_t GetDimension() const override { return kTexDim3D; }
    void FillAsyncUploadRequest(AsyncUploadRequest& request, int32_t argument) override;
    bool CopyMipToImage(ImageView& image, int32_t blitMode, bool chooseLevelBySize, int32_t imageIndex) override;

    /// Checks the sizes and format, then allocates the 0xCD-filled storage; false after the
    /// message (or silently when the allocation fails) with the old storage and geometry kept.
    bool CreatePixelStorage(int32_t width, int32_t height, int32_t depth, int32_t format, bool mipmap);
    void RebuildMips() override;
    void UploadToDevice() override;

    /// Whole-level pixel calls; the readers' `out` holds w_m x h_m x d_m entries.
    void SetPixels(int32_t count, const ColorRGBAf* colors, int32_t mip);
    void SetPixels32(int32_t count, const ColorRGBA32* colors, int32_t mip);
    bool GetPixels(ColorRGBAf* out, int32_t mip) const;
    bool GetPixels32(ColorRGBA32* out, int32_t mip) const;
    bool CheckMip(const void* out, int32_t mip) const;

    int32_t GetDepth() const { return m_Depth; }

private:
    /// Level `mip` as a w_m x (h_m x d_m) image; data null when it does not lie inside the block.
    ArrayTextureLevel GetLevel(int32_t mip) const;
    /// The level of a pixel call, after its checks ("Texture has no data", "Invalid mip level").
    ArrayTextureLevel FindLevel(int32_t mip) const;
    /// On a device with volume textures, with or without a block.
    bool CanUploadPixels() const override;

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Depth = 0;
};
