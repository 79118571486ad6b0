// The Random bindings called through the functions their registrar binds, against the plain C
// reference: exact seeding, the seed read-out, and 1,000 draws of every distribution bit for bit.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Math/Tests/RandomReference.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Math/Random.h"

namespace
{
template<class Function>
Function* RandomBinding(const char* method)
{
    // The class prefix is added here, so tests pass only the method name, such as "InitState" or
    // "get_seed".
    Function* function = FindRegisteredBindingAs<Function>(&RegisterRandomBindings, std::string("QueltEngine.Random::") + method);
    EXPECT_NE(function, nullptr) << method;
    return function;
}

// Keeps the process-wide generator as the test found it.
class RandomBindingsTest : public testing::Test
{
protected:
    // The bindings under test reseed and step one shared generator. Saving it here and restoring
    // it in TearDown, which also runs after a failed assert, keeps the tests from changing the
    // sequence that other code draws.
    void SetUp() override { m_Saved = GetScriptingRand().GetState(); }
    void TearDown() override { GetScriptingRand().SetState(m_Saved); }

    RandState m_Saved {};
};

// Reinterprets the floats as integers so that a comparison is exact to the bit: it separates 0
// from -0 and lets equal NaN patterns match. The integer range test relies on it too, since its
// results are raw integers stored in float slots.
std::vector<uint32_t> FloatBits(const float* values, size_t count)
{
    std::vector<uint32_t> bits(count);
    std::memcpy(bits.data(), values, count * sizeof(float));
    return bits;
}
} // namespace

TEST_F(RandomBindingsTest, SeedingWithZeroGivesTheSeededStateAndTheSeedMovesWithTheFirstDraw)
{
    auto initState = RandomBinding<void(int32_t)>("InitState");
    auto getState = RandomBinding<void(RandState*)>("INTERNAL_get_state");
    auto getSeed = RandomBinding<int32_t()>("get_seed");
    auto getValue = RandomBinding<float()>("get_value");
    auto setSeed = RandomBinding<void(int32_t)>("set_seed");
    auto setState = RandomBinding<void(const RandState*)>("INTERNAL_set_state");

    // Each word is the previous one times 1812433253 plus 1, modulo 2^32. From seed 0 that gives
    // 0, 1 and 1812433254, and the last word wraps round to 1900727103.
    initState(0);
    RandState state {};
    getState(&state);
    EXPECT_EQ(state.x, 0u);
    EXPECT_EQ(state.y, 1u);
    EXPECT_EQ(state.z, 1812433254u);
    EXPECT_EQ(state.w, 1900727103u);
    // The seed read-out is the first state word. A draw moves every word down one place, so the
    // old y, which is 1, becomes the seed after a single draw.
    EXPECT_EQ(getSeed(), 0);
    getValue();
    EXPECT_EQ(getSeed(), 1);

    // A negative seed is taken by its bits: -7 becomes 4294967289. Checking w alone is enough
    // here, because w is computed through y and z from the seed.
    setSeed(-7);
    getState(&state);
    RandomReference reference;
    RandomReferenceSeed(&reference, static_cast<uint32_t>(-7));
    EXPECT_EQ(state.w, reference.w);

    const RandState replaced {5u, 6u, 7u, 8u};
    setState(&replaced);
    EXPECT_EQ(getSeed(), 5);
}

