#pragma once
// The fixture of the command buffer execution tests: a null device that keeps what execution
// hands it (draws with the target they went to, viewports, clears, target bindings, compute and
// plug-in calls), the shader fixture file's shaders loaded as the blit tests load them, the
// built-in resources, the temporary pool, and meshes, materials and render textures destroyed
// with the test. Report-once logging is cleared so that every test sees its first reports.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogOnce.h"
#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/TestSupport/Tests/GpuCapabilitiesPresets.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Geometry/RectRounding.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Player/Startup/EngineGraphicsServices.h"
#include "Runtime/Player/Startup/PlayerInitialization.h"
#include "Runtime/Rendering/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Core/Tests/BlitTestFixture.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/Tests/MeshTestFixtures.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTargetBinding.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Tests/ShaderFixtures/Tests/ShaderFixtureFileReading.h"

/// What the execution tests' device saw.
struct ExecTestDraw
{
    DrawBuffersRange range;
    /// The colour surface bound when the draw was made.
    RenderSurface* target = nullptr;
    Matrix4x4f world;
};

class ExecTestDevice : public NullGfxDevice
{
public:
    void SetInvertProjectionMatrix(bool invert) override { GfxDevice::SetInvertProjectionMatrix(invert); }
    void DrawBuffers(GfxBuffer*, const VertexStreamSource*, int32_t, const DrawBuffersRange* ranges, int32_t rangeCount,
        VertexDeclaration*, uint32_t) override
    {
        for (int32_t index = 0; index < rangeCount; ++index)
            draws.push_back({ranges[index], GetActiveRenderColorSurface(0), GetWorldMatrix()});
    }
    void DrawBuffersIndirect(GfxBuffer*, const VertexStreamSource*, int32_t, int32_t, ComputeBufferID argumentBuffer,
        uint32_t argumentOffset, VertexDeclaration*, uint32_t) override
    {
        indirectDraws.push_back({argumentBuffer, argumentOffset});
    }
    void DrawNullGeometry(int32_t, int32_t vertexCount, int32_t instanceCount) override
    {
        procedural.push_back(vertexCount * instanceCount);
    }
    void DrawNullGeometryIndirect(int32_t, ComputeBufferID, uint32_t) override { procedural.push_back(-1); }
    void IncrementSetPassCalls() override
    {
        ++passApplications;
        NullGfxDevice::IncrementSetPassCalls();
    }
    void SetViewport(const RectInt& rect) override { m_Viewport = rect; }
    RectInt GetViewport() override { return m_Viewport; }
    // The window's size: a full-window viewport clears with the device's own clear.
    int32_t GetCurrentTargetWidth() override { return 640; }
    int32_t GetCurrentTargetHeight() override { return 480; }
    void Clear(uint32_t flags, const ColorRGBAf& color, float, uint32_t) override
    {
        clears.push_back(flags);
        clearColors.push_back(color);
    }
    void SetRenderTargets(const RenderTargetSetup& setup) override
    {
        NullGfxDevice::SetRenderTargets(setup);
        boundColors.push_back(setup.color[0]);
        boundCounts.push_back(setup.colorCount);
    }
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset) override
    {
        counterCopies.push_back({source, destination, offset});
    }
    void SetComputeBufferCounterValue(ComputeBufferID buffer, uint32_t value) override { counterValues.push_back({buffer, value}); }
    void SetRandomWriteTargetBuffer(int32_t index, ComputeBufferID buffer) override { randomWriteBuffers.push_back({uint32_t(index), buffer}); }
    void SetRandomWriteTargetTexture(int32_t index, TextureID texture) override { randomWriteTextures.push_back({uint32_t(index), texture}); }
    void IssuePluginCustomTextureUpdate(GfxPluginCallback callback, void* parameters) override
    {
        if (callback != nullptr)
            callback(0, parameters);
    }

    void ClearRecords()
    {
        draws.clear();
        indirectDraws.clear();
        procedural.clear();
        clears.clear();
        clearColors.clear();
        boundColors.clear();
        boundCounts.clear();
        counterCopies.clear();
        counterValues.clear();
        randomWriteBuffers.clear();
        randomWriteTextures.clear();
        passApplications = 0;
    }

    struct IdPair
    {
        uint32_t first;
        uint32_t second;
    };
    struct CounterCopy
    {
        ComputeBufferID source;
        ComputeBufferID destination;
        uint32_t offset;
    };
    std::vector<ExecTestDraw> draws;
    std::vector<IdPair> indirectDraws;
    std::vector<int32_t> procedural;
    std::vector<uint32_t> clears;
    std::vector<ColorRGBAf> clearColors;
    std::vector<RenderSurface*> boundColors;
    std::vector<int32_t> boundCounts;
    std::vector<CounterCopy> counterCopies;
    std::vector<IdPair> counterValues;
    std::vector<IdPair> randomWriteBuffers;
    std::vector<IdPair> randomWriteTextures;
    /// Passes applied (each application counts one set-pass call).
    int32_t passApplications = 0;

private:
    RectInt m_Viewport {0, 0, 640, 480};
};

// Reaches the mesh tests' cube.
struct ExecTestCubeMaker : MeshTestBase
{
    using MeshTestBase::MakeCube;
    void TestBody() override {}
};

class CommandBufferExecutionTest : public BlitTestFixture<ExecTestDevice>
{
protected:
    void SetUp() override
    {
        SetUpBlitTest(640, 480);
        ClearReportedMessages();
        m_Buffer = RenderingCommandBuffer::Create(kMemRenderer);
        m_Buffer->SetName("Test");
    }
    void TearDown() override
    {
        if (m_Buffer != nullptr)
        {
            m_Buffer->CleanupAfterExecution();
            m_Buffer->Release();
        }
        m_Queue.Cleanup();
        for (Object* object : m_Objects)
        {
            if (object->IsDerivedFrom(*Mesh::GetClassTypeRecord()))
                static_cast<Mesh*>(object)->ReleaseDeviceBuffers(*m_Device);
        }
        TearDownBlitTest({kBlitMaterialCopy, kBlitMaterialTexArraySlice, kBlitMaterialCopyDepth});
        ClearReportedMessages();
    }

    /// Runs the buffer with the global shader state, flags and an optional external list.
    void Run(int32_t flags = 0, CommandBufferTempRTList* external = nullptr)
    {
        m_Buffer->Execute(GetGlobalShaderState(), m_Queue, flags, external);
    }
    /// The stream's bytes, for tests that corrupt a recorded command.
    uint8_t* StreamBytes() const { return m_Buffer->GetStream().GetData(); }

    /// The two-sub-mesh cube of the mesh tests, uploaded to the device.
    Mesh& MakeCube()
    {
        auto* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
        m_Objects.push_back(mesh);
        ExecTestCubeMaker::MakeCube(*mesh);
        mesh->UpdateDeviceBuffers(*m_Device);
        return *mesh;
    }

    RenderingCommandBuffer* m_Buffer = nullptr;
    RenderNodeQueue m_Queue;
};
