#pragma once
// The ordinary two-dimensional texture (class 28): an optional CPU copy of its pixels in a
// SharedPixelData and the device texture under the base's id, plus, on devices that cannot take
// its size, a second device texture under a second id (a padded copy, while the first id gets a
// copy scaled to the device size). Scripts and engine code create and fill it; files load it
// (Texture2DTransfer.cpp). It is the atlas packer's texture too (AtlasTexture). Main thread,
// except its transfers and AfterRead, which run on the reading thread.
#include <cstdint>

#include "Runtime/Math/Packing/AtlasTextureAccess.h"
#include "Runtime/Rendering/Textures/Texture.h"

/// Creation flags of the pixel storage.
enum Texture2DCreationFlags : uint32_t
{
    kTexCreateMipMaps = 0x1,
    kTexCreateNoFill = 0x4,
    kTexCreateKeepDeviceTextures = 0x8,
    kTexCreateNativeTexture = 0x10,
};

/// The largest side CreatePixelStorage accepts.
constexpr int32_t kTexture2DMaxSide = 16384;

struct FloatColorRGBA;
struct ByteColorRGBA;
struct Rectf;
struct Vector2f;
template<typename T>
class dynamic_array;

class Texture2D : public Texture, public AtlasTexture
{
    QUELT_DECLARE_OBJECT_CLASS(Texture2D, Texture)

public:
    /// No pixel data, format -1, a second id from the device.
    Texture2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Texture2D() override;

    void ReleaseBeforeDestroy() override;
    /// Uploads after loading or creation (the streamed data's upload first); nothing with bit 0x20.
    void ApplyLoadedState(int32_t mode) override;
    /// Queues the upload of streamed pixels (the object's AfterRead).
    void ApplyLoadedStateThreaded() override;
    void Reset() override;
    int64_t GetReservedSize() const override { return int64_t(sizeof(Texture2D)); }

    /// "Texture2D" version 2 (see Texture2DTransfer.cpp for the field list).
    QUELT_DECLARE_OBJECT_TRANSFERS

    void PushSamplerSettings() override;
    TextureID GetTextureID() const override { return m_HasSecondTexture ? m_SecondTextureID : m_TextureID; }
    int32_t GetPixelDataWidth() const override { return m_DeviceWidth; }
    int32_t GetPixelDataHeight() const override { return m_DeviceHeight; }
    void GetTexelSize(float& x, float& y) const override;
    bool CanUseNonPowerOfTwoSize() const override;
    bool HasReloadableData() const override;
    int32_t GetWidth() const override { return m_Width; }
    int32_t GetHeight() const override { return m_Height; }
    int32_t GetDimension() const override { return m_TextureDimension; }
    void FillAsyncUploadRequest(AsyncUploadRequest& request, int32_t mipSkip) override;
    bool UploadFromStreamedData() override;
    bool IsReadable() const override { return m_IsReadable; }
    void ReleaseDeviceTexture(bool force) override;
    void UploadPixelsToDevice() override;
    bool CopyMipToImage(ImageView& image, int32_t blitMode, bool chooseLevelBySize, int32_t imageIndex) override;
    bool HasMipMap() const override { return Texture::HasMipMap(); }

    // Texture2D's own virtual operations, in their fixed order.
    /// Sends the pixel data (and the padded copy) to the device.
    virtual void UploadAllMips();
    int32_t GetTextureFormat() const override { return m_TextureFormat; }
    /// Size 0..16384, a valid format the device supports (half, float and shared-exponent
    /// formats), image count x image size within 32 bits; mip count -1 means one level or the full
    /// chain with flag 0x1. False after the message, with the storage unchanged.
    bool CreatePixelStorage(int32_t width, int32_t height, int32_t format, uint32_t creationFlags, int32_t imageCount,
        int32_t mipCount, intptr_t nativeTexture) override;
    virtual void RegenerateMipsAndUpload();
    virtual void UploadWithoutMipRebuild();
    void RegenerateMips() override;

