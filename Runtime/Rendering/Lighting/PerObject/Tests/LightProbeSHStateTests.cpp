// The probe lighting a loop binds: zero SH written at the start, a node's coefficients sent as the
// seven shader vectors only when some byte changed, after the pending items drew with the old ones;
// the sky's variant queues without drawing them.
#include <cstring>

#include "Runtime/Rendering/Lighting/PerObject/LightProbeSHState.h"
#include "Runtime/Rendering/Lighting/PerObject/PerObjectLightingBuiltins.h"
#include "Runtime/Rendering/Lighting/PerObject/Tests/PerObjectBindingTestFixture.h"

namespace
{
using LightProbeSHStateTest = PerObjectBindingTest;

// Coefficients climb in exact quarter steps, so from 0.5 the last one is 0.5 + 6.5 = 7. Two calls
// with the same argument give the same bytes, which the test of unchanged coefficients relies on.
SphericalHarmonicsL2 MakeSHTestCoefficients(float first)
{
    SphericalHarmonicsL2 sh;
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        sh.m_Coefficients[i] = first + 0.25f * float(i);
    return sh;
}

// The comparison is by bytes, without tolerance, so it also tells -0 from +0. The values are
// printed because a failed memcmp says nothing about them.
void ExpectSameVector(const Vector4f& actual, const Vector4f& expected)
{
    EXPECT_EQ(std::memcmp(&actual, &expected, sizeof(Vector4f)), 0)
        << actual.x << " " << actual.y << " " << actual.z << " " << actual.w;
}

TEST_F(LightProbeSHStateTest, ChangedCoefficientsAreSentAsTheSevenShaderVectorsAfterThePendingItemsDraw)
{
    // Nines in every vector beforehand show that Init really writes all seven, and that the zeros
    // were not simply there already.
    for (int i = 0; i < SphericalHarmonicsL2::kShaderConstantCount; ++i)
        Builtins().GetWritableVectorParam(kBuiltinVecSHAr + i) = Vector4f(9, 9, 9, 9);
    LightProbeSHState state;
    state.Init(Batcher());
    SphericalHarmonicsL2 zero;
    zero.SetZero();
    Vector4f zeroConstants[SphericalHarmonicsL2::kShaderConstantCount];
    zero.GetShaderConstants(zeroConstants);
    for (int i = 0; i < SphericalHarmonicsL2::kShaderConstantCount; ++i)
        ExpectSameVector(Builtins().GetVectorParam(kBuiltinVecSHAr + i), zeroConstants[i]);
    // Init writes the device values without queueing anything and remembers zero SH as the last
    // one, so an update with zero right after it is skipped.
    EXPECT_FALSE(Batcher().HasPendingProperties());
    EXPECT_FALSE(state.Update(zero));

    const SphericalHarmonicsL2 sh = MakeSHTestCoefficients(0.5f);
    Vector4f expected[SphericalHarmonicsL2::kShaderConstantCount];
    sh.GetShaderConstants(expected);
    // These two items were added under the zero SH, so they have to be drawn before the new
    // coefficients are written.
    AddPendingItems(2);
    EXPECT_TRUE(state.Update(sh));
    ASSERT_EQ(PerObjectBindingDraws().size(), 1u);
    // The recorded draw keeps the builtins as they were at that moment. Finding the zero vector
    // here proves that the flush came before the write.
    ExpectSameVector(PerObjectBindingDraws()[0].builtins.GetVectorParam(kBuiltinVecSHAr + 6), zeroConstants[6]);
    for (int i = 0; i < SphericalHarmonicsL2::kShaderConstantCount; ++i)
    {
        SCOPED_TRACE(i);
        ExpectSameVector(Builtins().GetVectorParam(kBuiltinVecSHAr + i), expected[i]);
        // Each vector must arrive in both places: in the device's builtins and in the queue for
        // the next draw.
        Vector4f queued;
        ASSERT_TRUE(FindPendingVector(kBuiltinVecSHAr + i, queued));
        ExpectSameVector(queued, expected[i]);
    }

    AddPendingItems(3);
    // This is a separate object with equal contents, so the skip rests on the values and not on
    // the address. The three items stay pending and their run can go on.
    EXPECT_FALSE(state.Update(MakeSHTestCoefficients(0.5f)));
    EXPECT_EQ(Batcher().GetPendingItemCount(), 3u);
    SphericalHarmonicsL2 lastCoefficient = sh;
    // The last coefficient moves from 7 to the next float above it. A comparison with a tolerance,
    // or one that stopped before index 26, would miss the change.
    lastCoefficient.m_Coefficients[26] = std::nextafter(lastCoefficient.m_Coefficients[26], 100.0f);
    EXPECT_TRUE(state.Update(lastCoefficient));
    EXPECT_EQ(PerObjectBindingDraws().size(), 2u);
}

TEST_F(LightProbeSHStateTest, TheSkysVariantQueuesWithoutDrawingThePendingItems)
{
    AddPendingItems(2);
    const SphericalHarmonicsL2 sh = MakeSHTestCoefficients(-1.0f);
    RecordSHBuiltinsNoFlush(Batcher(), sh);
    // The two items are still pending although the new SH is already queued, so they will be drawn
    // with it.
    EXPECT_TRUE(PerObjectBindingDraws().empty());
    EXPECT_EQ(Batcher().GetPendingItemCount(), 2u);
    Vector4f expected[SphericalHarmonicsL2::kShaderConstantCount];
    sh.GetShaderConstants(expected);
    Vector4f queued;
    ASSERT_TRUE(FindPendingVector(kBuiltinVecSHAr + 6, queued));
    ExpectSameVector(queued, expected[6]);

    // The plain variant is the contrast: it first draws the two waiting items as one run, leaving
    // none pending.
    RecordSHBuiltins(Batcher(), MakeSHTestCoefficients(2.0f));
    EXPECT_EQ(PerObjectBindingDraws().size(), 1u);
    EXPECT_EQ(Batcher().GetPendingItemCount(), 0u);
}
} // namespace
