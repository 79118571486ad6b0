/*
 * Checks weighted mixing, layer blending and difference arithmetic on a layout with one value of
 * each blended kind. In a mix, inputs are accumulated into m_Out while m_Written and m_Weights
 * record what has arrived, and completion then fills missing weight from defaults and normalises
 * the rotation. Layer blends read m_Written too, so a test that starts again on the same output
 * clears that mask first, or the old result would count as the base. Arrays handed out by the
 * fixture belong to it and are freed in its teardown.
 */
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Blobs/Tests/CountingBlobAllocator.h"
#include "Runtime/Animation/Values/ValueArrayBlending.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
// One position, one quaternion, one scale, one float and one int, with the records a mixer uses.
class ValueArrayBlendingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const uint32_t types[] = {kValueTypePosition, kValueTypeQuaternion, kValueTypeScale, kValueTypeFloat, kValueTypeInt};
        // The constant comes first because the masks, the weights and every value array are sized
        // from it. Selection is filled with 1 so that all five values take part; m_Written stays
        // at zero, which makes the first input start the mix.
        m_Constant = CreateValueArrayConstantFromTypes(types, 5, m_Allocator);
        m_Selection = CreateValueArrayMask(*m_Constant, m_Allocator);
        m_Written = CreateValueArrayMask(*m_Constant, m_Allocator);
        m_Weights = CreateValueArrayWeight(*m_Constant, m_Allocator);
        ValueArrayMaskFill(*m_Selection, 1);
        m_Out = NewValues();
    }
    void TearDown() override
    {
        // Frees everything still listed in m_Made, so a test that frees an array early must also
        // take its pointer out of the list. The live-block check has to stay last, after the
        // constant has gone.
        for (ValueArray* values : m_Made)
            BlobFree(values, m_Allocator);
        DestroyValueArrayMask(m_Selection, m_Allocator);
        DestroyValueArrayMask(m_Written, m_Allocator);
        DestroyValueArrayWeight(m_Weights, m_Allocator);
        DestroyValueArrayConstant(m_Constant, m_Allocator);
        EXPECT_EQ(m_Allocator.GetLiveBlocks(), 0u);
    }
    ValueArray* NewValues()
    {
        m_Made.push_back(CreateValueArray(*m_Constant, m_Allocator));
        return m_Made.back();
    }
    // The array stays owned by m_Made, so callers may pass *Input(...) straight on and drop the
    // pointer. The scale is the same in every input, which is why the mixing tests have little to
    // say about it.
    ValueArray* Input(const BlobFloat4& position, const BlobFloat4& q, float f, int32_t i)
    {
        ValueArray* values = NewValues();
        values->m_Positions[0] = position;
        values->m_Quaternions[0] = q;
        values->m_Scales[0] = BlobFloat4{2.0f, 2.0f, 2.0f, 1.0f};
        values->m_Floats[0] = f;
        values->m_Ints[0] = i;
        return values;
    }
    void Accumulate(const ValueArray& input, float weight)
    {
        ValueArrayAccumulate(input, *m_Selection, *m_Out, *m_Written, *m_Weights, weight);
    }

    CountingBlobAllocator m_Allocator;
    ValueArrayConstant* m_Constant = nullptr;
    ValueArrayMask* m_Selection = nullptr;
    ValueArrayMask* m_Written = nullptr;
    ValueArrayWeight* m_Weights = nullptr;
    ValueArray* m_Out = nullptr;
    std::vector<ValueArray*> m_Made;
};

double Length(const BlobFloat4& q)
{
    // Widening to double before multiplying keeps float rounding out of the sum, which matters for
    // the 1e-6 tolerances used with it.
    return std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w);
}

BlobFloat4 Unit(std::mt19937& engine)
{
    std::normal_distribution<float> normal;
    // Four independent normal draws have no preferred direction, so dividing by the length spreads
    // the rotations evenly. Braces fix the order of the draws, so a seeded engine gives the same
    // quaternion on each run.
    BlobFloat4 q{normal(engine), normal(engine), normal(engine), normal(engine)};
    const float l = float(Length(q));
    return BlobFloat4{q.x / l, q.y / l, q.z / l, q.w / l};
}
} // namespace