    /// The pixel data's format, else the texture's (-1 read as ARGB32).
    int32_t GetEffectiveFormat() const;
    int32_t MipLevelsForSize() const override;
    /// The script operations (the script layer refuses them for textures that are not readable).
    void Apply(bool updateMipmaps, bool makeNoLongerReadable);
    bool Resize(int32_t width, int32_t height, int32_t format, bool hasMips);
    bool LoadRawTextureData(const void* bytes, uint64_t byteCount);
    /// Re-encodes a readable texture as DXT1 (no alpha) or DXT5 (alpha) and uploads it.
    void Compress(bool highQuality);
    void ReleaseDeviceTextures();
    void ReleasePixelDataAndDeviceTextures();
    /// Makes the pixel data the texture's own; false without pixel data.
    bool MakePixelDataUnique() override;
    bool UnsharePixelData();
    SharedPixelData* GetPixelData() const { return m_PixelData; }
    void PrepareUploadData(SharedPixelData*& primary, SharedPixelData*& secondary);
    bool IsUploaded() const { return m_Uploaded; }
    bool HasSecondTexture() const { return m_HasSecondTexture; }
    TextureID GetFirstTextureID() const { return m_TextureID; }
    TextureID GetSecondTextureID() const { return m_SecondTextureID; }
    uint32_t GetCreationFlags() const { return m_CreationFlags; }
    bool IsPowerOfTwoSized() const { return m_IsPowerOfTwo; }
    int32_t GetCompleteImageSize() const { return m_CompleteImageSize; }
    int32_t GetImageCount() const { return m_ImageCount; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    /// A texture whose device copy its owner changes in place (a dynamic font's atlas): it has no
    /// data to reload, so the reload walk leaves it alone.
    void SetUnreloadable(bool unreloadable) { m_Unreloadable = unreloadable; }
    bool IsUnreloadable() const { return m_Unreloadable; }

    // Pixel access of the CPU copy (Texture2DPixels.cpp): the image index is the cube face of a
    // cubemap; the device texture changes only on Apply. Positions and sizes are checked in
    // 64 bits against the level they address.
    /// Pixel data with both sides non-zero; otherwise false after a message made once.
    bool CheckPixelData() const;
    /// Level 0 with the wrap modes; reads that fail return white.
    void SetPixel(int32_t image, int32_t x, int32_t y, const FloatColorRGBA& color);
    FloatColorRGBA GetPixel(int32_t image, int32_t x, int32_t y) const;
    FloatColorRGBA GetPixelBilinear(int32_t image, float u, float v) const;
    bool SetPixels(int32_t x, int32_t y, int32_t width, int32_t height, int64_t colorCount, const FloatColorRGBA* colors,
        int32_t mip, int32_t image);
    bool GetPixels(int32_t x, int32_t y, int32_t width, int32_t height, int32_t mip, FloatColorRGBA* destination,
        int32_t image) const;
    bool GetPixelBlock32(int32_t x, int32_t y, int32_t width, int32_t height, int32_t mip, ByteColorRGBA* destination,
        int32_t image) const;
    /// A whole level of image 0; block formats fill at least one block in each direction.
    bool GetPixels32(int32_t mip, ByteColorRGBA* destination, int64_t capacity) const;
    void SetPixels32(int32_t mip, const ByteColorRGBA* colors, int64_t count);
    void SetPixelBlock32(int32_t x, int32_t y, int32_t width, int32_t height, int32_t mip, const ByteColorRGBA* colors);
    /// Copies a rectangle of the active render target into level 0 of the image, clipped to both.
    void ReadPixels(int32_t image, int32_t sourceX, int32_t sourceY, int32_t width, int32_t height,
        int32_t destinationX, int32_t destinationY, bool flip, bool recalculateMips);
    /// Level 0 of face 0 as file bytes appended to `output`: kind 0 PNG, 1 JPG (quality), 2 EXR
    /// (flags, high-range formats only); compressed formats are refused. False after one error
    /// message (Runtime/Rendering/Images/TextureEncoding.cpp).
    bool EncodeTo(dynamic_array<uint8_t>& output, int32_t kind, int32_t qualityOrFlags);

    // AtlasTexture.
    const char* GetName() const override { return NamedObject::GetName(); }
    bool GetPixelData(AtlasPixelData& out) const override;
    bool GetImageView(AtlasImageView& out, int32_t face, int32_t mipLevel) const override;
    bool GetWritableImageView(AtlasImageView& out, int32_t face, int32_t mipLevel) override;
    void CopyMipToImage(const AtlasImageView& image, int32_t blitMode, bool chooseLevelBySize, int32_t face) override;
    void ClearReadableFlags() override;

    /// The device-side size of a side: rounded to the format's block, then to a power of two where
    /// the device needs one.
    static int32_t ComputeDeviceTextureSize(int32_t size, bool hasMips, int32_t format);
    static bool DeviceSupportsNonPowerOfTwo(bool hasMips);
    /// Packs `count` rectangles of `sizes` (used in place: a size larger than the atlas is scaled
    /// down there) into atlasSize x atlasSize atlases with `padding`. True only when the packer
    /// succeeds and everything fits one atlas; `out` then holds one rectangle per size in input
    /// order (packed position, requested size), and is left empty otherwise. Any thread.
    static bool GenerateAtlasInternal(Vector2f* sizes, int32_t count, int32_t padding, int32_t atlasSize,
        dynamic_array<Rectf>& out);
    /// Packs `count` textures (nulls allowed, repeats packed once) into this texture as the atlas,
    /// at most maxSize on a side and never above the device's limit; `outRects` receives one
    /// rectangle per entry in normalised atlas coordinates (an empty one for a null entry). With
    /// apply the atlas's mips are rebuilt and it is uploaded. False when no atlas could be built.
    bool PackTextures(int32_t maxSize, int32_t count, Texture2D* const* textures, Rectf* outRects, int32_t padding, bool apply,
        bool makeNoLongerReadable);

protected:
    /// The storage initialisation shared with the readers.
    void InitTextureInternal(int32_t width, int32_t height, int32_t format, uint64_t imageSize, uint32_t flags,
        int32_t imageCount, int32_t mipCount);
    /// For kinds that upload themselves (the cubemap).
    void MarkUploaded() { m_Uploaded = true; }
    void SetStoredDimension(int32_t dimension) { m_TextureDimension = dimension; }

private:
    SharedPixelData* CreateDeviceSizedPixelData(int32_t format) const;
    void UploadPixelData(SharedPixelData& data, TextureID id, uint32_t flags, int32_t mipCount);
    void StoreLoadedShape(int32_t width, int32_t height, int32_t format, int32_t completeImageSize, int32_t imageCount,
        int32_t mipCount);

    int32_t m_TextureDimension = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_TextureFormat = -1;
    int32_t m_CompleteImageSize = 0;
    int32_t m_ImageCount = 0;
    int32_t m_DeviceWidth = 0;
    int32_t m_DeviceHeight = 0;
    uint32_t m_CreationFlags = 0;
    bool m_IsPowerOfTwo = true;
    bool m_Uploaded = false;
    bool m_HasSecondTexture = false;
    bool m_IsReadable = true;
    bool m_PixelDataDiscarded = false;
    bool m_Unreloadable = false;
    TextureID m_SecondTextureID = 0;
};
