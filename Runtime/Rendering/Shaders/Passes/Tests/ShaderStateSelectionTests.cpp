// Choosing a pass's variants: a variant whose device program is unusable is recorded and passed
// by, and removed unless graphics jobs run; stage sets that offer nothing make the state
// unsupported.
#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Plugins/ShaderPlugins.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/TestSupport/Tests/GraphicsJobsSetting.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgramSet.h"
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"
#include "Runtime/Rendering/Shaders/Tests/ShaderProgramTestDevice.h"

namespace
{
// A named keyword, not a fixed index: the registry hands indices out in the order names first
// appear in the process (and anew after the registry is made again), so a fixed one may belong to
// another test's keyword by the time this test runs.
int32_t SelectTestRedKeyword()
{
    return GetShaderKeywordIndex("SELECT_TEST_RED");
}
// The test device's hook makes unusable programs of code that starts "unsupported".
constexpr const char kSelectTestRedCode[] = "unsupported red";
constexpr int32_t kSelectTestCreateGpuProgramSlot = 61;

ShaderKeywordBits SelectTestKeywords(bool red)
{
    return red ? ProgramTestKeywords({SelectTestRedKeyword()}) : ShaderKeywordBits();
}

class ShaderStateSelection : public ShaderProgramDeviceTest
{
protected:
    void SetUp() override
    {
        ShaderProgramDeviceTest::SetUp();
        m_Pass = new ShaderPass(kShaderPassNormal);
        m_Pass->GetName() = "P";
    }
    void TearDown() override
    {
        m_Pass->Release();
        ShaderProgramDeviceTest::TearDown();
    }

    // A set of `slot` holding a plain variant and, when asked, a {RED_ON} one whose device program
    // is unusable, installed into the pass (the pass holds the only reference).
    ShaderProgramSet* Install(int32_t slot, bool withRed)
    {
        ShaderProgramSet* set = ShaderProgramSet::Create(kMemShader, 2, slot);
        set->AddVariant(MakeProgramTestVariant(SelectTestKeywords(false)));
        if (withRed)
            set->AddVariant(MakeProgramTestVariant(SelectTestKeywords(true), kSelectTestRedCode));
        m_Pass->GetState().SetStageProgram(slot, set, nullptr);
        set->Release();
        return set;
    }
    void Select(GlobalShaderState& context, ShaderProgram** programs)
    {
        m_Pass->GetState().SelectPrograms(nullptr, m_Pass, programs, context);
    }

    ShaderPass* m_Pass = nullptr;
};

TEST_F(ShaderStateSelection, RejectedVariantIsPassedByAndRemoved)
{
    ShaderProgramSet* vertex = Install(kShaderStateVertexSlot, true);
    ShaderProgramSet* fragment = Install(kShaderStateFragmentSlot, false);
    GlobalShaderState context {GlobalShaderState::WorkingCopy {}};
    context.GetKeywords() = SelectTestKeywords(true);

    ShaderProgram* programs[kShaderStateStageCount] = {};
    Select(context, programs);
    ASSERT_NE(programs[kShaderStateVertexSlot], nullptr);
    EXPECT_TRUE(programs[kShaderStateVertexSlot]->GetKeywords().IsEmpty());
    EXPECT_NE(programs[kShaderStateFragmentSlot], nullptr);
    EXPECT_EQ(vertex->GetVariantCount(), 1u);
    EXPECT_EQ(fragment->GetVariantCount(), 1u);
    const dynamic_array<ShaderKeywordBits> removed = m_Pass->GetState().GetRemovedVariantKeywordSets();
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0], SelectTestKeywords(true));
    EXPECT_FALSE(m_Pass->GetState().IsUnsupported());

    // The next choice finds the plain variant without asking the device again.
    const int created = CountCalls(kSelectTestCreateGpuProgramSlot);
    ShaderProgram* again[kShaderStateStageCount] = {};
    Select(context, again);
    EXPECT_EQ(again[kShaderStateVertexSlot], programs[kShaderStateVertexSlot]);
    EXPECT_EQ(CountCalls(kSelectTestCreateGpuProgramSlot), created);
}

TEST_F(ShaderStateSelection, VariantTheDeviceRefusesToMakeIsPassedBy)
{
    ShaderProgramSet* vertex = ShaderProgramSet::Create(kMemShader, 2, kShaderStateVertexSlot);
    vertex->AddVariant(MakeProgramTestVariant(SelectTestKeywords(false)));
    vertex->AddVariant(MakeProgramTestVariant(SelectTestKeywords(true), "refused red"));
    m_Pass->GetState().SetStageProgram(kShaderStateVertexSlot, vertex, nullptr);
    vertex->Release();
    Install(kShaderStateFragmentSlot, false);
    m_Device.RejectProgram("refused red");
    GlobalShaderState context {GlobalShaderState::WorkingCopy {}};
    context.GetKeywords() = SelectTestKeywords(true);

    ShaderProgram* programs[kShaderStateStageCount] = {};
    Select(context, programs);
    ASSERT_NE(programs[kShaderStateVertexSlot], nullptr);
    EXPECT_TRUE(programs[kShaderStateVertexSlot]->GetKeywords().IsEmpty());
    EXPECT_EQ(vertex->GetVariantCount(), 1u);
}

