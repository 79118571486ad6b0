// The gradient bindings on a wrapper stand-in (the native pointer at byte 16): Init and Cleanup
// own the native gradient, and Evaluate blends on the stored 16-bit times.
#include <gtest/gtest.h>

#include <cstring>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Math/Gradient/Gradient.h"
#include "Runtime/Mono/ScriptingTypes.h"

namespace
{
template<class Function>
Function* GradientBinding(const char* method)
{
    // The caller passes only the method part: "Init" is looked up as "QueltEngine.Gradient::Init".
    Function* function =
        FindRegisteredBindingAs<Function>(&RegisterGradientBindings, std::string("QueltEngine.Gradient::") + method);
    EXPECT_NE(function, nullptr) << method;
    return function;
}

Gradient* GradientOfStandIn(unsigned char* wrapper)
{
    // Copying the bytes reads the stored pointer out of the raw buffer without treating that
    // buffer as another type.
    Gradient* gradient;
    std::memcpy(&gradient, wrapper + 16, sizeof(gradient));
    return gradient;
}
} // namespace

TEST(GradientBindings, BlackToWhiteAtAQuarterIsAQuarterGreyInBlendAndWhiteInFixedMode)
{
    auto init = GradientBinding<void(ScriptingObjectPtr)>("Init");
    auto cleanup = GradientBinding<void(ScriptingObjectPtr)>("Cleanup");
    auto evaluate = GradientBinding<void(ScriptingObjectPtr, float, ColorRGBAf*)>("INTERNAL_CALL_Evaluate");
    auto setMode = GradientBinding<void(ScriptingObjectPtr, int32_t)>("set_mode");

    // The zeroed bytes make the pointer at byte 16 read as null until Init fills it, so the check
    // after Init proves that it was written.
    alignas(16) unsigned char wrapper[32] = {};
    ScriptingObjectPtr self = reinterpret_cast<ScriptingObjectPtr>(wrapper);
    init(self);
    Gradient* gradient = GradientOfStandIn(wrapper);
    ASSERT_NE(gradient, nullptr);

    // No keys have been set yet, so this pins the colour of a fresh gradient: opaque white.
    ColorRGBAf color;
    evaluate(self, 0.7f, &color);
    EXPECT_EQ(color.r, 1.0f);
    EXPECT_EQ(color.a, 1.0f);

    const GradientColorKey keys[2] = {{ColorRGBAf(0, 0, 0, 1), 0.0f}, {ColorRGBAf(1, 1, 1, 1), 1.0f}};
    gradient->SetColorKeys(keys, 2);
    evaluate(self, 0.25f, &color);
    EXPECT_EQ(color.r, 0.25f);
    EXPECT_EQ(color.g, 0.25f);
    EXPECT_EQ(color.b, 0.25f);
    EXPECT_EQ(color.a, 1.0f);
    // A time before the first key takes the first key's colour, here black.
    evaluate(self, -3.0f, &color);
    EXPECT_EQ(color.r, 0.0f);

    // In mode 1 nothing is blended: 0.25 lies past the key at 0 and takes the colour of the next
    // key, white at 1, while exactly 0 still gives the first key's black.
    setMode(self, 1);
    evaluate(self, 0.25f, &color);
    EXPECT_EQ(color.r, 1.0f);
    evaluate(self, 0.0f, &color);
    EXPECT_EQ(color.r, 0.0f);

    cleanup(self);
    EXPECT_EQ(GradientOfStandIn(wrapper), nullptr);
    // The first cleanup left the pointer null, so a second one must cope with a wrapper that has
    // no gradient.
    cleanup(self);
}
