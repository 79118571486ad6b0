#pragma once
// Test helpers for the video textures: a concrete video texture that counts its updates and
// hooks and may answer another buffer format, and a fixture on the texture tests' recording
// device that also keeps every sub-image upload, makes video textures the way the player does
// (instance ID, loaded state 4) and destroys them with the test.
#include <gtest/gtest.h>

#include <vector>

#include "Modules/Audio/Public/Movies/BaseVideoTexture.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Textures/Tests/TextureTestFixtures.h"

class CountingVideoTexture : public BaseVideoTexture
{
public:
    CountingVideoTexture(MemLabelIdentifier label, ObjectCreationMode mode) : BaseVideoTexture(label, mode) {}

    void Update() override { ++updates; }
    void Pause() override
    {
        ++pauses;
        BaseVideoTexture::Pause();
    }
    void Stop() override
    {
        ++stops;
        BaseVideoTexture::Stop();
    }
    void ReleaseDeviceTexture(bool force) override { releases.push_back(force); }
    void UploadPixelsToDevice() override { ++reuploads; }
    void FirstHook() override { ++firstHooks; }
    void SecondHook() override { ++secondHooks; }
    int32_t GetBufferTextureFormat() const override { return bufferFormat; }

    int32_t bufferFormat = 5;
    int updates = 0, pauses = 0, stops = 0, reuploads = 0, firstHooks = 0, secondHooks = 0;
    std::vector<bool> releases;
};

/// One UploadTextureSubData2D call, with the bytes it was given.
struct RecordedSubUpload
{
    TextureID texture;
    int32_t mip, x, y, width, height, format;
    std::vector<uint8_t> bytes;
};

class VideoTextureRecordingDevice : public TextureRecordingDevice
{
public:
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int32_t mipLevel, int32_t x,
        int32_t y, int32_t width, int32_t height, int32_t format) override
    {
        subUploads.push_back({texture, mipLevel, x, y, width, height, format, std::vector<uint8_t>(data, data + dataSize)});
        TextureRecordingDevice::UploadTextureSubData2D(texture, data, dataSize, mipLevel, x, y, width, height, format);
    }
    std::vector<RecordedSubUpload> subUploads;
};

class VideoTextureTestBase : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        Texture::InitializeClass();
        m_PreviousDevice = GetMainGfxDevice();
        m_PreviousExecuting = GetExecutingGfxDevice();
        SetGfxDevice(&m_Device);
        SetExecutingGfxDevice(&m_Device);
        GpuCapabilities caps;
        MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kLlvmpipeLike, caps);
        m_Device.SetCaps(caps);
        m_TextureBytes = GetMemoryLabelLiveBytes(kMemTexture);
        m_ObjectBytes = GetMemoryLabelLiveBytes(kMemBaseObject);
    }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroyObjectInstance(object);
        m_Objects.clear();
        EXPECT_EQ(GetVideoTextureCount(), 0);
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTexture), m_TextureBytes) << "the test left bytes under Texture";
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemBaseObject), m_ObjectBytes) << "the test left bytes under BaseObject";
        SetGfxDevice(m_PreviousDevice);
        SetExecutingGfxDevice(m_PreviousExecuting);
    }

    /// Made as the player makes a video texture: a new instance ID, then loaded state 4.
    template<class Kind = CountingVideoTexture>
    Kind* MakeVideoTexture()
    {
        auto* texture = static_cast<Kind*>(CreateObjectInstance<Kind>(kMemBaseObject, kCreateObjectDefault));
        AssignNewInstanceID(texture);
        texture->ApplyLoadedState(4);
        m_Objects.push_back(texture);
        return texture;
    }
    void Destroy(Object* object)
    {
        for (size_t i = 0; i < m_Objects.size(); ++i)
            if (m_Objects[i] == object)
                m_Objects.erase(m_Objects.begin() + long(i));
        DestroyObjectInstance(object);
    }

    VideoTextureRecordingDevice m_Device;
    std::vector<Object*> m_Objects;

private:
    GfxDevice* m_PreviousDevice = nullptr;
    GfxDevice* m_PreviousExecuting = nullptr;
    int64_t m_TextureBytes = 0;
    int64_t m_ObjectBytes = 0;
};