TEST_F(RandomBindingsTest, EveryDistributionMatchesTheReferenceBitForBitOverAThousandDraws)
{
    constexpr int kDraws = 1000;
    auto initState = RandomBinding<void(int32_t)>("InitState");
    auto value = RandomBinding<float()>("get_value");
    auto range = RandomBinding<float(float, float)>("Range");
    auto rangeInt = RandomBinding<int32_t(int32_t, int32_t)>("RandomRangeInt");
    auto onSphere = RandomBinding<void(float*)>("INTERNAL_get_onUnitSphere");
    auto inSphere = RandomBinding<void(float*)>("INTERNAL_get_insideUnitSphere");
    auto inCircle = RandomBinding<void(float*)>("GetRandomUnitCircle");
    auto rotation = RandomBinding<void(float*)>("INTERNAL_get_rotation");
    auto rotationUniform = RandomBinding<void(float*)>("INTERNAL_get_rotationUniform");

    // One table row: the binding and its reference each write one draw of width floats, so a
    // single loop can compare results of one to four components.
    struct Distribution
    {
        const char* name;
        size_t width;
        std::function<void(float*)> binding;
        std::function<void(RandomReference*, float*)> reference;
    };
    int32_t intResult = 0;
    const Distribution distributions[] = {
        {"value", 1, [&](float* out) { out[0] = value(); }, [](RandomReference* r, float* out) { out[0] = RandomReferenceValue(r); }},
        {"range", 1, [&](float* out) { out[0] = range(-3.5f, 17.25f); },
            [](RandomReference* r, float* out) { out[0] = RandomReferenceRange(r, -3.5f, 17.25f); }},
        {"integer range", 1,
            [&](float* out) {
                intResult = rangeInt(-1000, 70000);
                // The integer travels as its four raw bytes and is not converted to a float, so
                // the bitwise comparison still sees the exact integer.
                std::memcpy(out, &intResult, sizeof(intResult));
            },
            [](RandomReference* r, float* out) {
                const int32_t drawn = RandomReferenceRangeInt(r, -1000, 70000);
                std::memcpy(out, &drawn, sizeof(drawn));
            }},
        {"on unit sphere", 3, [&](float* out) { onSphere(out); }, &RandomReferenceOnUnitSphere},
        {"inside unit sphere", 3, [&](float* out) { inSphere(out); }, &RandomReferenceInsideUnitSphere},
        {"inside unit circle", 2, [&](float* out) { inCircle(out); }, &RandomReferenceInsideUnitCircle},
        {"rotation", 4, [&](float* out) { rotation(out); }, &RandomReferenceRotation},
        {"uniform rotation", 4, [&](float* out) { rotationUniform(out); }, &RandomReferenceRotationUniform},
    };
    for (const Distribution& distribution : distributions)
    {
        SCOPED_TRACE(distribution.name);
        // Both generators are seeded afresh for each row, so a mismatch in one distribution cannot
        // carry over into the next.
        initState(20261218);
        RandomReference reference;
        RandomReferenceSeed(&reference, 20261218u);
        std::vector<float> actual(kDraws * distribution.width);
        std::vector<float> expected(kDraws * distribution.width);
        for (int i = 0; i < kDraws; ++i)
        {
            // Draws lie one after another in a flat buffer: with a width of 4, draw 2 fills
            // elements 8 to 11. A binding that took one value too many or too few would shift the
            // draws after it and show up there.
            distribution.binding(&actual[i * distribution.width]);
            distribution.reference(&reference, &expected[i * distribution.width]);
        }
        EXPECT_EQ(FloatBits(actual.data(), actual.size()), FloatBits(expected.data(), expected.size()));
    }
}

TEST_F(RandomBindingsTest, IntegerRangeHandlesEqualReversedAndFullWidthBounds)
{
    auto initState = RandomBinding<void(int32_t)>("InitState");
    auto rangeInt = RandomBinding<int32_t(int32_t, int32_t)>("RandomRangeInt");
    auto getState = RandomBinding<void(RandState*)>("INTERNAL_get_state");
    auto rotation = RandomBinding<void(float*)>("INTERNAL_get_rotation");

    initState(99);
    RandState before {}, after {};
    getState(&before);
    // The state is compared around this call because an empty range must return its bound without
    // using up a draw.
    EXPECT_EQ(rangeInt(5, 5), 5);
    getState(&after);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof(before)), 0) << "equal bounds must not step the generator";

    for (int i = 0; i < 200; ++i)
    {
        // With reversed bounds the first one is still included and the second excluded: 10 minus a
        // remainder of 0 to 9 gives 1 to 10.
        const int32_t drawn = rangeInt(10, 0);
        EXPECT_GE(drawn, 1);
        EXPECT_LE(drawn, 10);
    }

    initState(3);
    RandomReference reference;
    RandomReferenceSeed(&reference, 3u);
    const uint32_t step = RandomReferenceNext(&reference);
    // The span from INT_MIN to INT_MAX is 4294967295, too wide for a signed int, so the expected
    // value is worked out in unsigned arithmetic. The largest possible result is INT_MAX - 1.
    EXPECT_EQ(rangeInt(INT_MIN, INT_MAX), static_cast<int32_t>(static_cast<uint32_t>(INT_MIN) + step % 4294967295u));

    initState(11);
    for (int i = 0; i < 500; ++i)
    {
        float q[4];
        rotation(q);
        // A quaternion and its negative are the same rotation; the binding must return the one
        // whose w is not negative.
        EXPECT_GE(q[3], 0.0f);
    }
}