TEST_F(ValueArrayBlendingTest, OppositeQuaternionsAccumulateToTheSameRotationNeverZero)
{
    const BlobFloat4 q{0.0f, 0.6f, 0.0f, 0.8f};
    Accumulate(*Input({}, q, 0.0f, 0), 0.5f);
    // q and its negation are the same rotation, yet a plain sum would be 0.5 × 0.6 − 0.5 × 0.6 = 0
    // and could not be normalised. Turned to the side of the sum, the second input gives 0.3 + 0.3
    // = 0.6 instead.
    Accumulate(*Input({}, BlobFloat4{-q.x, -q.y, -q.z, -q.w}, 0.0f, 0), 0.5f);
    const BlobFloat4 sum = m_Out->m_Quaternions[0];
    // Absolute values, since either sign of the sum stands for the right rotation.
    EXPECT_NEAR(std::fabs(sum.y), 0.6f, 1e-6);
    EXPECT_NEAR(std::fabs(sum.w), 0.8f, 1e-6);
    ValueArrayComplete(nullptr, *m_Selection, *m_Weights, *m_Out);
    EXPECT_NEAR(Length(m_Out->m_Quaternions[0]), 1.0, 1e-6);
    EXPECT_EQ(m_Weights->m_Quaternions[0], 1.0f);
}

TEST_F(ValueArrayBlendingTest, TheMissingWeightComesFromTheDefaults)
{
    ValueArray* defaults = Input(BlobFloat4{10.0f, 20.0f, 30.0f, 9.0f}, BlobFloat4{0.0f, 0.0f, 0.0f, 1.0f}, 4.0f, 0);
    ValueArray* input = Input(BlobFloat4{1.0f, 2.0f, 3.0f, 5.0f}, BlobFloat4{0.0f, 0.6f, 0.0f, 0.8f}, 2.0f, 0);
    Accumulate(*input, 0.3f);
    // The copy must be taken before the completion below, which overwrites m_Out; it lets the same
    // partial mix be completed a second time with no defaults.
    ValueArray* without = NewValues();
    ValueArrayCopy(*m_Out, *without);
    ValueArrayComplete(defaults, *m_Selection, *m_Weights, *m_Out);
    // With 0.3 of the weight present the defaults supply 0.7: x is 0.3 + 7 = 7.3, z is 0.9 + 21 =
    // 21.9, and the float is 0.6 + 2.8 = 3.4.
    EXPECT_NEAR(m_Out->m_Positions[0].x, 0.3f * 1.0f + 0.7f * 10.0f, 1e-5);
    EXPECT_NEAR(m_Out->m_Positions[0].z, 0.3f * 3.0f + 0.7f * 30.0f, 1e-5);
    EXPECT_EQ(m_Out->m_Positions[0].w, 0.0f) << "the fourth lane is not completed";
    EXPECT_NEAR(m_Out->m_Floats[0], 0.3f * 2.0f + 0.7f * 4.0f, 1e-6);
    EXPECT_NEAR(Length(m_Out->m_Quaternions[0]), 1.0, 1e-6);
    // Without defaults the position stays the weighted input; the rotation is still normalised.
    ValueArrayComplete(nullptr, *m_Selection, *m_Weights, *without);
    EXPECT_NEAR(without->m_Positions[0].x, 0.3f, 1e-6);
    EXPECT_NEAR(Length(without->m_Quaternions[0]), 1.0, 1e-6);
}

TEST_F(ValueArrayBlendingTest, IntsTakeTheFirstInputOfTheLargestWeight)
{
    // Ints are picked, not averaged: 1 enters at 0.2, 2 replaces it at 0.5, and 3 only ties at 0.5
    // and is turned away. The int weight therefore holds the largest weight so far, 0.5, and not
    // the sum 1.2.
    Accumulate(*Input({}, BlobFloat4{0, 0, 0, 1}, 0.0f, 1), 0.2f);
    Accumulate(*Input({}, BlobFloat4{0, 0, 0, 1}, 0.0f, 2), 0.5f);
    Accumulate(*Input({}, BlobFloat4{0, 0, 0, 1}, 0.0f, 3), 0.5f);
    EXPECT_EQ(m_Out->m_Ints[0], 2);
    EXPECT_EQ(m_Weights->m_Ints[0], 0.5f);
}

