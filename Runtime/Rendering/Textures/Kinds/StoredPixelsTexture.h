#pragma once
// What the 2D array, cubemap array and volume kinds do alike around their one block of pixels
// (ArrayTextureStorage): its release with the device texture at destruction, the loaded-state
// upload, the reload and re-upload rules, the script Apply and its makeNoLongerReadable, and the
// queries on the block. Each kind stays its own class under Texture in the class catalogue; this
// only holds the code they share. A kind says when it can upload, uploads, and rebuilds its mips.
// Main thread, except the transfers and the threaded loaded state (reading thread).
#include <cstdint>
#include <type_traits>

#include "Runtime/Rendering/Textures/Kinds/ArrayTextureStorage.h"
#include "Runtime/Rendering/Textures/Texture.h"

class StoredPixelsTexture : public Texture
{
public:
    ~StoredPixelsTexture() override;

    void ReleaseBeforeDestroy() override;
    void ApplyLoadedState(int32_t mode) override;
    /// Queues the upload of streamed pixels.
    void ApplyLoadedStateThreaded() override;
    void Reset() override;
    int64_t GetReservedSize() const override { return int64_t(m_Storage.dataSize); }
    bool HasReloadableData() const override;
    bool IsReadable() const override { return m_Storage.readable; }
    void ReleaseDeviceTexture(bool force) override;
    void UploadPixelsToDevice() override;

    /// The script Apply: rebuilds mips when asked, then uploads when the kind can.
    void UpdateImageData(bool updateMipmaps);
    virtual void RebuildMips() = 0;
    virtual void UploadToDevice() = 0;
    void ReleasePixelData();
    /// The script Apply's flags: makeNoLongerReadable gives up the readable copy at the upload.
    void MakeDeviceCopyOnly();

    int32_t GetTextureFormat() const { return m_Format; }
    const ArrayTextureStorage& GetStorage() const { return m_Storage; }
    bool IsUploaded() const { return m_Storage.uploaded; }

protected:
    StoredPixelsTexture(MemLabelIdentifier label, ObjectCreationMode mode);

    /// The device has the kind and the block holds what an upload from it needs.
    virtual bool CanUploadPixels() const = 0;

    /// A pixel call's write: nothing without colours, else into the level `find` gives (which has
    /// reported why when there is none).
    template<class Color, class FindLevel>
    void WriteFoundLevel(int32_t count, const Color* colors, FindLevel find)
    {
        if (colors == nullptr || count == 0)
            return;
        const ArrayTextureLevel level = find();
        if (level.data == nullptr)
            return;
        if constexpr (std::is_same_v<Color, ColorRGBA32>)
            WriteArrayLevel32(level, count, colors, GetInstanceID());
        else
            WriteArrayLevel(level, count, colors, GetInstanceID());
    }
    /// A pixel call's read of `count` entries: false without a buffer, or as WriteFoundLevel.
    template<class Color, class FindLevel>
    bool ReadFoundLevel(int32_t count, Color* out, FindLevel find) const
    {
        if (out == nullptr || count == 0)
            return false;
        const ArrayTextureLevel level = find();
        if (level.data == nullptr)
            return false;
        if constexpr (std::is_same_v<Color, ColorRGBA32>)
            return ReadArrayLevel32(level, count, out, GetInstanceID());
        else
            return ReadArrayLevel(level, count, out, GetInstanceID());
    }
    /// A creation's new block replaces the old pixels (and device texture) with its format and
    /// mip count; the kind sets its geometry with it, so a refused or failed creation, which never
    /// gets here, leaves the texture addressing the old block.
    void AdoptCreatedBlock(const ArrayTextureBlock& created, int32_t format);
    /// After a stored form is read: the mip count and texel size of what was read, or of a texture
    /// without pixels (format 5, one level) when the record did not fit.
    void SettleStoredGeometry(bool fits, int32_t mipCount, int32_t width, int32_t height);
    /// The fields the array kinds store after their sizes: "m_Format" up to the aligned
    /// "m_IsReadable" (in ArrayTextureStoredForm.h).
    template<class TransferFunction>
    void TransferArrayFields(TransferFunction& transfer, int32_t& mipCount, uint32_t& storedDataSize);

    int32_t m_Format = 5;
    ArrayTextureStorage m_Storage;
};