TEST_F(ShaderStateSelection, StatesThatCannotDrawTakeTheErrorShadersProgramsOrNone)
{
    // No error shader is loaded here, so the fallback leaves every slot empty.
    Install(kShaderStateFragmentSlot, false);
    GlobalShaderState context {GlobalShaderState::WorkingCopy {}};
    ShaderProgram* programs[kShaderStateStageCount] = {};
    Select(context, programs);
    ASSERT_NE(programs[kShaderStateFragmentSlot], nullptr);
    // A linked GLSL program is of no use without its vertex stage.
    programs[kShaderStateFragmentSlot]->GetGpuProgramAtomic()->SetKind(kGpuProgramKindLinked);
    Select(context, programs);
    for (ShaderProgram* program : programs)
        EXPECT_EQ(program, nullptr);

    Install(kShaderStateVertexSlot, false);
    Select(context, programs);
    EXPECT_NE(programs[kShaderStateVertexSlot], nullptr);
    m_Pass->GetState().SetUnsupported(true);
    Select(context, programs);
    for (ShaderProgram* program : programs)
        EXPECT_EQ(program, nullptr);
}

// A plug-in that declares "SELECT_TEST_PLUGIN" and handles the vertex stage.
void SelectTestPluginEvent(int event, ShaderPluginKeywordsInterface* keywords)
{
    if (event == 4 && keywords != nullptr)
    {
        keywords->AddKeyword("SELECT_TEST_PLUGIN");
        keywords->AddFlagsB(1u << kShaderStateVertexSlot);
    }
}

TEST_F(ShaderStateSelection, AKeptChoiceGivesWayToOtherKeywordsRemovedVariantsNewStageSetsAndPlugins)
{
    // Vertex variants {}, {RED} and {PLUGIN}, each usable; the state keeps its last choice.
    const int32_t pluginIndex = GetShaderKeywordIndex("SELECT_TEST_PLUGIN");
    ASSERT_GE(pluginIndex, 0);
    ASSERT_GE(SelectTestRedKeyword(), 0);
    ASSERT_NE(pluginIndex, SelectTestRedKeyword());
    const ShaderKeywordBits plugin = ProgramTestKeywords({pluginIndex});
    ShaderProgramSet* vertex = ShaderProgramSet::Create(kMemShader, 3, kShaderStateVertexSlot);
    vertex->AddVariant(MakeProgramTestVariant(SelectTestKeywords(false)));
    vertex->AddVariant(MakeProgramTestVariant(SelectTestKeywords(true)));
    vertex->AddVariant(MakeProgramTestVariant(plugin));
    m_Pass->GetState().SetStageProgram(kShaderStateVertexSlot, vertex, nullptr);
    vertex->Release();
    Install(kShaderStateFragmentSlot, false);
    GlobalShaderState context {GlobalShaderState::WorkingCopy {}};
    const auto chosenVertex = [&](const ShaderKeywordBits& keywords) {
        context.GetKeywords() = keywords;
        ShaderProgram* programs[kShaderStateStageCount] = {};
        Select(context, programs);
        return programs[kShaderStateVertexSlot];
    };

    ShaderProgram* plain = chosenVertex(SelectTestKeywords(false));
    ShaderProgram* red = chosenVertex(SelectTestKeywords(true));
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(red, nullptr);
    EXPECT_TRUE(plain->GetKeywords().IsEmpty());
    EXPECT_EQ(red->GetKeywords(), SelectTestKeywords(true));
    EXPECT_EQ(chosenVertex(SelectTestKeywords(true)), red) << "the same keywords again";
    EXPECT_EQ(chosenVertex(SelectTestKeywords(false)), plain) << "other keywords than the kept choice's";

    // {PLUGIN, RED} is answered with {RED}, which scores as well as {PLUGIN} and comes first, and
    // stays the cached answer once {RED} is recorded unsupported. A plug-in that handles the stage
    // arrives: its keyword must now be honoured, so {RED} is passed by.
    ShaderKeywordBits both = plugin;
    both.Enable(SelectTestRedKeyword());
    EXPECT_EQ(chosenVertex(both), red);
    vertex->AddUnsupportedKeywordSet(SelectTestKeywords(true));
    EXPECT_EQ(chosenVertex(both), red);
    static int s_Library = 0;
    ASSERT_TRUE(RegisterShaderPlugin(&s_Library, &SelectTestPluginEvent));
    ShaderProgram* withPlugin = chosenVertex(both);
    ClearShaderPlugins();
    ASSERT_NE(withPlugin, nullptr);
    EXPECT_EQ(withPlugin->GetKeywords(), plugin);

    // The variant the kept choice names is removed: the next choice is made afresh.
    EXPECT_EQ(chosenVertex(SelectTestKeywords(true)), red);
    dynamic_array<ShaderKeywordBits> removed(kMemTempAlloc);
    removed.push_back(SelectTestKeywords(true));
    vertex->RemoveVariants(removed);
    EXPECT_EQ(chosenVertex(SelectTestKeywords(true)), plain);

    // A set built beforehand is installed in the slot after the last choice, and asked with that
    // choice's keywords: its own variant, not the old set's (kept alive here, so that no new
    // variant can take an old one's address).
    ShaderProgramSet* replacement = ShaderProgramSet::Create(kMemShader, 1, kShaderStateVertexSlot);
    replacement->AddVariant(MakeProgramTestVariant(SelectTestKeywords(false)));
    EXPECT_EQ(chosenVertex(SelectTestKeywords(true)), plain);
    vertex->AddRef();
    m_Pass->GetState().SetStageProgram(kShaderStateVertexSlot, replacement, nullptr);
    EXPECT_EQ(chosenVertex(SelectTestKeywords(true)), replacement->GetVariant(0));
    replacement->Release();
    vertex->Release();
}