TEST_F(ValueArrayBlendingTest, LayersBlendByOverrideOrAddition)
{
    ValueArray* base = Input(BlobFloat4{1.0f, 1.0f, 1.0f, 1.0f}, BlobFloat4{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 10);
    // A layer quaternion of length 2: copied as it is at full weight, normalised below it.
    ValueArray* layer = Input(BlobFloat4{3.0f, 5.0f, 7.0f, 2.0f}, BlobFloat4{0.0f, 1.2f, 0.0f, 1.6f}, 3.0f, 20);
    struct Case
    {
        const char* name;
        float x;
        bool additive;
        int32_t expectedInt;
        uint8_t intWritten;
    };
    // An int cannot be mixed, so an override switches to the layer's 20 strictly above one half.
    // Exactly 0.5 keeps the base's 10, and so does NaN, for which a comparison with one half is
    // false. The written byte of the int follows that choice, while the position counts as written
    // in each case.
    const Case cases[] = {
        {"override at 1", 1.0f, false, 20, 1},
        {"override at 0.999", 0.999f, false, 20, 1},
        {"override at exactly half", 0.5f, false, 10, 0},
        {"override just above half", 0.51f, false, 20, 1},
        {"a NaN weight", std::nanf(""), false, 10, 0},
        {"additive at 0", 0.0f, true, 10, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Without this clear the output of the previous case, not base, would be what the layer is
        // blended onto.
        ValueArrayMaskClear(*m_Written);
        ValueArrayBlend(*base, *layer, *m_Selection, c.additive, *m_Out, *m_Written, c.x);
        EXPECT_EQ(m_Out->m_Ints[0], c.expectedInt);
        EXPECT_EQ(m_Written->m_Ints[0], c.intWritten);
        EXPECT_EQ(m_Written->m_Positions[0], 1) << "a blended value is written";
        const BlobFloat4 q = m_Out->m_Quaternions[0];
        // Written as a negated comparison so that NaN lands here along with 1. Both are expected
        // to copy the layer's vectors and rotation unchanged, although the int of the NaN case
        // stays with the base.
        if (!c.additive && !(c.x < 1.0f))
        {
            EXPECT_EQ(q.y, 1.2f) << "copied, not normalised";
            EXPECT_EQ(m_Out->m_Positions[0].x, 3.0f);
        }
        else if (!c.additive)
        {
            EXPECT_NEAR(Length(q), 1.0, 1e-6);
            // For example a weight of 0.51 gives x = 1 + 2 × 0.51 = 2.02, from base 1 and layer 3.
            EXPECT_NEAR(m_Out->m_Positions[0].x, 1.0f + 2.0f * c.x, 1e-5);
            EXPECT_NEAR(m_Out->m_Floats[0], (1.0f - c.x) * 1.0f + c.x * 3.0f, 1e-5);
        }
        else
        {
            EXPECT_EQ(m_Out->m_Positions[0].x, 1.0f) << "an addition of weight 0 leaves the base";
            EXPECT_EQ(m_Out->m_Positions[0].w, 1.0f);
            EXPECT_NEAR(q.w, 1.0f, 1e-6);
        }
    }
    // A written value is the base of the next layer.
    ValueArrayMaskClear(*m_Written);
    ValueArrayBlend(*base, *layer, *m_Selection, true, *m_Out, *m_Written, 1.0f);
    // The mask is deliberately not cleared between the two calls: the first gives 1 + 3 = 4 and
    // the second adds to that, giving 7. With a clear in between, the second would start from base
    // again and end at 4.
    ValueArrayBlend(*base, *layer, *m_Selection, true, *m_Out, *m_Written, 1.0f);
    EXPECT_EQ(m_Out->m_Floats[0], 1.0f + 3.0f + 3.0f);
}

TEST_F(ValueArrayBlendingTest, ManyQuaternionsMixAsANormalisedWeightedSum)
{
    std::mt19937 engine(5);
    std::uniform_real_distribution<float> weight(0.05f, 1.0f);
    for (int round = 0; round < 100; ++round)
    {
        SCOPED_TRACE(round);
        // Clearing m_Written is enough to restart the mix; m_Out and m_Weights still hold the last
        // round's numbers, which the first input replaces.
        ValueArrayMaskClear(*m_Written);
        double sum[4] = {0, 0, 0, 0};
        float weights[4];
        double total = 0.0;
        for (float& w : weights)
            total += (w = weight(engine));
        for (int k = 0; k < 4; ++k)
        {
            // Dividing by the total makes the four weights add up to 1, apart from rounding.
            const float w = float(weights[k] / total);
            const BlobFloat4 q = Unit(engine);
            Accumulate(*Input({}, q, 0.0f, 0), w);
            // The reference: each rotation turned to the running sum's side, then added.
            double dot = sum[0] * q.x + sum[1] * q.y + sum[2] * q.z + sum[3] * q.w;
            // The sign of zero matters here. Against the empty sum a quaternion with four negative
            // lanes gives a dot of −0, which signbit reads as negative and a test for less than
            // zero would not. The lanes are compared with their signs below, so the reference must
            // choose the same side as the mix.
            const double sign = std::signbit(dot) ? -1.0 : 1.0;
            const double lanes[4] = {q.x, q.y, q.z, q.w};
            for (int l = 0; l < 4; ++l)
                sum[l] += sign * w * lanes[l];
        }
        ValueArrayComplete(nullptr, *m_Selection, *m_Weights, *m_Out);
        const double length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2] + sum[3] * sum[3]);
        const BlobFloat4 got = m_Out->m_Quaternions[0];
        EXPECT_NEAR(got.x, sum[0] / length, 1e-6);
        EXPECT_NEAR(got.y, sum[1] / length, 1e-6);
        EXPECT_NEAR(got.z, sum[2] / length, 1e-6);
        EXPECT_NEAR(got.w, sum[3] / length, 1e-6);
        // The last four entries are this round's inputs. Freeing them here keeps 400 arrays from
        // piling up, and the erase that follows is needed so that TearDown does not free them
        // again.
        for (size_t k = m_Made.size() - 4; k < m_Made.size(); ++k)
            BlobFree(m_Made[k], m_Allocator);
        m_Made.erase(m_Made.end() - 4, m_Made.end());
    }
}

