#pragma once
// A test of sprite code: every class registered, a tracing device installed as the main and
// calling thread's device (buffers are real blocks it counts), textures made through the object
// registry and destroyed with the test, and the "Sprites" and "VertexData" counters checked to be
// back where they were when the test ends. Test thread.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/TestSupport/Tests/GpuCapabilitiesPresets.h"
#include "Runtime/GfxDevice/TestSupport/Tests/InstalledTracingGfxDevice.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Meshes/MeshBuffers.h"
#include "Runtime/Rendering/Textures/TexelAccess.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

class SpriteTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        Texture::InitializeClass();
        GpuCapabilities caps;
        MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kLlvmpipeLike, caps);
        m_Device.SetCaps(caps);
        m_SpriteBytes = GetMemoryLabelLiveBytes(kMemSprites);
        m_VertexBytes = GetMemoryLabelLiveBytes(kMemVertexData);
    }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroyObjectInstance(object);
        m_Objects.clear();
        FreeDetachedMeshBuffers();
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemSprites), m_SpriteBytes) << "the test left bytes under Sprites";
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemVertexData), m_VertexBytes) << "the test left bytes under VertexData";
        EXPECT_EQ(m_Device.GetLiveBufferCount(), m_DeviceOwnedBuffers) << "the test left device buffers";
    }

    /// A width x height RGBA32 texture whose pixels are all `color`.
    Texture2D* MakeTexture(int32_t width, int32_t height, ByteColorRGBA color = ByteColorRGBA{255, 255, 255, 255})
    {
        Texture2D* texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
        m_Objects.push_back(texture);
        EXPECT_TRUE(texture->CreatePixelStorage(width, height, kTexFormatRGBA32, 0, 1, 1, 0));
        std::vector<ByteColorRGBA> colors(size_t(width) * size_t(height), color);
        texture->SetPixels32(0, colors.data(), int64_t(colors.size()));
        return texture;
    }

    /// An object the test destroyed itself is forgotten here.
    void Forget(Object* object)
    {
        for (size_t i = 0; i < m_Objects.size(); ++i)
            if (m_Objects[i] == object)
                m_Objects.erase(m_Objects.begin() + long(i));
    }

    InstalledTracingGfxDevice m_Device;
    std::vector<Object*> m_Objects;
    /// Buffers the device keeps for itself (its default vertex buffers) until it goes.
    int m_DeviceOwnedBuffers = 0;

private:
    int64_t m_SpriteBytes = 0;
    int64_t m_VertexBytes = 0;
};
