#pragma once
// A tracing device that keeps the last blend, raster, depth and stencil state set, and hands them
// out as one snapshot: the state tables of the deferred passes compare the snapshots taken at
// each draw. StencilStateTest installs it with a stencil-write material (the
// colour fixture shader under "Hidden/Internal-StencilWrite").
#include <memory>

#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Rendering/Materials/DefaultMaterials.h"
#include "Runtime/Rendering/Materials/Tests/MaterialTestSupport.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"

struct RecordedPassStates
{
    GfxBlendState blend;
    GfxRasterState raster;
    GfxDepthState depth;
    GfxStencilState stencil;
    int32_t stencilRef = -1;
};

class StateRecordingGfxDevice : public TracingGfxDevice
{
public:
    StateRecordingGfxDevice() : TracingGfxDevice(kGfxRendererOpenGLCore) {}
    void SetBlendState(const DeviceBlendState* state) override
    {
        m_Blend = state;
        TracingGfxDevice::SetBlendState(state);
    }
    void SetRasterState(const DeviceRasterState* state) override
    {
        m_Raster = state;
        TracingGfxDevice::SetRasterState(state);
    }
    void SetDepthState(const DeviceDepthState* state) override
    {
        m_Depth = state;
        TracingGfxDevice::SetDepthState(state);
    }
    void SetStencilState(const DeviceStencilState* state, int32_t stencilRef) override
    {
        m_Stencil = state;
        m_StencilRef = stencilRef;
        TracingGfxDevice::SetStencilState(state, stencilRef);
    }
    /// The states set last (defaults for a kind never set).
    RecordedPassStates CurrentStates() const
    {
        RecordedPassStates snapshot;
        if (m_Blend != nullptr)
            snapshot.blend = m_Blend->sourceState;
        if (m_Raster != nullptr)
            snapshot.raster = m_Raster->sourceState;
        if (m_Depth != nullptr)
            snapshot.depth = m_Depth->sourceState;
        if (m_Stencil != nullptr)
            snapshot.stencil = m_Stencil->sourceState;
        snapshot.stencilRef = m_StencilRef;
        return snapshot;
    }

    const DeviceBlendState* m_Blend = nullptr;
    const DeviceRasterState* m_Raster = nullptr;
    const DeviceDepthState* m_Depth = nullptr;
    const DeviceStencilState* m_Stencil = nullptr;
    int32_t m_StencilRef = -1;
};

/// A script mapper installed as the global one, naming `shader` "Hidden/Internal-StencilWrite".
inline ScriptMapper* InstallStencilWriteShader(Shader& shader)
{
    FillGlobalManagerTableTypes();
    ScriptMapper* mapper = static_cast<ScriptMapper*>(CreateObjectOfType(ScriptMapper::GetClassTypeRecord()));
    SetGlobalManagerByIndex(kGlobalManagerScriptMapper, mapper);
    mapper->GetShaders().Add(shader.GetInstanceID(), core::string("Hidden/Internal-StencilWrite"));
    return mapper;
}
/// Destroys the stencil-write material made from the mapper's shader, then the mapper.
inline void RemoveStencilWriteShader(ScriptMapper* mapper)
{
    Material* material = GetStencilWriteMaterial();
    ForgetDefaultMaterials();
    DestroyObjectInstance(material);
    SetGlobalManagerByIndex(kGlobalManagerScriptMapper, nullptr);
    DestroyObjectInstance(mapper);
}

class StencilStateTest : public MaterialTestBase
{
protected:
    std::unique_ptr<TracingGfxDevice> MakeDevice() override { return std::make_unique<StateRecordingGfxDevice>(); }
    void SetUp() override
    {
        MaterialTestBase::SetUp();
        m_Mapper = InstallStencilWriteShader(LoadShader(kShaderFixtureColor));
    }
    void TearDown() override
    {
        RemoveStencilWriteShader(m_Mapper);
        MaterialTestBase::TearDown();
    }
    StateRecordingGfxDevice& Device() { return static_cast<StateRecordingGfxDevice&>(*m_Device); }

    ScriptMapper* m_Mapper = nullptr;
    GlobalShaderState m_Context {GlobalShaderState::WorkingCopy {}};
};