TEST_F(ValueArrayBlendingTest, TwoRotationsMixCloseToTheirSlerp)
{
    for (double angle = 5.0; angle < 90.0; angle += 12.0)
    {
        for (double t : {0.1, 0.3, 0.5, 0.8})
        {
            SCOPED_TRACE(testing::Message() << angle << " degrees at " << t);
            ValueArrayMaskClear(*m_Written);
            // A unit quaternion holds half the rotation angle, hence 360 and not 180 in the
            // conversion to radians; the atan2 below is doubled to undo it.
            const double half = angle * M_PI / 360.0;
            const BlobFloat4 a{0.0f, 0.0f, 0.0f, 1.0f};
            const BlobFloat4 b{float(std::sin(half)), 0.0f, 0.0f, float(std::cos(half))};
            Accumulate(*Input({}, a, 0.0f, 0), float(1.0 - t));
            Accumulate(*Input({}, b, 0.0f, 0), float(t));
            ValueArrayComplete(nullptr, *m_Selection, *m_Weights, *m_Out);
            const BlobFloat4 q = m_Out->m_Quaternions[0];
            const double got = 2.0 * std::atan2(double(q.x), double(q.w)) * 180.0 / M_PI;
            // A normalised sum follows the slerp's arc but not at its even pace, so some degrees
            // of slack are needed. At 89 degrees and t = 0.1 the sum turns by about 8.25 degrees
            // where the slerp turns by 8.9; at t = 0.5 the two agree.
            EXPECT_NEAR(got, t * angle, 2.0) << "the slerp turns by t of the angle";
        }
    }
}

