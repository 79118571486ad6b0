#pragma once
// The fixture of the stencil state tables: the material fixture on a state-recording device with a
// stencil-write material (the colour fixture shader under "Hidden/Internal-StencilWrite").
#include <memory>

#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/TestSupport/Tests/StateRecordingGfxDevice.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Rendering/Materials/DefaultMaterials.h"
#include "Runtime/Rendering/Materials/Tests/MaterialTestSupport.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"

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
