// The pass record: pass types and flags from its tags, the support test's console lines, shared
// references, and applying the kinds that bind no program.
#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Shaders/Passes/PassTypes.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Passes/Tests/PassStateTestFixture.h"

namespace
{
using ShaderPassRecord = PassStateTest;

// The IncrementSetPassCalls slot of the device interface.
constexpr int32_t kPassTestSetPassCallsSlot = 83;

// ReadTags turns the LIGHTMODE tag into the pass type. The three spellings of ForwardBase all give
// 4, an unknown name gives 13, and a pass without the tag gets 0, the same as "Always".
TEST_F(ShaderPassRecord, LightModeGivesThePassType)
{
    struct Row
    {
        const char* lightMode;
        int32_t type;
    };
    const Row rows[] = {
        {"ForwardBase", 4}, {"FORWARDBASE", 4}, {"forwardbase", 4}, {"Always", 0}, {"ShadowCaster", 8},
        {"MotionVectors", 12}, {"NeverExecuted", 13}, {"SomethingElse", 13}, {nullptr, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.lightMode != nullptr ? row.lightMode : "(no tag)");
        ShaderPass* pass = new ShaderPass(kShaderPassNormal);
        if (row.lightMode != nullptr)
            pass->GetTags()[GetShaderTagID("LIGHTMODE")] = GetShaderTagID(row.lightMode);
        // Tags are plain map entries until ReadTags runs; the type is checked after it for that
        // reason.
        pass->ReadTags();
        EXPECT_EQ(pass->GetPassType(), row.type);
        pass->Release();
    }
}

// Each flag is searched for in its own tag: "SoftVegetation" counts under REQUIREOPTIONS and
// "OnlyDirectional" under PASSFLAGS, so the swapped row gives 0. Text around the name does no
// harm, but a space inside it breaks the match, and flags from both tags are combined.
TEST_F(ShaderPassRecord, PassFlagsAreUpperCasedSubstrings)
{
    struct Row
    {
        const char* requireOptions;
        const char* passFlags;
        uint32_t flags;
    };
    const Row rows[] = {
        {"SoftVegetation", nullptr, kShaderPassFlagSoftVegetation},
        {"needs softvegetation please", nullptr, kShaderPassFlagSoftVegetation},
        {nullptr, "OnlyDirectional", kShaderPassFlagOnlyDirectional},
        {"SoftVegetation", "onlydirectional", kShaderPassFlagSoftVegetation | kShaderPassFlagOnlyDirectional},
        {"OnlyDirectional", "SoftVegetation", 0},
        {"Soft Vegetation", nullptr, 0},
    };
    for (const Row& row : rows)
    {
        ShaderPass* pass = new ShaderPass(kShaderPassNormal);
        if (row.requireOptions != nullptr)
            pass->GetTags()[GetShaderTagID("REQUIREOPTIONS")] = GetShaderTagID(row.requireOptions);
        if (row.passFlags != nullptr)
            pass->GetTags()[GetShaderTagID("PASSFLAGS")] = GetShaderTagID(row.passFlags);
        pass->ReadTags();
        EXPECT_EQ(pass->GetPassFlags(), row.flags) << (row.requireOptions ? row.requireOptions : "") << " / "
                                                   << (row.passFlags ? row.passFlags : "");
        pass->Release();
    }
}

// The index is the pass type, so type 4 maps to path 2 and type 12 to path 5, while -1 marks types
// with no lighting path, such as 8. The two calls after the loop step just past either end of the
// table, where the lookup must answer kLightingPathNone instead of reading outside it.
TEST_F(ShaderPassRecord, LightingPathsOfPassTypes)
{
    const int32_t expected[kPassTypeTableCount] = {-1, 0, 1, 1, 2, 2, 3, 3, -1, -1, 4, -1, 5, -1};
    for (int32_t type = 0; type < kPassTypeTableCount; ++type)
        EXPECT_EQ(GetPassTypeLightingPath(type), expected[type]) << type;
    EXPECT_EQ(GetPassTypeLightingPath(14), kLightingPathNone);
    EXPECT_EQ(GetPassTypeLightingPath(-1), kLightingPathNone);
}

// A normal pass without a vertex program is refused with a console warning that quotes both the
// shader's and the pass's name. A use pass is refused silently, and a grab pass depends on
// npotSupport alone here, also without a message.
TEST_F(ShaderPassRecord, SupportOfPassKinds)
{
    ConsoleCapture console;
    ShaderPass* normal = new ShaderPass(kShaderPassNormal);
    normal->GetName() = "P";
    EXPECT_FALSE(normal->IsSupported("Test/GLOnly"));
    EXPECT_EQ(console.Text(), "WARNING: Shader Unsupported: 'Test/GLOnly' - Pass 'P' has no vertex shader\n");
    // Emptied so that the final check of the console text covers just the use and grab passes.
    console.Clear();

    ShaderPass* use = new ShaderPass(kShaderPassUse);
    EXPECT_FALSE(use->IsSupported("Test/Use"));
    ShaderPass* grab = new ShaderPass(kShaderPassGrab);
    GetGpuCapabilities().npotSupport = 0;
    EXPECT_FALSE(grab->IsSupported("Test/Grab"));
    // The same grab pass is asked again, so its answer has to follow the capabilities at the time
    // of the call and can't be remembered from the first one.
    GetGpuCapabilities().npotSupport = 1;
    EXPECT_TRUE(grab->IsSupported("Test/Grab"));
    EXPECT_EQ(console.Text(), "");
    normal->Release();
    use->Release();
    grab->Release();
}

// A new pass starts with one reference, which AddRef raises to 2. After the last Release the
// object can't be asked anything, so its destruction is seen through the live bytes of kMemShader
// returning to their starting value; the check in between shows that the first Release freed
// nothing.
TEST_F(ShaderPassRecord, SharedPassIsDestroyedAtTheLastRelease)
{
    const int64_t liveBefore = GetMemoryLabelLiveBytes(kMemShader);
    ShaderPass* pass = new ShaderPass(kShaderPassNormal);
    pass->AddRef();
    EXPECT_EQ(pass->GetRefCount(), 2);
    pass->Release();
    EXPECT_EQ(pass->GetRefCount(), 1);
    EXPECT_GT(GetMemoryLabelLiveBytes(kMemShader), liveBefore);
    pass->Release();
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemShader), liveBefore);
}

