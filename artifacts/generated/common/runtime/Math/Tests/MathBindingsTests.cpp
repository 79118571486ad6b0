// The math bindings that compute their results themselves, through the functions the math
// registrar binds: powers of two, half floats, gamma ends, the quaternion lerp and angle-axis
// forms, and the look-rotation fallback with its message.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

namespace
{
template<class Function>
Function* MathBinding(const char* fullName)
{
    // Full names are needed here because the tests reach both Mathf and Quaternion through the one
    // registrar.
    Function* function = FindRegisteredBindingAs<Function>(&RegisterMathBindings, fullName);
    EXPECT_NE(function, nullptr) << fullName;
    return function;
}

// Exposes the exact bit pattern, because comparing floats directly cannot tell negative zero from
// positive zero.
uint32_t MathTestBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}
} // namespace

TEST(MathBindings, PowersOfTwoRoundUpAndTiesGoUp)
{
    auto next = MathBinding<int32_t(int32_t)>("QueltEngine.Mathf::NextPowerOfTwo");
    auto closest = MathBinding<int32_t(int32_t)>("QueltEngine.Mathf::ClosestPowerOfTwo");
    auto isPower = MathBinding<bool(int32_t)>("QueltEngine.Mathf::IsPowerOfTwo");
    struct Row
    {
        int32_t value;
        int32_t next;
        int32_t closest;
        bool isPower;
    };
    // Zero maps to itself and counts as a power of two. For 5 the neighbours 4 and 8 are 1 and 3
    // away, so the closest is 4; 6 is 2 away from both and the tie goes up to 8. The last row is
    // the largest power of two that an int32_t holds.
    const Row rows[] = {
        {0, 0, 0, true}, {1, 1, 1, true}, {3, 4, 4, false}, {5, 8, 4, false}, {6, 8, 8, false},
        {7, 8, 8, false}, {64, 64, 64, true}, {65, 128, 64, false}, {1 << 30, 1 << 30, 1 << 30, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(next(row.value), row.next);
        EXPECT_EQ(closest(row.value), row.closest);
        EXPECT_EQ(isPower(row.value), row.isPower);
    }
}

TEST(MathBindings, HalfFloatsRoundTripAndSaturateToInfinity)
{
    auto toHalf = MathBinding<uint16_t(float)>("QueltEngine.Mathf::FloatToHalf");
    auto toFloat = MathBinding<float(uint16_t)>("QueltEngine.Mathf::HalfToFloat");
    // A half with all five exponent bits set and an empty mantissa is an infinity; 0xFC00 is the
    // same with the sign bit set.
    EXPECT_EQ(MathTestBits(toFloat(0x7C00)), MathTestBits(std::numeric_limits<float>::infinity()));
    EXPECT_EQ(MathTestBits(toFloat(0xFC00)), MathTestBits(-std::numeric_limits<float>::infinity()));
    // 65504 is the largest finite half. 65520 lies midway between it and 65536, the next step,
    // which a half cannot hold, so it rounds to infinity.
    EXPECT_EQ(toHalf(65504.0f), 0x7BFF);
    EXPECT_EQ(toHalf(65520.0f), 0x7C00);
    EXPECT_EQ(toFloat(0x0001), std::ldexp(1.0f, -24)) << "the smallest subnormal";
    EXPECT_EQ(MathTestBits(toFloat(0x8000)), 0x80000000u) << "negative zero";
    const uint16_t nan = toHalf(-std::numeric_limits<float>::quiet_NaN());
    // The mask covers the sign and exponent bits, so the sign of the NaN must survive. The
    // mantissa check that follows tells the result from negative infinity, which has the same
    // upper six bits.
    EXPECT_EQ(nan & 0xFC00, 0xFC00);
    EXPECT_NE(nan & 0x03FF, 0);

    // Every finite half, subnormals included, comes back unchanged through a float.
    for (uint32_t half = 0; half < 0x10000; ++half)
    {
        // All exponent bits set means an infinity or a NaN. These 2048 patterns are left out,
        // since a NaN need not come back with the same mantissa, and 63488 finite ones remain.
        if ((half & 0x7C00) == 0x7C00)
            continue;
        // The assert ends the test at the first mismatch instead of reporting each of the many
        // values that would probably follow.
        ASSERT_EQ(toHalf(toFloat(static_cast<uint16_t>(half))), half) << std::hex << half;
    }
}

TEST(MathBindings, GammaCurvesAtTheirEnds)
{
    auto toLinear = MathBinding<float(float)>("QueltEngine.Mathf::GammaToLinearSpace");
    auto toGamma = MathBinding<float(float)>("QueltEngine.Mathf::LinearToGammaSpace");
    // The two curves treat negative input differently: towards gamma it is cut to 0, while towards
    // linear the straight segment near zero simply continues, giving -1 / 12.92, about -0.077.
    EXPECT_EQ(toGamma(-1.0f), 0.0f);
    EXPECT_EQ(toLinear(-1.0f), -1.0f / 12.92f);
    EXPECT_EQ(toLinear(1.0f), 1.0f);
    EXPECT_EQ(toGamma(1.0f), 1.0f);
    // Above 1 the curve is a plain power of 2.2, so 2 becomes about 4.59.
    EXPECT_EQ(toLinear(2.0f), std::pow(2.0f, 2.2f));
    // Both directions round, so the round trip is checked with a tolerance and not for equality.
    EXPECT_NEAR(toGamma(toLinear(0.5f)), 0.5f, 1e-5f);
}

TEST(MathBindings, QuaternionFormsComputedByTheBindings)
{
    using Lerp = void(const Quaternionf*, const Quaternionf*, float, Quaternionf*);
    auto lerp = MathBinding<Lerp>("QueltEngine.Quaternion::INTERNAL_CALL_Lerp");
    auto angleAxis = MathBinding<void(float, const Vector3f*, Quaternionf*)>("QueltEngine.Quaternion::INTERNAL_CALL_AngleAxis");
    auto inverse = MathBinding<void(const Quaternionf*, Quaternionf*)>("QueltEngine.Quaternion::INTERNAL_CALL_Inverse");
    auto toAxisAngle = MathBinding<void(const Quaternionf*, Vector3f*, float*)>(
        "QueltEngine.Quaternion::INTERNAL_CALL_Internal_ToAxisAngleRad");

    // Both quaternions stand for the same rotation with opposite signs. A plain average would
    // cancel to 0.5 * 0.5 + 0.5 * -0.5 = 0, so the lerp has to flip one of them before it blends.
    const Quaternionf q(0.5f, 0.5f, 0.5f, 0.5f);
    const Quaternionf minusQ(-0.5f, -0.5f, -0.5f, -0.5f);
    Quaternionf out;
    lerp(&q, &minusQ, 0.5f, &out);
    EXPECT_EQ(out.x, 0.5f);
    EXPECT_EQ(out.w, 0.5f);
    lerp(&q, &minusQ, 7.0f, &out);
    EXPECT_EQ(out.x, 0.5f) << "t is clamped";

    // The axis has length 2 and must be normalised first: half of 90 degrees gives y = sin 45 =
    // 0.7071, where the raw axis would give 1.414.
    const Vector3f doubledUp(0.0f, 2.0f, 0.0f);
    angleAxis(90.0f, &doubledUp, &out);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_NEAR(out.y, std::sqrt(0.5f), 1e-7f);
    EXPECT_NEAR(out.w, std::sqrt(0.5f), 1e-7f);
    // An axis this short has no usable direction, so the result is the identity, with w exactly 1.
    const Vector3f tiny(0.0f, 1e-7f, 0.0f);
    angleAxis(90.0f, &tiny, &out);
    EXPECT_EQ(out.w, 1.0f);

    // The expected result is the conjugate alone: x, y and z change sign and w stays 4, with no
    // division by the squared length of 30.
    const Quaternionf nonUnit(1.0f, 2.0f, 3.0f, 4.0f);
    inverse(&nonUnit, &out);
    EXPECT_EQ(out.x, -1.0f);
    EXPECT_EQ(out.y, -2.0f);
    EXPECT_EQ(out.z, -3.0f);
    EXPECT_EQ(out.w, 4.0f);

    Vector3f axis;
    // Starting at -1 shows that the 0 expected below was really written by the binding.
    float angle = -1.0f;
    // A zero quaternion has no axis of its own; the x axis with angle 0 is the expected answer.
    const Quaternionf degenerate(0.0f, 0.0f, 0.0f, 0.0f);
    toAxisAngle(&degenerate, &axis, &angle);
    EXPECT_EQ(angle, 0.0f);
    EXPECT_EQ(axis.x, 1.0f);
}

TEST(MathBindings, LookRotationOfAZeroForwardLogsAndGivesTheIdentity)
{
    using Look = void(const Vector3f*, const Vector3f*, Quaternionf*);
    auto look = MathBinding<Look>("QueltEngine.Quaternion::INTERNAL_CALL_LookRotation");
    const Vector3f zero(0.0f, 0.0f, 0.0f);
    const Vector3f up(0.0f, 1.0f, 0.0f);
    // The output starts away from the identity, so the checks after the call cannot pass on an
    // untouched value.
    Quaternionf out(1.0f, 2.0f, 3.0f, 4.0f);
    {
        // The block ends this capture before the second one is created, so each sees only its own
        // call.
        LogCapture capture;
        look(&zero, &up, &out);
        // An assert, because the lines below read the first entry and need it to exist.
        ASSERT_EQ(capture.Entries().size(), 1u);
        EXPECT_EQ(capture.Entries()[0].message, "Look rotation viewing vector is zero");
        EXPECT_EQ(capture.Entries()[0].mode, 4u);
        EXPECT_EQ(capture.Entries()[0].instanceID, 0);
    }
    EXPECT_EQ(out.w, 1.0f);
    EXPECT_EQ(out.x, 0.0f);

    // Along the up vector the regular form fails: the from-to rotation of the z axis stands in.
    const Vector3f alongUp(0.0f, 3.0f, 0.0f);
    LogCapture quiet;
    look(&alongUp, &up, &out);
    EXPECT_TRUE(quiet.Entries().empty());
    // Turning z onto y is a rotation of -90 degrees about x, so x is about -0.7071 and w about
    // 0.7071.
    const Quaternionf expected = FromToRotation(Vector3f(0.0f, 0.0f, 1.0f), Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_NEAR(out.x, expected.x, 1e-6f);
    EXPECT_NEAR(out.w, expected.w, 1e-6f);
}
