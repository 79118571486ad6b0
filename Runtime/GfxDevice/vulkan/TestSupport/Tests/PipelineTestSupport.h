#pragma once
// Test support for pipelines: a graphics program made straight from two of the compiled test
// shaders (no blob, no parameters; an empty pipeline layout), and a device fixture whose draw
// state renders into one 64 x 64 colour surface through the render-pass cache, with the
// device-wide pipeline handles set for the test's device.
#include <memory>
#include <string>

#include "Runtime/GfxDevice/vulkan/Programs/GraphicsProgramVK.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/RenderPassTestSupport.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/SpirvTestModules.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKDrawState.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKPipelineTable.h"

/// A program of a vertex and a fragment shader (the fragment one may be left out), owning its
/// modules and an empty pipeline layout.
inline std::unique_ptr<GraphicsProgramVK> MakeTestGraphicsProgram(VkDevice device, const std::string& vertex,
    const std::string& fragment, uint32_t blobFlags = 0)
{
    VkPipelineShaderStageCreateInfo stages[kVKProgramStageCount] = {};
    VkShaderModule modules[kVKProgramStageCount] = {};
    const std::string names[2] = {vertex, fragment};
    const VkShaderStageFlagBits bits[2] = {VK_SHADER_STAGE_VERTEX_BIT, VK_SHADER_STAGE_FRAGMENT_BIT};
    for (int i = 0; i < 2; ++i)
    {
        if (names[i].empty())
            continue;
        const std::vector<uint32_t> words = LoadTestShaderModule(names[i]);
        EXPECT_FALSE(words.empty()) << names[i];
        modules[i] = CreateShaderModule(device, words.data(), words.size() * 4);
        stages[i].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        stages[i].stage = bits[i];
        stages[i].module = modules[i];
        stages[i].pName = "main";
    }
    auto program = std::make_unique<GraphicsProgramVK>(device, stages, modules, blobFlags, kBindingWordNone);
    VkPipelineLayoutCreateInfo layout = {};
    layout.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    EXPECT_EQ(vkCreatePipelineLayout(device, &layout, nullptr, &program->m_PipelineLayout), VK_SUCCESS);
    return program;
}

/// A render-pass device with one colour surface (two subpasses drawing into it) in the draw
/// state and the device-wide handles of pipeline creation set.
class PipelineDeviceTest : public RenderPassDeviceTest
{
protected:
    static constexpr uint32_t kSize = 64;

    void SetUp() override
    {
        RenderPassDeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        SetVulkanDeviceHandle(Device());
        SetPipelineCacheHandle(VK_NULL_HANDLE);
        SetPipelineTableReleaseQueue(m_Queue.get());
        FillTestSetup(m_Setup, {{&m_Surface, kRenderLoadActionClear, kRenderStoreActionStore}}, {{{0}, {}}, {{0}, {}}});
        UpdateRenderTargetState(m_State, m_Setup, 0);
    }
    void ReleaseAll() override
    {
        RunAndWait();
        m_Programs.clear();
        SetPipelineTableReleaseQueue(nullptr);
        SetVulkanDeviceHandle(VK_NULL_HANDLE);
        RenderPassDeviceTest::ReleaseAll();
    }

    GraphicsProgramVK* Program(const std::string& vertex = "CornerTriangle.vert", const std::string& fragment = "SolidColor.frag")
    {
        m_Programs.push_back(MakeTestGraphicsProgram(Device(), vertex, fragment));
        return m_Programs.back().get();
    }

    TestRenderSurface m_Surface {VK_FORMAT_R8G8B8A8_UNORM, 1, int32_t(kSize), int32_t(kSize)};
    RenderPassSetup m_Setup;
    VKDrawState m_State;
    std::vector<std::unique_ptr<GraphicsProgramVK>> m_Programs;
};