class ShaderStateSelectionWithJobs : public ShaderStateSelection
{
protected:
    GraphicsJobsSetting m_GraphicsJobs;
};

TEST_F(ShaderStateSelectionWithJobs, VariantsAreKeptAndTheWarningLogged)
{
    ShaderProgramSet* vertex = Install(kShaderStateVertexSlot, true);
    Install(kShaderStateFragmentSlot, false);
    GlobalShaderState context;
    ASSERT_TRUE(context.AreGraphicsJobsEnabled());
    context.GetKeywords() = SelectTestKeywords(true);

    LogCapture log;
    ShaderProgram* programs[kShaderStateStageCount] = {};
    Select(context, programs);
    EXPECT_TRUE(log.Contains("ShaderProgram is unsupported, but because jobified rendering is enabled the ShaderProgram can not be removed."));
    ASSERT_NE(programs[kShaderStateVertexSlot], nullptr);
    EXPECT_TRUE(programs[kShaderStateVertexSlot]->GetKeywords().IsEmpty());
    EXPECT_EQ(vertex->GetVariantCount(), 2u);
}

TEST_F(ShaderStateSelection, PassWithoutFragmentProgramIsReported)
{
    Install(kShaderStateVertexSlot, false);
    ConsoleCapture console;
    EXPECT_FALSE(m_Pass->IsSupported("Test/GLOnly"));
    EXPECT_EQ(console.Text(), "WARNING: Shader Unsupported: 'Test/GLOnly' - Pass 'P' has no fragment shader\n");
    Install(kShaderStateFragmentSlot, false);
    m_Pass->GetState().GetOrCreateDeviceStates(0, nullptr, nullptr);
    console.Clear();
    EXPECT_TRUE(m_Pass->IsSupported("Test/GLOnly"));
    EXPECT_EQ(console.Text(), "");
}

TEST_F(ShaderStateSelection, StageSetsThatOfferNothingMakeTheStateUnsupported)
{
    ShaderProgramSet* empty = ShaderProgramSet::Create(kMemShader, 0, kShaderStateVertexSlot);
    m_Pass->GetState().SetStageProgram(kShaderStateVertexSlot, empty, nullptr);
    empty->Release();
    EXPECT_TRUE(m_Pass->GetState().IsUnsupported());
    EXPECT_EQ(m_Pass->GetState().GetStageProgram(kShaderStateVertexSlot), nullptr);
}

TEST_F(ShaderStateSelection, ShadowVariantsOfAnyStage)
{
    Install(kShaderStateVertexSlot, false);
    EXPECT_FALSE(m_Pass->GetState().HasShadowVariants());
    ShaderProgramSet* set = ShaderProgramSet::Create(kMemShader, 1, kShaderStateFragmentSlot);
    set->AddVariant(MakeProgramTestVariant(ProgramTestKeywords({6})));
    m_Pass->GetState().SetStageProgram(kShaderStateFragmentSlot, set, nullptr);
    set->Release();
    EXPECT_TRUE(m_Pass->GetState().HasShadowVariants());
}
} // namespace
