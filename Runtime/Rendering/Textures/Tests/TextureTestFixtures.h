/*
 * Lets a test see what texture code sends to the device and whether it frees what it allocates.
 * The device overrides copy their arguments into a record, append it to a list in call order and
 * then forward the call to TracingGfxDevice. The fixture installs that device as both main and
 * executing device in SetUp and takes a memory baseline last. TearDown works in the opposite
 * direction: textures are destroyed while the recorder is still installed, the bytes are compared,
 * and then the settings and previous devices are put back. A derived fixture that overrides either
 * method has to call the one here.
 */
#pragma once
// Test helpers: a recording device (the tracing device with a capability preset, keeping every
// sampler record and 2D upload with a copy of its bytes) installed as the main device, textures
// made through the object registry and destroyed with the test, and a check that the test gave
// back every byte it took under "Texture".
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Textures/GfxTextureSamplerSettings.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/Tests/GpuCapabilitiesPresets.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

/// One SetTextureParams call.
struct RecordedSampler
{
    TextureID texture;
    GfxTextureSamplerSettings settings;
};

/// One UploadTexture2D call, with the bytes it was given.
struct RecordedUpload
{
    TextureID texture;
    int32_t width, height, format, mipCount;
    uint32_t flags;
    std::vector<uint8_t> bytes;
};

/// One UploadTexture2DArray or UploadTextureCubeArray call, with the bytes it was given.
struct RecordedArrayUpload
{
    TextureID texture;
    // Bytes of one layer, so a recorded upload with data holds layerSize * layers bytes.
    size_t layerSize;
    // For a cube array, layers counts faces: two cubes are recorded as 12.
    int32_t width, height, layers, format, mipCount;
    std::vector<uint8_t> bytes;
};

/// One UploadTextureCube call, with the bytes it was given.
struct RecordedCubeUpload
{
    TextureID texture;
    // The copy is sized by dataSize; faceSize is kept just as it was passed.
    size_t dataSize, faceSize;
    int32_t width, format, mipCount;
    uint32_t flags;
    std::vector<uint8_t> bytes;
};

/// One UploadTexture3D call, with the bytes it was given.
struct RecordedVolumeUpload
{
    TextureID texture;
    // Tells a null pointer from an upload of zero bytes, since the byte list is empty in both
    // cases.
    bool hasData;
    size_t dataSize;
    int32_t width, height, depth, format, mipCount;
    std::vector<uint8_t> bytes;
};

/// One UploadSparseTextureTile call, with the bytes it was given.
struct RecordedTileUpload
{
    TextureID texture;
    int32_t tileX, tileY, mip;
    bool hasData;
    // The stride argument of the call is kept as rowBytes.
    int32_t dataSize, rowBytes;
    std::vector<uint8_t> bytes;
};

// The bytes are copied because the record outlives the call, while the pointer need not. Nothing
// in the class empties the lists; a test gets empty ones because each test has its own fixture and
// so its own device.
class TextureRecordingDevice : public TracingGfxDevice
{
public:
    void UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int32_t width, int32_t height,
        int32_t depth, int32_t format, int32_t mipCount, uint32_t uploadFlags) override
    {
        // The upload flags are forwarded but not recorded here. The empty braces at the end are
        // the bytes, which stay empty for null data.
        RecordedVolumeUpload upload {texture, data != nullptr, dataSize, width, height, depth, format, mipCount, {}};
        if (data != nullptr)
            upload.bytes.assign(data, data + dataSize);
        volumeUploads.push_back(std::move(upload));
        TracingGfxDevice::UploadTexture3D(texture, data, dataSize, width, height, depth, format, mipCount, uploadFlags);
    }
    void UploadSparseTextureTile(TextureID texture, int32_t tileX, int32_t tileY, int32_t mip, const uint8_t* data,
        int32_t dataSize, int32_t dataStride) override
    {
        RecordedTileUpload upload {texture, tileX, tileY, mip, data != nullptr, dataSize, dataStride, {}};
        if (data != nullptr)
            upload.bytes.assign(data, data + dataSize);
        tileUploads.push_back(std::move(upload));
        TracingGfxDevice::UploadSparseTextureTile(texture, tileX, tileY, mip, data, dataSize, dataStride);
    }
    void UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t sliceSize, int32_t width, int32_t height,
        int32_t sliceCount, int32_t format, int32_t mipCount, uint32_t uploadFlags) override
    {
        RecordArrayUpload(texture, data, sliceSize, width, height, sliceCount, format, mipCount);
        TracingGfxDevice::UploadTexture2DArray(texture, data, sliceSize, width, height, sliceCount, format, mipCount,
            uploadFlags);
    }
    void UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t faceSize, int32_t width,
        int32_t cubemapCount, int32_t format, int32_t mipCount, uint32_t uploadFlags) override
    {
        // Cube faces are square, so width serves as height too, and each cube counts as six
        // layers. The face size is therefore the layer size.
        RecordArrayUpload(texture, data, faceSize, width, width, cubemapCount * 6, format, mipCount);
        TracingGfxDevice::UploadTextureCubeArray(texture, data, faceSize, width, cubemapCount, format, mipCount,
            uploadFlags);
    }
    // Shared by the two array overrides. It records and nothing more, so the caller still has to
    // forward the call.
    void RecordArrayUpload(TextureID texture, const uint8_t* data, size_t layerSize, int32_t width, int32_t height,
        int32_t layers, int32_t format, int32_t mipCount)
    {
        RecordedArrayUpload upload {texture, layerSize, width, height, layers, format, mipCount, {}};
        if (data != nullptr)
            upload.bytes.assign(data, data + layerSize * size_t(layers));
        arrayUploads.push_back(std::move(upload));
    }
    void SetTextureParams(TextureID texture, int32_t dimension, const GfxTextureSamplerSettings& settings) override
    {
        // The settings are stored by value, so later changes to the caller's object do not show in
        // the record.
        samplers.push_back({texture, settings});
        TracingGfxDevice::SetTextureParams(texture, dimension, settings);
    }
    void UploadTexture2D(TextureID texture, int32_t dimension, const uint8_t* data, size_t dataSize, int32_t width,
        int32_t height, int32_t format, int32_t mipCount, uint32_t uploadFlags, int32_t passThrough) override
    {
        // The dimension and passThrough arguments are forwarded without being recorded.
        RecordedUpload upload {texture, width, height, format, mipCount, uploadFlags, {}};
        if (data != nullptr)
            upload.bytes.assign(data, data + dataSize);
        uploads.push_back(std::move(upload));
        TracingGfxDevice::UploadTexture2D(texture, dimension, data, dataSize, width, height, format, mipCount,
            uploadFlags, passThrough);
    }
    void UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceSize, int32_t width,
        int32_t format, int32_t mipCount, uint32_t uploadFlags) override
    {
        RecordedCubeUpload upload {texture, dataSize, faceSize, width, format, mipCount, uploadFlags, {}};
        if (data != nullptr)
            upload.bytes.assign(data, data + dataSize);
        cubeUploads.push_back(std::move(upload));
        TracingGfxDevice::UploadTextureCube(texture, data, dataSize, faceSize, width, format, mipCount, uploadFlags);
    }
    void DeleteTexture(TextureID texture) override
    {
        // IDs are listed in the order of deletion, and an ID deleted twice appears twice.
        deleted.push_back(texture);
        TracingGfxDevice::DeleteTexture(texture);
    }

    std::vector<RecordedSampler> samplers;
    std::vector<RecordedUpload> uploads;
    std::vector<RecordedArrayUpload> arrayUploads;
    std::vector<RecordedCubeUpload> cubeUploads;
    std::vector<RecordedVolumeUpload> volumeUploads;
    std::vector<RecordedTileUpload> tileUploads;
    std::vector<TextureID> deleted;
};

