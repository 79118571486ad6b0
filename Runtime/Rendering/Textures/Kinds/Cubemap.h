#pragma once
// The cube texture (class 89): a Texture2D whose pixel data holds six square faces (+X, -X, +Y,
// -Y, +Z, -Z, each a full mip chain, face i at i x image size), uploaded as one cube texture and
// always sampled with clamp. It also keeps the 2D textures its faces were made from, which the
// engine stores and remaps but never reads. Main thread, except its transfers.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

class GfxDevice;

struct CubemapSourceTextureNames
{
    static constexpr const char* kTypeString = "PPtr<Texture2D>";
};
/// A face's source texture, held as its instance ID.
using CubemapSourceTexture = StoredReference<CubemapSourceTextureNames>;

/// The number of faces of a cubemap.
constexpr int32_t kCubemapFaceCount = 6;

class Cubemap : public Texture2D
{
    QUELT_DECLARE_OBJECT_CLASS(Cubemap, Texture2D)

public:
    /// Texture2D's state and six null source textures.
    Cubemap(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Cubemap() override;

    /// Texture2D's fields, then "m_SourceTextures" ("vector" of "PPtr<Texture2D>", aligned).
    QUELT_DECLARE_OBJECT_TRANSFERS

    int32_t GetSliceCount() const override { return kCubemapFaceCount; }
    int32_t GetDimension() const override { return kTexDimCube; }
    /// The streamed faces as one request of six images' bytes; never drops levels for the
    /// master texture limit.
    void FillAsyncUploadRequest(AsyncUploadRequest& request, int32_t mipSkip) override;
    /// The six faces as one cube texture, then clamp on all axes. A cubemap without six square
    /// faces reports it and uploads nothing.
    void UploadAllMips() override;
    /// Square faces only, non-power-of-two sides only where the device takes them; the image
    /// count given is ignored (always six).
    bool CreatePixelStorage(int32_t width, int32_t height, int32_t format, uint32_t creationFlags, int32_t imageCount,
        int32_t mipCount, intptr_t nativeTexture) override;
    /// The mip chain of each face; refused for compressed formats and without six faces.
    void RegenerateMips() override;

    /// Blends the seams between the faces of every mip level of the CPU pixels (in linear space
    /// for sRGB data) over `width` texels; nothing for a single level or width 0.
    void SmoothEdges(int32_t width);

    dynamic_array<CubemapSourceTexture>& GetSourceTextures() { return m_SourceTextures; }
    const dynamic_array<CubemapSourceTexture>& GetSourceTextures() const { return m_SourceTextures; }

private:
    dynamic_array<CubemapSourceTexture> m_SourceTextures;
};

/// The cube upload of a request: decrunches formats 28 and 29 first (false when that fails, with
/// nothing uploaded), then sends the six faces to `device`.
bool UploadCubemapPixels(TextureID textureID, const uint8_t* data, size_t dataSize, size_t faceDataSize, int32_t width,
    int32_t height, int32_t mipCount, int32_t format, uint32_t uploadFlags, int32_t colorSpace, GfxDevice& device);
