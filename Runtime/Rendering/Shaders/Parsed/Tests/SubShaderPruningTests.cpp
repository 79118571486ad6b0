// Sub-shader flags, copies and pass pruning: the lighting-path mask, the second sweep over the
// removed paths and types, the vertex-lit rule, the lone grab pass, and the sub-shaders a
// parsed shader takes out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Rendering/Shaders/Parsed/Tests/ParsedShaderTestSupport.h"

namespace
{
// Fixture that owns one sub-shader per test. Most cases build their passes with GrabPass, because
// ShaderPass::IsSupported asks a grab pass for no stage programs, so such a pass can carry a light
// mode and still be kept. ProgramlessPass supplies the passes that must fail.
class SubShaderPruning : public ParsedShaderTestBase
{
protected:
    // The sub-shader is destroyed before the base class takes down its own set-up. The pointer is
    // still null here after a test that works on a whole parsed shader instead.
    void TearDown() override
    {
        DestroySubShader(m_SubShader);
        ParsedShaderTestBase::TearDown();
    }

    /// The light-mode values of the passes left, in order.
    std::vector<int32_t> PassTypes() const
    {
        std::vector<int32_t> types;
        for (ShaderPass* pass : m_SubShader->GetPasses())
            types.push_back(pass->GetPassType());
        return types;
    }