class TextureTestBase : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        Texture::InitializeClass();
        // Read before the replacement below, since TearDown needs them to put the earlier devices
        // back.
        m_PreviousDevice = GetMainGfxDevice();
        m_PreviousExecuting = GetExecutingGfxDevice();
        SetGfxDevice(&m_Device);
        SetExecutingGfxDevice(&m_Device);
        UseCaps(GpuCapabilitiesPreset::kLlvmpipeLike);
        // Taken as the last step, so memory allocated during the setup itself is not held against
        // the test.
        m_TextureBytes = GetMemoryLabelLiveBytes(kMemTexture);
    }
    void TearDown() override
    {
        // Has to run before the devices are put back, so that calls made during destruction still
        // reach the recorder.
        for (Object* object : m_Objects)
            DestroyObjectInstance(object);
        m_Objects.clear();
        // An EXPECT and not an ASSERT: the lines below must run even when bytes are left, because
        // m_Device dies with the fixture and must not stay installed.
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTexture), m_TextureBytes) << "the test left bytes under Texture";
        // These settings belong to the class and outlast the fixture, so they get fixed values
        // whether or not the test changed them.
        Texture::SetMasterTextureLimit(0, false);
        Texture::SetGlobalAnisotropicFilteringLimits(-1, -1);
        Texture::SetAnisotropicFilteringMode(1, true);
        SetGfxDevice(m_PreviousDevice);
        SetExecutingGfxDevice(m_PreviousExecuting);
    }

    // A test may call this again to replace the preset chosen in SetUp.
    void UseCaps(GpuCapabilitiesPreset preset)
    {
        GpuCapabilities caps;
        MakeGpuCapabilitiesPreset(preset, caps);
        m_Device.SetCaps(caps);
    }
    // A mutable reference, so a test can alter one capability without building a whole preset.
    GpuCapabilities& Caps() { return GetGpuCapabilities(); }

    Texture2D* MakeTexture2D() { return MakeTexture<Texture2D>(); }
    /// A texture of any kind, made through the object registry and destroyed with the test.
    template<class Kind>
    Kind* MakeTexture()
    {
        // The unchecked cast holds because the type record comes from the same Kind.
        Kind* texture = static_cast<Kind*>(CreateObjectOfType(Kind::GetClassTypeRecord()));
        m_Objects.push_back(texture);
        return texture;
    }
    /// A texture the test destroys itself is forgotten here.
    void Forget(Object* object)
    {
        // MakeTexture lists an object once, so at most one entry goes. A pointer that is not
        // listed changes nothing.
        for (size_t i = 0; i < m_Objects.size(); ++i)
            if (m_Objects[i] == object)
                m_Objects.erase(m_Objects.begin() + long(i));
    }
    // Needs at least one recorded sampler, as back() on an empty vector is undefined. The
    // reference may dangle once another SetTextureParams call grows the list.
    const GfxTextureSamplerSettings& LastSampler() const { return m_Device.samplers.back().settings; }

    TextureRecordingDevice m_Device;
    // Objects destroyed in TearDown, in the order they were added.
    std::vector<Object*> m_Objects;

private:
    GfxDevice* m_PreviousDevice = nullptr;
    GfxDevice* m_PreviousExecuting = nullptr;
    // Live bytes under the texture label at the end of SetUp.
    int64_t m_TextureBytes = 0;
};
