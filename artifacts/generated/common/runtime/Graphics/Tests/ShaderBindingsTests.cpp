// The Shader calls that need no managed runtime: the global float, int, vector and colour values
// through their script entry points, integer truncation, and the global maximum LOD.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Rendering/Shaders/Shader.h"

namespace
{
// Global values outlive a single test, so these IDs are shared state across the whole test
// program. kShaderTestGlobalNeverSet must not be written by any test, or the default checks stop
// holding.
constexpr int32_t kShaderTestGlobalFloat = 0x01234601;
constexpr int32_t kShaderTestGlobalColor = 0x01234602;
constexpr int32_t kShaderTestGlobalNeverSet = 0x01234603;

// Looks up a Shader binding by name; Function has to be its registered signature.
template<class Function>
Function* ShaderBinding(const char* method)
{
    Function* function = FindRegisteredBindingAs<Function>(&RegisterShaderBindings, std::string("QueltEngine.Shader::") + method);
    EXPECT_NE(function, nullptr) << method;
    return function;
}
} // namespace

TEST(ShaderBindings, GlobalIntsAreFloatsTruncatedTowardZero)
{
    auto setFloat = ShaderBinding<void(int32_t, float)>("SetGlobalFloatImpl");
    auto setInt = ShaderBinding<void(int32_t, int32_t)>("SetGlobalIntImpl");
    auto getFloat = ShaderBinding<float(int32_t)>("GetGlobalFloatImpl");
    auto getInt = ShaderBinding<int32_t(int32_t)>("GetGlobalIntImpl");

    // The int setter stores a float, so 7 is read back as 7.0f through the float getter under the
    // same ID.
    setInt(kShaderTestGlobalFloat, 7);
    EXPECT_EQ(getFloat(kShaderTestGlobalFloat), 7.0f);
    // Pairs a stored float with the int expected back. 2147483520 is 2^31 - 128, the largest float
    // below 2^31, and so the highest value that still converts; 3.0e9f is already out of range and
    // gives 0.
    struct Truncation
    {
        float stored;
        int32_t read;
    };
    // Values an int cannot hold read as 0 instead of an undefined conversion.
    const Truncation cases[] = {{7.9f, 7}, {-7.9f, -7}, {0.5f, 0}, {-0.5f, 0}, {2147483520.0f, 2147483520},
        {3.0e9f, 0}, {-3.0e9f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}, {std::numeric_limits<float>::infinity(), 0}};
    for (const Truncation& each : cases)
    {
        // Stored through the float setter, since the int setter could not produce fractions, NaN
        // or infinity.
        setFloat(kShaderTestGlobalFloat, each.stored);
        EXPECT_EQ(getInt(kShaderTestGlobalFloat), each.read) << each.stored;
    }
    EXPECT_EQ(getFloat(kShaderTestGlobalNeverSet), 0.0f);
    EXPECT_EQ(getInt(kShaderTestGlobalNeverSet), 0);
}

TEST(ShaderBindings, AGlobalColourIsStoredExactlyAsAVector)
{
    auto setColor = ShaderBinding<void(int32_t, const ColorRGBAf*)>("INTERNAL_CALL_SetGlobalColorImpl");
    auto getVector = ShaderBinding<void(int32_t, Vector4f*)>("INTERNAL_CALL_GetGlobalVectorImpl");
    auto getColor = ShaderBinding<void(int32_t, ColorRGBAf*)>("INTERNAL_CALL_GetGlobalColorImpl");

    const ColorRGBAf color(0.2f, 0.4f, 0.6f, 0.8f);
    // The exact comparisons below show that no colour space conversion is applied on the way in or
    // out.
    setColor(kShaderTestGlobalColor, &color);
    Vector4f vector;
    getVector(kShaderTestGlobalColor, &vector);
    EXPECT_TRUE(vector.x == 0.2f && vector.y == 0.4f && vector.z == 0.6f && vector.w == 0.8f);
    ColorRGBAf read;
    getColor(kShaderTestGlobalColor, &read);
    EXPECT_TRUE(read.r == 0.2f && read.g == 0.4f && read.b == 0.6f && read.a == 0.8f);
    // The vector still holds the colour from above, so the zeros prove that the getter writes its
    // result for an unset ID too.
    getVector(kShaderTestGlobalNeverSet, &vector);
    EXPECT_TRUE(vector.x == 0 && vector.y == 0 && vector.z == 0 && vector.w == 0);
}

TEST(ShaderBindings, TheGlobalMaximumLodReadsWhatWasSet)
{
    auto getLod = ShaderBinding<int32_t()>("get_globalMaximumLOD");
    auto setLod = ShaderBinding<void(int32_t)>("set_globalMaximumLOD");
    // The limit is global to the process, so it is saved here and put back at the end to leave
    // other tests unaffected.
    const int32_t before = getLod();
    setLod(250);
    EXPECT_EQ(getLod(), 250);
    // The native getter agrees, so the script calls work on the engine's own value and not on a
    // copy.
    EXPECT_EQ(Shader::GetGlobalMaximumLOD(), 250);
    setLod(before);
    EXPECT_EQ(getLod(), before);
}