    // Owned by the fixture. A test that builds a second sub-shader must destroy the first, since
    // TearDown sees the last one alone.
    SubShader* m_SubShader = nullptr;
};

TEST_F(SubShaderPruning, LightingPathMaskAndLit)
{
    struct Row
    {
        std::vector<const char*> lightModes;
        uint32_t mask;
        bool lit;
    };
    // A mask bit is 1 << LightingPathCategory: vertex 1, lightmapped vertex 2, forward 4, prepass
    // 8, deferred 16, motion vectors 32. Passes that are all "Always" or untagged give 5, vertex
    // plus forward, while a ForwardBase beside them leaves just 4. "SomethingElse" becomes
    // kPassTypeNeverExecuted, which has no path and so adds no bit.
    const std::vector<Row> rows = {
        {{"Always"}, 5u, false},
        {{nullptr, "Always"}, 5u, false},
        {{"Always", "ForwardBase"}, 4u, true},
        {{"ShadowCaster", "Meta"}, 0u, false},
        {{"VertexLM"}, 2u, false},
        {{"Vertex", "PrepassBase", "Deferred", "MotionVectors"}, 1u | 8u | 16u | 32u, true},
        {{"SomethingElse"}, 0u, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.mask);
        DestroySubShader(m_SubShader);
        m_SubShader = MakeParsedTestSubShader({});
        for (const char* lightMode : row.lightModes)
            m_SubShader->AppendPass(GrabPass(lightMode));
        m_SubShader->PostLoad(nullptr);
        EXPECT_EQ(m_SubShader->GetLightingPathMask(), row.mask);
        EXPECT_EQ(m_SubShader->IsLit(), row.lit);
    }
}

TEST_F(SubShaderPruning, ShadowCasterAndForwardFlags)
{
    ShaderPass* forwardAdd = GrabPass("ForwardAdd");
    // ReadTags does not look at this tag, so it needs no second call here. The value is arbitrary:
    // the tag's presence is enough for the shadow support expected below.
    forwardAdd->GetTags()[kShaderTagShadowSupport] = GetShaderTagID("anything");
    ShaderPass* forwardBase = GrabPass("ForwardBase");
    forwardBase->GetTags()[kShaderTagPassFlags] = GetShaderTagID("OnlyDirectional");
    // Pass flags are worked out in ReadTags alone, so a tag added after the pass was built has no
    // effect until it runs again.
    forwardBase->ReadTags();
    m_SubShader = MakeParsedTestSubShader({forwardBase, forwardAdd, GrabPass("ShadowCaster"), GrabPass("ShadowCaster")},
        {{"ForceNoShadowCasting", "True"}});
    // "ForceNoShadowCasting" takes effect in PostLoad, so the sub-shader still casts shadows
    // before it.
    EXPECT_TRUE(m_SubShader->GetCastsShadows());
    m_SubShader->PostLoad(nullptr);
    // Two shadow casters sit at 2 and 3, and the first one wins.
    EXPECT_EQ(m_SubShader->GetShadowCasterPassIndex(), 2);
    EXPECT_FALSE(m_SubShader->GetCastsShadows());
    EXPECT_TRUE(m_SubShader->HasForwardAddPass());
    EXPECT_TRUE(m_SubShader->GetForwardAddShadowSupport());
    EXPECT_TRUE(m_SubShader->HasOnlyDirectionalForwardBase());
}

TEST_F(SubShaderPruning, CopiesSharePassesAndStartWithoutDerivedFlags)
{
    m_SubShader = MakeParsedTestSubShader({GrabPass("ForwardBase"), GrabPass("ShadowCaster")}, {{"Queue", "Overlay"}}, 300);
    m_SubShader->PostLoad(nullptr);
    ASSERT_EQ(m_SubShader->GetOwnQueue(), 4000);

    SubShader* clone = m_SubShader->Clone();
    EXPECT_EQ(clone->GetPassCount(), 2);
    EXPECT_EQ(clone->GetPass(0), m_SubShader->GetPass(0));
    // One reference for the original and one for the clone, which points at the same pass objects.
    EXPECT_EQ(m_SubShader->GetPass(0)->GetRefCount(), 2);
    EXPECT_EQ(clone->GetLOD(), 300);
    // The shadow caster index is carried over by Clone, whereas the queue, the mask and the lit
    // flag stay at their defaults until the clone's own PostLoad.
    EXPECT_EQ(clone->GetShadowCasterPassIndex(), 1);
    EXPECT_EQ(clone->GetOwnQueue(), -1);
    EXPECT_EQ(clone->GetLightingPathMask(), 0u);
    EXPECT_FALSE(clone->IsLit());
    clone->PostLoad(nullptr);
    EXPECT_EQ(clone->GetOwnQueue(), 4000);
    // ForwardBase gives 1 << 2 = 4, and the shadow caster has no lighting path to add.
    EXPECT_EQ(clone->GetLightingPathMask(), 4u);
    DestroySubShader(clone);
    EXPECT_EQ(m_SubShader->GetPass(0)->GetRefCount(), 1);
}

TEST_F(SubShaderPruning, FailingForwardAddTakesTheForwardPathWithIt)
{
    // One failing ForwardAdd condemns the whole forward category: the ForwardBase before it and
    // the supported ForwardAdd after it go too, leaving the two prepass passes. The warning
    // appears once, for the pass that failed itself.
    m_SubShader = MakeParsedTestSubShader({GrabPass("ForwardBase"), ProgramlessPass("ForwardAdd", "Add"),
        GrabPass("PrepassBase"), GrabPass("ForwardAdd"), GrabPass("PrepassFinal")});
    ConsoleCapture console;
    EXPECT_TRUE(m_SubShader->RemoveUnsupportedPasses("Test/Prune"));
    EXPECT_EQ(PassTypes(), (std::vector<int32_t> {kPassTypePrepassBase, kPassTypePrepassFinal}));
    EXPECT_EQ(m_SubShader->GetPassCount(), 2);
    EXPECT_EQ(console.Text(), "WARNING: Shader Unsupported: 'Test/Prune' - Pass 'Add' has no vertex shader\n");
}

TEST_F(SubShaderPruning, SecondSweepRemovesPassesOfARemovedTypeWithoutCategory)
{
    // ShadowCaster and Meta both map to kLightingPathNone, so the supported shadow caster has to
    // be matched by its type. Matching on the missing category would take the Meta pass as well.
    m_SubShader = MakeParsedTestSubShader({GrabPass("ShadowCaster"), ProgramlessPass("ShadowCaster"),
        GrabPass("Vertex"), GrabPass("Meta")});
    m_SubShader->PostLoad(nullptr);
    ASSERT_EQ(m_SubShader->GetShadowCasterPassIndex(), 0);
    ConsoleCapture console;
    EXPECT_TRUE(m_SubShader->RemoveUnsupportedPasses("S"));
    EXPECT_EQ(PassTypes(), (std::vector<int32_t> {kPassTypeVertex, kPassTypeMeta}));
    // With both shadow casters gone the index must fall back to -1, or it would name the Vertex
    // pass now at 0.
    EXPECT_EQ(m_SubShader->GetShadowCasterPassIndex(), -1);
}

TEST_F(SubShaderPruning, ShadowCasterIndexFollowsRemovedPasses)
{
    m_SubShader = MakeParsedTestSubShader({ProgramlessPass("Deferred"), GrabPass("Vertex"), GrabPass("ShadowCaster")});
    m_SubShader->PostLoad(nullptr);
    ASSERT_EQ(m_SubShader->GetShadowCasterPassIndex(), 2);
    ConsoleCapture console;
    EXPECT_TRUE(m_SubShader->RemoveUnsupportedPasses("S"));
    // Removing the Deferred pass at 0 moves the shadow caster from 2 to 1, and the stored index
    // has to move with it.
    EXPECT_EQ(m_SubShader->GetShadowCasterPassIndex(), 1);
}

TEST_F(SubShaderPruning, FailingVertexLitOrUntaggedPassKillsTheSubShader)
{
    // The spellings differ in case because light modes match regardless of it. The null stands for
    // a pass without the tag, which ReadTags types as Always; its cast gives the list a single
    // element type.
    for (const char* lightMode : {"Vertex", "VERTEXLM", "VertexLMRGBM", static_cast<const char*>(nullptr)})
    {
        SCOPED_TRACE(lightMode != nullptr ? lightMode : "no light mode");
        DestroySubShader(m_SubShader);
        m_SubShader = MakeParsedTestSubShader({GrabPass("ForwardBase"), ProgramlessPass(lightMode), GrabPass("ForwardAdd")});
        ConsoleCapture console;
        EXPECT_FALSE(m_SubShader->RemoveUnsupportedPasses("S"));
        // Nothing was removed: the walk stops at the pass.
        EXPECT_EQ(m_SubShader->GetPassCount(), 3);
        EXPECT_EQ(console.Text().find("All passes removed"), std::string::npos);
    }
}

TEST_F(SubShaderPruning, ALoneGrabPassCountsAsNoPass)
{
    // The ForwardBase pass fails, which leaves a single grab pass. That has nothing to draw with,
    // so it is dropped too and the count ends at 0, with a second warning for the sub-shader.
    m_SubShader = MakeParsedTestSubShader({GrabPass("Always"), ProgramlessPass("ForwardBase")});
    ConsoleCapture console;
    EXPECT_FALSE(m_SubShader->RemoveUnsupportedPasses("Test/Grab"));
    EXPECT_EQ(m_SubShader->GetPassCount(), 0);
    EXPECT_EQ(console.Text(), "WARNING: Shader Unsupported: 'Test/Grab' - Pass 'P' has no vertex shader\n"
                              "WARNING: Shader Unsupported: 'Test/Grab' - All passes removed\n");

    // Two grab passes stay.
    DestroySubShader(m_SubShader);
    m_SubShader = MakeParsedTestSubShader({GrabPass("Always"), GrabPass("Always")});
    EXPECT_TRUE(m_SubShader->RemoveUnsupportedPasses("Test/Grab"));
    EXPECT_EQ(m_SubShader->GetPassCount(), 2);
}

TEST_F(SubShaderPruning, PassesAreFoundByExactName)
{
    m_SubShader = MakeParsedTestSubShader({GrabPass(nullptr, "BASE"), GrabPass(nullptr, "base"), GrabPass(nullptr, "BASE"),
        GrabPass(nullptr, "BASE2")});
    dynamic_array<ShaderPass*> found(kMemDynamicArray);
    // The match is case-sensitive and covers the full name, so "base" and "BASE2" are passed over.
    // Results keep pass order.
    FindPassesByName(m_SubShader->GetPasses(), core::string("BASE"), found);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], m_SubShader->GetPass(0));
    EXPECT_EQ(found[1], m_SubShader->GetPass(2));
    // The search takes a reference on each pass it returns. The loop below gives them back,
    // otherwise the passes would outlive the sub-shader.
    EXPECT_EQ(m_SubShader->GetPass(0)->GetRefCount(), 2);
    for (ShaderPass* pass : found)
        pass->Release();
}