TEST_F(ValueArrayBlendingTest, AddingTheDifferenceToTheReferenceGivesTheValuesBack)
{
    std::mt19937 engine(8);
    ValueArray* reference = Input(BlobFloat4{1.0f, -2.0f, 0.5f, 0.0f}, Unit(engine), 3.0f, 4);
    ValueArray* values = Input(BlobFloat4{4.0f, 1.0f, -1.0f, 0.0f}, Unit(engine), 7.0f, 9);
    ValueArray* difference = NewValues();
    ValueArrayCopy(*values, *difference);
    ValueArraySubtractReference(*reference, *m_Selection, *difference);
    // Subtracting the values themselves: zero vectors, the identity.
    ValueArray* self = NewValues();
    ValueArrayCopy(*values, *self);
    ValueArraySubtractReference(*values, *m_Selection, *self);
    EXPECT_NEAR(self->m_Positions[0].x, 0.0f, 1e-6);
    EXPECT_NEAR(std::fabs(self->m_Quaternions[0].w), 1.0f, 1e-6);
    EXPECT_EQ(self->m_Ints[0], 9) << "ints are untouched";

    // values = reference + (values − reference) × 1.
    ValueArray* rebuilt = NewValues();
    ValueArrayCopy(*reference, *rebuilt);
    // On top of the reference this gives x = 1 + (4 − 1) = 4, a float of 3 + (7 − 3) = 7 and an
    // unchanged scale of 2 + (2 − 2) = 2.
    ValueArrayAddDifference(*values, *reference, *m_Selection, *rebuilt, 1.0f);
    EXPECT_NEAR(rebuilt->m_Positions[0].x, 4.0f, 1e-5);
    EXPECT_NEAR(rebuilt->m_Scales[0].y, 2.0f, 1e-5);
    EXPECT_NEAR(rebuilt->m_Floats[0], 7.0f, 1e-5);
    const BlobFloat4 q = rebuilt->m_Quaternions[0];
    const BlobFloat4 expected = values->m_Quaternions[0];
    const double dot = double(q.x) * expected.x + double(q.y) * expected.y + double(q.z) * expected.z + double(q.w) * expected.w;
    // For unit quaternions a dot of 1 or −1 means the same rotation, so the test does not depend
    // on which sign the product came out with.
    EXPECT_NEAR(std::fabs(dot), 1.0, 1e-5);

    // The transform forms do the same for one transform, from xforms.
    Xform a;
    a.t = BlobFloat3{4.0f, 1.0f, -1.0f, 0.0f};
    a.q = expected;
    a.s = BlobFloat3{2.0f, 2.0f, 2.0f, 1.0f};
    Xform b;
    b.t = BlobFloat3{1.0f, -2.0f, 0.5f, 0.0f};
    b.q = reference->m_Quaternions[0];
    b.s = BlobFloat3{2.0f, 2.0f, 2.0f, 1.0f};
    ValueArray* one = NewValues();
    ValueArrayCopy(*reference, *one);
    // Starting from the reference, y becomes −2 + (1 − (−2)) = 1. The subtraction after it names
    // the position alone, so y goes to 1 − 1 = 0 while the rotation stays where this call put it.
    ValueArrayAddTransformDifference(ValueTransformIndices{0, 0, 0}, a, b, *one, 1.0f);
    EXPECT_NEAR(one->m_Positions[0].y, 1.0f, 1e-5);
    ValueArraySubtractTransform(ValueTransformIndices{0, -1, -1}, a, *one);
    EXPECT_NEAR(one->m_Positions[0].y, 0.0f, 1e-5);
    EXPECT_NEAR(std::fabs(one->m_Quaternions[0].x), std::fabs(expected.x), 1e-5) << "an index of -1 is skipped";
}

TEST_F(ValueArrayBlendingTest, BlendingAllocatesNothing)
{
    ValueArray* input = Input(BlobFloat4{1.0f, 2.0f, 3.0f, 0.0f}, BlobFloat4{0.0f, 0.6f, 0.0f, 0.8f}, 2.0f, 3);
    ValueArray* defaults = NewValues();
    // Read after the arrays exist, because making them allocates. Nothing inside the loop may
    // allocate, so the expectation waits until after it; even and odd frames switch between
    // additive and override blending to cover both.
    const uint64_t before = GetThreadAllocationCount();
    for (int frame = 0; frame < 10; ++frame)
    {
        ValueArrayMaskClear(*m_Written);
        Accumulate(*input, 0.4f);
        Accumulate(*input, 0.6f);
        ValueArrayComplete(defaults, *m_Selection, *m_Weights, *m_Out);
        ValueArrayBlend(*defaults, *input, *m_Selection, frame % 2 == 0, *m_Out, *m_Written, 0.7f);
        ValueArraySubtractReference(*defaults, *m_Selection, *m_Out);
        ValueArrayAddDifference(*input, *defaults, *m_Selection, *m_Out, 0.5f);
        ValueArrayCopyMasked(*input, *m_Out, *m_Selection);
    }
    EXPECT_EQ(GetThreadAllocationCount(), before);
}