// Both kinds return 0xFFFFFFFF and still count as one set-pass call on the device, though no
// program is bound.
TEST_F(ShaderPassRecord, GrabAndUsePassesApplyAsNoProgram)
{
    GlobalShaderState context {GlobalShaderState::WorkingCopy {}};
    for (int32_t kind : {kShaderPassGrab, kShaderPassUse})
    {
        SCOPED_TRACE(kind);
        ShaderPass* pass = new ShaderPass(kind);
        m_Device->GetTrace().Clear();
        // Filled with a non-null fake address first, so the nulls found afterwards must have been
        // written by ApplyPass.
        ShaderProgram* programs[kShaderStateStageCount];
        for (ShaderProgram*& program : programs)
            program = reinterpret_cast<ShaderProgram*>(uintptr_t(0x10));
        EXPECT_EQ(pass->ApplyPass(0, nullptr, context, nullptr, nullptr, programs, nullptr), 0xFFFFFFFFu);
        for (ShaderProgram* program : programs)
            EXPECT_EQ(program, nullptr);
        EXPECT_EQ(m_Device->GetTrace().CountCalls(kPassTestSetPassCallsSlot), 1);
        // The program output is optional: a null array is accepted, and the call count goes from 1
        // to 2 because the trace isn't cleared in between.
        EXPECT_EQ(pass->ApplyPass(0, nullptr, context, nullptr, nullptr, nullptr, nullptr), 0xFFFFFFFFu);
        EXPECT_EQ(m_Device->GetTrace().CountCalls(kPassTestSetPassCallsSlot), 2);
        pass->Release();
    }
}
} // namespace
