// Command buffers' compute commands reach the compute shader of their recorded instance ID once
// the class is initialised: values, textures, buffers and both dispatches, with the shader's own
// checks; an instance ID of another class or of nothing resolves to no shader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Rendering/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Rendering/Compute/Tests/ComputeShaderTestSupport.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"

namespace
{
// Compute commands are recorded into a command buffer, run with the global shader state and an
// empty render node queue, and judged by the shader's kernel state and by what the tracing device
// kept. Commands name their shader by instance ID, and that lookup works between
// ComputeShader::InitializeClass and CleanupClass, so the set-up and tear-down enclose each test
// in that pair. Shaders belong to the base fixture, while other objects a test makes go into
// m_Objects to be destroyed here.
class ComputeShaderCommandBufferTest : public ComputeShaderTestFixture
{
protected:
    void SetUp() override
    {
        ComputeShaderTestFixture::SetUp();
        ComputeShader::InitializeClass();
        m_Buffer = RenderingCommandBuffer::Create(kMemRenderer);
    }
    void TearDown() override
    {
        // The command buffer, the queue and the extra objects are dealt with before the base
        // tear-down, which destroys the shaders and then the device.
        m_Buffer->CleanupAfterExecution();
        m_Buffer->Release();
        m_Queue.Cleanup();
        for (Object* object : m_Objects)
            DestroyObjectInstance(object);
        ComputeShader::CleanupClass();
        ComputeShaderTestFixture::TearDown();
    }
    void Run() { m_Buffer->Execute(GetGlobalShaderState(), m_Queue, 0, nullptr); }

    RenderingCommandBuffer* m_Buffer = nullptr;
    RenderNodeQueue m_Queue;
    std::vector<Object*> m_Objects;
};

ComputeShaderVariant MakeComputeCommandVariant()
{
    ComputeShaderVariant variant = MakeComputeTestVariant(21, 0);
    // One row of four floats at offset 0 fills the 16 bytes exactly, so a 16-byte value sets the
    // whole buffer.
    variant.m_ConstantBuffers.m_Buffers.push_back(MakeComputeTestBuffer("CmdCB", 16, {MakeComputeTestParam("cmdScale", 0, 1, 4)}));
    // The kernel refers to the constant buffer by name, so "CmdCB" must match the line above. The
    // code text just has to be non-empty: the test device returns program 0 for a kernel without
    // code.
    ComputeShaderKernel kernel = MakeComputeTestKernel("CmdMain", "main", {MakeComputeTestResource("CmdCB", 0)});
    kernel.m_Textures.push_back(MakeComputeTestResource("cmdTex", 1));
    kernel.m_OutBuffers.push_back(MakeComputeTestResource("cmdResult", 2));
    variant.m_Kernels.push_back(kernel);
    return variant;
}
} // namespace

TEST_F(ComputeShaderCommandBufferTest, ComputeCommandsReachTheShaderOfTheirInstanceID)
{
    ComputeShader& shader = MakeLoadedShader({MakeComputeCommandVariant()});
    auto* texture = static_cast<RenderTexture*>(CreateObjectOfType(RenderTexture::GetClassTypeRecord()));
    m_Objects.push_back(texture);
    const int32_t id = shader.GetInstanceID();
    const float scale[4] = {3, 0, 0, 0};
    // Recording order matters: the value, the texture and the output buffer come before the first
    // dispatch, which has to see them.
    m_Buffer->SetComputeValueParam(id, PropertyNameToId("cmdScale"), 16, scale);
    RenderTargetIdentifier target;
    target.instanceID = texture->GetInstanceID();
    m_Buffer->SetComputeTextureParam(id, 0, PropertyNameToId("cmdTex"), target);
    m_Buffer->SetComputeBufferParam(id, 0, PropertyNameToId("cmdResult"), 31);
    m_Buffer->DispatchCompute(id, 0, 16, 1, 1);
    m_Buffer->DispatchComputeIndirect(id, 0, 32, 12);
    // The shader has a single kernel, so index 5 is refused by the shader's own check, with a
    // message and no dispatch.
    m_Buffer->DispatchCompute(id, 5, 1, 1, 1);
    // Another class's instance ID and an unknown one are skipped.
    m_Buffer->DispatchCompute(texture->GetInstanceID(), 0, 1, 1, 1);
    m_Buffer->DispatchCompute(0x7FFFFF00, 0, 1, 1, 1);
    Run();

    const ComputeKernelState& state = *shader.GetKernelState(0);
    // Slot 0 is the position in the kernel's texture list, not the bind point, which is 1 for
    // cmdTex.
    EXPECT_EQ(state.m_Resources.m_TextureIDs[0], texture->GetTextureID());
    EXPECT_EQ(state.m_Resources.m_OutBufferIDs[0], 31u);
    const std::string program = std::to_string(state.m_Program);
    // Five dispatch commands were recorded and two arrive: those with the bad kernel index, the
    // texture's ID and the unknown ID leave no trace here.
    EXPECT_EQ(m_Device->m_Dispatches, (std::vector<std::string> {"dispatch " + program + " 16 1 1", "indirect " + program + " 32 12"}));
    // Nothing changed between the two dispatches, so the second finds the constant buffer up to
    // date.
    ASSERT_EQ(m_Device->m_Uploads.size(), 1u) << "the value was uploaded by the first dispatch only";
    float uploaded = 0;
    std::memcpy(&uploaded, m_Device->m_Uploads[0].bytes.data(), 4);
    EXPECT_EQ(uploaded, 3.0f);
    EXPECT_EQ(m_Log.CountContaining("Kernel index (5) out of range"), 1u);
}

TEST_F(ComputeShaderCommandBufferTest, WithoutTheClassInitialisedNothingResolves)
{
    // Undoes the set-up's InitializeClass. The tear-down calls CleanupClass once more, so it has
    // to bear two calls in a row.
    ComputeShader::CleanupClass();
    // The shader itself is loaded as in the test above, so an empty dispatch list comes from the
    // failed ID lookup.
    ComputeShader& shader = MakeLoadedShader({MakeComputeCommandVariant()});
    m_Buffer->DispatchCompute(shader.GetInstanceID(), 0, 1, 1, 1);
    Run();
    EXPECT_TRUE(m_Device->m_Dispatches.empty());
}
