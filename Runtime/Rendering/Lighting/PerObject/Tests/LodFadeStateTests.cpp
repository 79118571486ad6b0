// The LOD fade a loop sends: a value that draws as the last one sent (same sign and sixteenth for
// cross-fades, within 1e-6 for percentage fades, any zero) is skipped and keeps the run going;
// another flushes the pending items (which draw with the old value) and is written and queued.
#include <cmath>
#include <limits>

#include "Runtime/Rendering/Lighting/PerObject/LodFadeState.h"
#include "Runtime/Rendering/Lighting/PerObject/PerObjectLightingBuiltins.h"
#include "Runtime/Rendering/Lighting/PerObject/Tests/PerObjectBindingTestFixture.h"

namespace
{
using LodFadeStateTest = PerObjectBindingTest;

// NaN is unequal to everything, itself included, so a plain comparison with the last value would
// never find it unchanged. The tests expect it to act as zero.
constexpr float kLodFadeNaN = std::numeric_limits<float>::quiet_NaN();

TEST_F(LodFadeStateTest, AValueThatDrawsAsTheLastOneIsSkippedAndAnotherFlushesBeforeItIsSent)
{
    struct Row
    {
        const char* name;
        float last;
        float next;
        bool sent;
        Vector4f expected; // the vector after `next`
    };
    // In the vector, x is the fade's magnitude and y is that magnitude rounded down to sixteenths,
    // at most 15/16. For 0.32, 0.32 * 16 = 5.12 gives 5/16 = 0.3125; for 0.6, 9.6 gives 9/16 =
    // 0.5625. Skipped rows expect the old vector, so 0.31 after 0.30 leaves x at 0.30. The sign is
    // not in the vector, yet a change from 0.5 to -0.5 must still be sent.
    const Row rows[] = {
        {"same sixteenth: floor(4.8) = floor(4.96)", 0.30f, 0.31f, false, Vector4f(0.30f, 0.25f, 0, 0)},
        {"next sixteenth", 0.30f, 0.32f, true, Vector4f(0.32f, 0.3125f, 0, 0)},
        {"percentage fade within 1e-6", -0.5f, -0.5000005f, false, Vector4f(0.5f, 0.5f, 0, 0)},
        {"percentage fade beyond 1e-6", -0.5f, -0.6f, true, Vector4f(0.6f, 0.5625f, 0, 0)},
        {"the sign changes", 0.5f, -0.5f, true, Vector4f(0.5f, 0.5f, 0, 0)},
        {"1.0 after 0.99, both q = 15/16", 0.99f, 1.0f, true, Vector4f(1.0f, 0.9375f, 0, 0)},
        {"minus zero after zero", 0.0f, -0.0f, false, Vector4f(0, 0, 0, 0)},
        {"NaN draws unfaded", 0.5f, kLodFadeNaN, true, Vector4f(0, 0, 0, 0)},
        {"NaN after no fade", 0.0f, kLodFadeNaN, false, Vector4f(0, 0, 0, 0)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        LodFadeState state;
        state.Init(Batcher());
        state.Set(row.last);
        // This is the vector the pending items should draw with, compared later with the one
        // recorded in their draw.
        const Vector4f before = Builtins().GetVectorParam(kBuiltinVecLODFade);
        // Setting the first value may itself have queued the vector. Clearing the queue and the
        // recorded draws leaves only the effects of the second value to count.
        DropPendingProperties();
        PerObjectBindingDraws().clear();
        AddPendingItems(2);

        const float used = state.Set(row.next);
        // Set returns the value it was given even when it skips the send: 0.31 comes back while
        // the vector still holds 0.30. NaN comes back as 0.
        EXPECT_EQ(used, std::isnan(row.next) ? 0.0f : row.next);
        ExpectPerObjectVector(Builtins().GetVectorParam(kBuiltinVecLODFade), row.expected);
        Vector4f queued;
        if (row.sent)
        {
            ASSERT_EQ(PerObjectBindingDraws().size(), 1u) << "the pending items were drawn first";
            EXPECT_EQ(PerObjectBindingDraws()[0].itemCount, 2u);
            // The draw recorded the vector from before the change, so the flush must come ahead of
            // the write.
            ExpectPerObjectVector(PerObjectBindingDraws()[0].builtins.GetVectorParam(kBuiltinVecLODFade), before);
            ASSERT_TRUE(FindPendingVector(kBuiltinVecLODFade, queued));
            ExpectPerObjectVector(queued, row.expected);
        }
        else
        {
            EXPECT_TRUE(PerObjectBindingDraws().empty());
            EXPECT_EQ(Batcher().GetPendingItemCount(), 2u) << "the run goes on";
            EXPECT_FALSE(FindPendingVector(kBuiltinVecLODFade, queued));
        }
        Batcher().Flush();
    }
}

TEST_F(LodFadeStateTest, InitWritesNoFadeAndImmediateModeWritesEveryValueToTheDeviceOnly)
{
    // Sevens beforehand show that Init writes the zeros itself.
    Builtins().GetWritableVectorParam(kBuiltinVecLODFade) = Vector4f(7, 7, 7, 7);
    LodFadeState state;
    state.Init(Batcher());
    ExpectPerObjectVector(Builtins().GetVectorParam(kBuiltinVecLODFade), Vector4f(0, 0, 0, 0));
    EXPECT_FALSE(Batcher().HasPendingProperties());

    Batcher().SetImmediateMode(true);
    AddPendingItems(1);
    // Both values lie in the sixteenth that starts at 0.25, so outside immediate mode the second
    // would be skipped. Here it is written all the same, and x ends at 0.31.
    state.Set(0.30f);
    state.Set(0.31f);
    ExpectPerObjectVector(Builtins().GetVectorParam(kBuiltinVecLODFade), Vector4f(0.31f, 0.25f, 0, 0));
    EXPECT_EQ(state.GetLast(), 0.31f);
    // The waiting item is neither drawn nor affected by a queued value: immediate mode touches
    // only the builtins.
    EXPECT_TRUE(PerObjectBindingDraws().empty());
    EXPECT_FALSE(Batcher().HasPendingProperties());
    Batcher().SetImmediateMode(false);
}

TEST(LodFadeKeywords, TheSignClassSelectsPercentageOrCrossFadingAndDirectWritesSetBoth)
{
    struct Row
    {
        float fade;
        int32_t signClass;
        bool percentage;
        bool crossfade;
        Vector4f vector;
    };
    // A negative fade gives class -1 and the percentage keyword, a positive one class 1 and
    // cross-fading; both zeros and NaN give class 0 and neither keyword. A fade above 1 keeps its
    // magnitude in x, here 3.0, while y stops at 15/16 = 0.9375.
    const Row rows[] = {
        {-0.25f, -1, true, false, Vector4f(0.25f, 0.25f, 0, 0)},
        {0.7f, 1, false, true, Vector4f(0.7f, 0.6875f, 0, 0)},
        {0.0f, 0, false, false, Vector4f(0, 0, 0, 0)},
        {-0.0f, 0, false, false, Vector4f(0, 0, 0, 0)},
        {kLodFadeNaN, 0, false, false, Vector4f(0, 0, 0, 0)},
        {3.0f, 1, false, true, Vector4f(3.0f, 0.9375f, 0, 0)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.fade);
        EXPECT_EQ(GetLodFadeSignClass(row.fade), row.signClass);
        GlobalShaderState context {GlobalShaderState::WorkingCopy {}};
        // The other keyword of the pair is set first: the write must clear it.
        context.GetKeywords().Enable(row.percentage ? kKeywordLODFadeCrossfade : kKeywordLODFadePercentage);
        BuiltinShaderParamValues builtins;
        SetLodFadeDirect(builtins, context, row.fade);
        EXPECT_EQ(context.GetKeywords().IsEnabled(kKeywordLODFadePercentage), row.percentage);
        EXPECT_EQ(context.GetKeywords().IsEnabled(kKeywordLODFadeCrossfade), row.crossfade);
        ExpectPerObjectVector(builtins.GetVectorParam(kBuiltinVecLODFade), row.vector);
        // The write marks the builtins as changed for every row, the zero fades included.
        EXPECT_TRUE(builtins.IsDirty());

        // Both keywords start enabled, so the function has to clear as well as set. Its result
        // must match the keywords that the direct write chose for the same fade.
        GlobalShaderState byClass {GlobalShaderState::WorkingCopy {}};
        byClass.GetKeywords().Enable(kKeywordLODFadePercentage);
        byClass.GetKeywords().Enable(kKeywordLODFadeCrossfade);
        SetLodFadeKeywords(byClass, row.signClass);
        EXPECT_EQ(byClass.GetKeywords(), context.GetKeywords());
    }
    GlobalShaderState context {GlobalShaderState::WorkingCopy {}};
    context.GetKeywords().Enable(kKeywordLODFadeCrossfade);
    // The class is matched exactly and not by its sign: 7 is positive but does not select
    // cross-fading.
    SetLodFadeKeywords(context, 7);
    EXPECT_TRUE(context.GetKeywords().IsEmpty()) << "a class other than -1 and 1 clears both";
}
} // namespace
