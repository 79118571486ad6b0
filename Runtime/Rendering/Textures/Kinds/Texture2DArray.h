#pragma once
// A texture of `depth` equally sized 2D elements sampled as one array texture (class 187,
// dimension 5). Scripts create it, fill it element by element and level by level and apply it;
// files carry it (Texture2DArrayTransfer.cpp). All elements with their mip chains live in one
// block (ArrayTextureStorage): element e starts at e x the element size, level m of it at the
// chain offset of m. The whole array goes to the device in one call. Main thread, except the
// transfers and AfterRead, which run on the reading thread.
#include <cstdint>

#include "Runtime/Rendering/Textures/Kinds/StoredPixelsTexture.h"

struct ColorRGBAf;
struct ColorRGBA32;

class Texture2DArray : public StoredPixelsTexture
{
    QUELT_DECLARE_OBJECT_CLASS(Texture2DArray, Texture)

public:
    Texture2DArray(MemLabelIdentifier label, ObjectCreationMode mode);

    /// "Texture2DArray" version 1 (see Texture2DArrayTransfer.cpp).
    QUELT_DECLARE_OBJECT_TRANSFERS

    int32_t GetWidth() const override { return m_Width; }
    int32_t GetHeight() const override { return m_Height; }
    int32_t GetSliceCount() const override { return m_Depth; }
    int32_t GetDimension() const override { return kTexDim2DArray; }
    void FillAsyncUploadRequest(AsyncUploadRequest& request, int32_t argument) override;
    bool CopyMipToImage(ImageView& image, int32_t blitMode, bool chooseLevelBySize, int32_t imageIndex) override;

    /// Checks the device, format and sizes, then allocates the 0xFF-filled storage; false after
    /// the message (or silently when the allocation fails) with the old storage and geometry kept.
    bool CreatePixelStorage(int32_t width, int32_t height, int32_t depth, int32_t format, bool mipmap);
    void RebuildMips() override;
    bool CheckElementAndMip(int32_t element, int32_t mip) const;
    void SetPixels(int32_t count, const ColorRGBAf* colors, int32_t element, int32_t mip);
    void SetPixels32(int32_t count, const ColorRGBA32* colors, int32_t element, int32_t mip);
    bool GetPixels(int32_t count, ColorRGBAf* out, int32_t element, int32_t mip) const;
    bool GetPixels32(int32_t count, ColorRGBA32* out, int32_t element, int32_t mip) const;
    void UploadToDevice() override;

    int32_t GetDepth() const { return m_Depth; }

private:
    bool CanUploadPixels() const override;
    /// The level's texels, or data null (after "Texture2DArray has no data") without pixels.
    ArrayTextureLevel FindLevel(int32_t element, int32_t mip) const;

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Depth = 0;
};