TEST_F(SubShaderPruning, UnsupportedSubShadersLeaveInOrder)
{
    ParsedShader* shader = CreateParsedShader();
    shader->SetName(core::string("Test/Order"));
    // The sub-shaders meant to survive hold two grab passes, since one alone would count as none.
    // The second fails through its programless Vertex pass and the fourth through its lone grab
    // pass, so the survivors "A" and "C" must close up to indices 0 and 1.
    shader->AddSubShader(MakeParsedTestSubShader({GrabPass("Vertex", "A"), GrabPass("Vertex")}));
    shader->AddSubShader(MakeParsedTestSubShader({ProgramlessPass("Vertex")}));
    shader->AddSubShader(MakeParsedTestSubShader({GrabPass("Vertex", "C"), GrabPass("Vertex")}));
    shader->AddSubShader(MakeParsedTestSubShader({GrabPass(nullptr)}));
    ConsoleCapture console;
    shader->DestroyUnsupportedSubShaders();
    ASSERT_EQ(shader->GetSubShaderCount(), 2);
    EXPECT_STREQ(shader->GetSubShader(0).GetPass(0)->GetName().c_str(), "A");
    EXPECT_STREQ(shader->GetSubShader(1).GetPass(0)->GetName().c_str(), "C");
    // The last is checked first.
    EXPECT_EQ(console.Text(), "WARNING: Shader Unsupported: 'Test/Order' - All passes removed\n"
                              "WARNING: Shader Unsupported: 'Test/Order' - Pass 'P' has no vertex shader\n");
    // The fixture does not know this shader, so the test destroys it itself.
    DestroyParsedShader(shader);
}
}
