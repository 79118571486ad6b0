#pragma once
// The fixture of the per-object binding tests: a batcher over eight joinable render nodes on the
// tracing device, with a fixture pass applied so that added items stay pending until a flush. Every
// draw records how many items it drew and the device's built-in values at that moment, which shows
// whether items added before a binding change drew with the old values.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Materials/Tests/MaterialTestSupport.h"
#include "Runtime/Rendering/RenderLoops/RenderBatcher.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"

/// One draw of the batcher: the items it drew and the device's built-ins then.
struct PerObjectBindingDraw
{
    uint32_t itemCount = 0;
    BuiltinShaderParamValues builtins;
};

/// A vector equal to `expected`, component by component (float tolerance).
inline void ExpectPerObjectVector(const Vector4f& actual, const Vector4f& expected)
{
    EXPECT_FLOAT_EQ(actual.x, expected.x);
    EXPECT_FLOAT_EQ(actual.y, expected.y);
    EXPECT_FLOAT_EQ(actual.z, expected.z);
    EXPECT_FLOAT_EQ(actual.w, expected.w);
}

inline std::vector<PerObjectBindingDraw>& PerObjectBindingDraws()
{
    static std::vector<PerObjectBindingDraw> draws;
    return draws;
}

inline void RecordPerObjectBindingDraw(uint32_t itemCount)
{
    PerObjectBindingDraw draw;
    draw.itemCount = itemCount;
    draw.builtins = GetGfxDevice()->GetBuiltinParamValues();
    PerObjectBindingDraws().push_back(draw);
}

inline void DrawPerObjectBindingNode(const RenderNode*, uint32_t, uint32_t, int32_t)
{
    RecordPerObjectBindingDraw(1);
}

inline void DrawPerObjectBindingRun(const RenderNode*, const RenderNodeList& list, uint32_t)
{
    RecordPerObjectBindingDraw(list.m_Count);
}

class PerObjectBindingTest : public MaterialTestBase
{
protected:
    void SetUp() override
    {
        MaterialTestBase::SetUp();
        PerObjectBindingDraws().clear();
        m_Shader = &LoadShader(kShaderFixturePass);
        m_Material = &MakeMaterial(m_Shader);
        m_Nodes.resize(8);
        for (RenderNode& node : m_Nodes)
        {
            node.m_DrawCallback = &DrawPerObjectBindingNode;
            node.m_BatchedDrawCallback = &DrawPerObjectBindingRun;
            node.m_DrawFlags = kRenderBatcherMayJoin;
        }
        m_Batcher = std::make_unique<RenderBatcher>(m_Nodes.data(), false, false, false);
        ShaderPass* pass = m_Shader->GetParsedForm()->GetActiveSubShader().GetPass(0);
        m_Batcher->ApplyShaderPass(m_Context, *m_Material->GetSharedState(), m_Shader, pass, 0, kRenderBatcherMayJoin, false);
        ASSERT_NE(m_Batcher->GetPassResult(), kRenderBatcherPassFailed);
        ASSERT_NE(m_Batcher->GetBuiltinParams(), nullptr);
    }
    void TearDown() override
    {
        m_Batcher.reset();
        PerObjectBindingDraws().clear();
        MaterialTestBase::TearDown();
    }

    RenderBatcher& Batcher() { return *m_Batcher; }
    BuiltinShaderParamValues& Builtins() { return *m_Batcher->GetBuiltinParams(); }
    /// Items of nodes 0 .. count-1, pending afterwards.
    void AddPendingItems(uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
            m_Batcher->Add(i, 0);
        ASSERT_EQ(m_Batcher->GetPendingItemCount(), count);
    }
    /// Drops what the bindings queued so far, as the next draw would have applied it.
    void DropPendingProperties() { m_Batcher->GetPendingProperties().Clear(); }
    /// The queued value of built-in vector `index`, folded into the pending sheet; false when none.
    bool FindPendingVector(int32_t index, Vector4f& value)
    {
        ShaderParameterSheet& sheet = m_Batcher->GetPendingSheet();
        m_Batcher->GetPendingProperties().Finalize();
        const int32_t at = sheet.Find(kShaderParamVector, MakeBuiltinPropertyId(kBuiltinPropertyVector, index));
        if (at < 0)
            return false;
        std::memcpy(&value, sheet.GetValueData(at), sizeof(value));
        return true;
    }

    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
    std::vector<RenderNode> m_Nodes;
    GlobalShaderState m_Context {GlobalShaderState::WorkingCopy {}};
    std::unique_ptr<RenderBatcher> m_Batcher;
};
