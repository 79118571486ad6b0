#pragma once
// The abstract base of every texture kind (class 27, a NamedObject): the sampler settings, the id
// under which the device knows the texture, usage value and colour space of the data, texel size,
// mip count, the streamed-data reference and the handle of a queued upload. It fixes the virtual
// interface the renderer, materials and scripts use without knowing the kind, and owns four
// process-wide facilities: the map from TextureID back to its texture, the master texture limit,
// the anisotropic filtering mode with its limits, and the reload of every device texture.
//
// Main thread, except the transfers and AfterRead (ApplyLoadedStateThreaded), which run on the
// thread that reads the object.
#include <cstdint>

#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h" // TextureID
#include "Runtime/Objects/BaseLevels/NamedObject.h"
#include "Runtime/Rendering/Textures/AsyncUploadRequest.h"
#include "Runtime/Rendering/Textures/GLTextureSettings.h"
#include "Runtime/Serialization/StreamingInfo.h"

class SharedPixelData;
struct ImageView;

/// Texture dimension codes.
enum TextureDimension : int32_t
{
    kTexDimNone = 0,
    kTexDimAny = 1,
    kTexDim2D = 2,
    kTexDim3D = 3,
    kTexDimCube = 4,
    kTexDim2DArray = 5,
    kTexDimCubeArray = 6,
};

/// The persistent class ID of the procedural texture, which the reloads leave to its module.
constexpr int32_t kProceduralTextureClassID = 186;

class Texture : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(Texture, NamedObject)

