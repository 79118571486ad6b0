#pragma once
// An array of cubemaps of one face size sampled as one cube-array texture (class 188, dimension
// 6). Scripts create it and fill it face by face; files carry it. Faces lie one after another,
// face f of cubemap c at index c x 6 + f, each with its mip chain (ArrayTextureStorage); the whole
// array goes to the device in one call. Main thread, except the transfers and AfterRead.
#include <cstdint>

#include "Runtime/Rendering/Textures/Kinds/StoredPixelsTexture.h"

struct ColorRGBAf;
struct ColorRGBA32;

class CubemapArray : public StoredPixelsTexture
{
    QUELT_DECLARE_OBJECT_CLASS(CubemapArray, Texture)

public:
    CubemapArray(MemLabelIdentifier label, ObjectCreationMode mode);

    /// "CubemapArray" version 1 (see the transfer in CubemapArray.cpp).
    QUELT_DECLARE_OBJECT_TRANSFERS

    int32_t GetWidth() const override { return m_FaceSize; }
    int32_t GetHeight() const override { return m_FaceSize; }
    int32_t GetSliceCount() const override { return m_CubemapCount * 6; }
    int32_t GetDimension() const override { return kTexDimCubeArray; }
    void FillAsyncUploadRequest(AsyncUploadRequest& request, int32_t argument) override;
    bool CopyMipToImage(ImageView& image, int32_t blitMode, bool chooseLevelBySize, int32_t imageIndex) override;
    virtual int32_t GetCubemapCount() const { return m_CubemapCount; }

    /// As Texture2DArray::CreatePixelStorage; the faces are faceSize square, `height` is only
    /// checked.
    bool CreatePixelStorage(int32_t faceSize, int32_t height, int32_t cubemapCount, int32_t format, bool mipmap);
    void RebuildMips() override;
    bool CheckFaceElementAndMip(int32_t face, int32_t element, int32_t mip) const;
    void SetPixels(int32_t count, const ColorRGBAf* colors, int32_t face, int32_t element, int32_t mip);
    void SetPixels32(int32_t count, const ColorRGBA32* colors, int32_t face, int32_t element, int32_t mip);
    bool GetPixels(int32_t count, ColorRGBAf* out, int32_t face, int32_t element, int32_t mip) const;
    bool GetPixels32(int32_t count, ColorRGBA32* out, int32_t face, int32_t element, int32_t mip) const;
    void UploadToDevice() override;

    int32_t GetFaceSize() const { return m_FaceSize; }
    /// Byte offset of level 0 of face `face` of cubemap `element` in the pixel data.
    uint64_t GetFaceOffset(int32_t face, int32_t element) const;

private:
    bool CanUploadPixels() const override;
    ArrayTextureLevel FindLevel(int32_t face, int32_t element, int32_t mip) const;

    int32_t m_FaceSize = 0;
    int32_t m_CubemapCount = 0;
};