public:
    /// Default settings, a new id from the executing device (0 without a device).
    Texture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Texture() override;

    /// Unregisters the id, clears it from the global shader properties and frees it.
    void ReleaseBeforeDestroy() override;
    void CheckConsistency() override;
    /// Usage value and colour space back to 0.
    void Reset() override;
    /// Names the device texture too when the name changes.
    void SetName(const char* name) override;
    bool HasClassFlag() const override { return true; }

    /// The NamedObject part only; each kind transfers its own fields.
    QUELT_DECLARE_OBJECT_TRANSFERS

    // Texture's own virtual operations, in their fixed order.
    /// Sends the sampler settings to the device for the texture's id.
    virtual void PushSamplerSettings();
    virtual TextureID GetTextureID() const { return m_TextureID; }
    virtual int32_t GetPixelDataWidth() const { return GetWidth(); }
    virtual int32_t GetPixelDataHeight() const { return GetHeight(); }
    /// 1/width and 1/height as the device holds the texture.
    virtual void GetTexelSize(float& x, float& y) const
    {
        x = m_TexelSizeX;
        y = m_TexelSizeY;
    }
    virtual bool HasMipMap() const { return m_MipCount > 1; }
    virtual int32_t GetMipmapCount() const { return m_MipCount; }
    virtual int32_t GetShadowSamplingMode() const { return 2; }
    virtual bool IsDepthTexture() const { return false; }
    virtual bool CanUseNonPowerOfTwoSize() const { return false; }
    virtual bool HasReloadableData() const { return true; }
    virtual int32_t GetMemorylessMode() const { return 0; }
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    virtual int32_t GetSliceCount() const { return 1; }
    virtual int32_t GetDimension() const = 0;
    virtual int32_t GetVRUsage() const { return 0; }
    /// Adds the kind's own data to a request the base has filled.
    virtual void FillAsyncUploadRequest(AsyncUploadRequest& request, int32_t argument)
    {
        (void)request;
        (void)argument;
    }
    /// Waits for the upload queued from the streamed data (the device runs the upload manager until
    /// it is done); false when the texture has none.
    virtual bool UploadFromStreamedData();
    virtual bool IsReadable() const { return true; }
    virtual void ReleaseDeviceTexture(bool force) = 0;
    virtual void UploadPixelsToDevice() = 0;
    virtual bool CopyMipToImage(ImageView& image, int32_t blitMode, bool chooseLevelBySize, int32_t imageIndex)
    {
        (void)image;
        (void)blitMode;
        (void)chooseLevelBySize;
        (void)imageIndex;
        return false;
    }

    /// Whether a transfer leaves out the CPU pixel copy: not readable, and not one of the built-in
    /// resource files (option 0x1000000).
    bool ShouldStripImageData(uint32_t transferOptions) const;

    // Sampler setters: each stores the value and re-applies only when it changed.
    void SetFilterMode(int32_t mode);
    void SetAnisoLevel(int32_t level);
    /// A NaN always counts as changed.
    void SetMipMapBias(float bias);
    void SetWrapModeU(int32_t mode);
    void SetWrapModeV(int32_t mode);
    void SetWrapModeW(int32_t mode);
    /// All three axes; re-applies unless all three already hold the mode.
    void SetWrapMode(int32_t mode);
    void SetLightmapFormat(int32_t format);
    void SetStoredColorSpace(int32_t colorSpace);
    void StoreLightmapFormat(int32_t format) { m_LightmapFormat = format; }
    void StoreColorSpace(int32_t colorSpace) { m_ColorSpace = colorSpace; }
    /// The id the texture was made with, whatever GetTextureID reports for binding.
    TextureID GetOwnTextureID() const { return m_TextureID; }
    const GLTextureSettings& GetSettings() const { return m_TextureSettings; }
    GLTextureSettings& GetSettingsForWrite() { return m_TextureSettings; }
    int32_t GetLightmapFormat() const { return m_LightmapFormat; }
    int32_t GetStoredColorSpace() const { return m_ColorSpace; }
    /// The colour space the device samples in: the stored one under a linear active colour space.
    int32_t GetActiveSamplingColorSpace() const;
    const StreamingInfo& GetStreamData() const { return m_StreamData; }
    StreamingInfo& GetStreamDataForWrite() { return m_StreamData; }
    const AsyncUploadHandle& GetPendingUpload() const { return m_PendingUpload; }
    /// The streamed data's file in the file system's native form: what an upload request reads
    /// and what closing the file (bundle unloading) names.
    core::string GetNativeStreamPath() const;

    /// The queued-upload entry of a kind's AfterRead: nothing without streamed data.
    void QueueAsyncUpload(int32_t uploadFlags, int32_t argument);
    /// Persistent and still present in its stored file.
    bool IsReloadableFromStoredFile() const;
    /// False with pixel data or when readable; otherwise re-reads the object from its file,
    /// keeping the sampler settings changed at run time, and re-applies them.
    bool ReloadFromStoredFile(bool pixelDataPresent, bool readable);
    /// The graphics API object behind the id, or 0.
    intptr_t GetNativeTexturePtr() const;

    // The texture-id map.
    static void RegisterTextureID(TextureID id, Texture* texture);
    static void UnregisterTextureID(TextureID id);
    static Texture* LookupByTextureID(TextureID id);

    // Process-wide settings.
    static void SetMasterTextureLimit(int32_t limit, bool reloadTextures);
    static int32_t GetMasterTextureLimit();
    static void SetAnisotropicFilteringMode(int32_t mode, bool force);
    static int32_t GetAnisotropicFilteringMode();
    /// −1 stands for 9 and 16.
    static void SetGlobalAnisotropicFilteringLimits(int32_t forcedMinimum, int32_t globalMaximum);
    static void GetGlobalAnisotropicFilteringLimits(int32_t& forcedMinimum, int32_t& globalMaximum);
    /// Releases (unload) and re-uploads (load) every texture's device data.
    static void ReloadAllTextures(bool unload, bool load, bool force);

    /// The class callbacks: the texture-id map's creation and destruction.
    static void InitializeClass();
    static void CleanupClass();

protected:
    void SetTexelSize(float x, float y)
    {
        m_TexelSizeX = x;
        m_TexelSizeY = y;
    }
    void SetMipCount(int32_t count) { m_MipCount = count; }
    /// Settles a queued upload before the texture's ids go: withdrawn when its read has not
    /// started, else waited for, so nothing is uploaded under a freed id later. Each kind calls it
    /// first in its ReleaseBeforeDestroy (the base's calls it too).
    void ReleasePendingUpload();

    GLTextureSettings m_TextureSettings;
    TextureID m_TextureID = 0;
    SharedPixelData* m_PixelData = nullptr;
    int32_t m_LightmapFormat = 0;
    int32_t m_ColorSpace = 0;

private:
    float m_TexelSizeX = 1.0f;
    float m_TexelSizeY = 1.0f;
    int32_t m_MipCount = 1;
    StreamingInfo m_StreamData;
    AsyncUploadHandle m_PendingUpload;
};
