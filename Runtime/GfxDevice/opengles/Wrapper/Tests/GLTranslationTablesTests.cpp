/*
 * Checks the functions that turn the engine's small integer values into GL enums, with samples
 * from each table and one value outside each. A value outside its table gives kGLInvalidEnum and
 * logs a message with the table's name, the value and the valid range. No context is needed, since
 * only constants are compared.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLTranslationTables.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLTypes.h"

namespace
{
TEST(GLTranslationTablesTest, EngineValuesTranslateToTheirGLEnums)
{
    EXPECT_EQ(TranslateGLCapability(kGLBlend), static_cast<uint32_t>(GL_BLEND));
    EXPECT_EQ(TranslateGLCapability(kGLDepthClamp), static_cast<uint32_t>(GL_DEPTH_CLAMP));
    EXPECT_EQ(TranslateGLBufferTarget(kGLAtomicCounterBuffer), static_cast<uint32_t>(GL_ATOMIC_COUNTER_BUFFER));
    EXPECT_EQ(TranslateGLShaderStage(kGLComputeShader), static_cast<uint32_t>(GL_COMPUTE_SHADER));
    // Value 2 is inside the table, so it is not refused but gives 0. GL_POINTS is 0 as well, so
    // the result alone does not tell quads from points.
    EXPECT_EQ(TranslateGLPrimitiveType(2), 0u) << "quads have no GL primitive";
    EXPECT_EQ(TranslateGLPrimitiveType(5), static_cast<uint32_t>(GL_POINTS));
    EXPECT_EQ(TranslateGLBlendFactor(10), static_cast<uint32_t>(GL_ONE_MINUS_SRC_ALPHA));
    // Blend equations, logic operations and the KHR advanced equations share one table; these
    // three lines take a sample of each, the last at the table's end.
    EXPECT_EQ(TranslateGLBlendOperation(4), static_cast<uint32_t>(GL_MAX));
    EXPECT_EQ(TranslateGLBlendOperation(20), static_cast<uint32_t>(GL_OR_INVERTED));
    EXPECT_EQ(TranslateGLBlendOperation(35), static_cast<uint32_t>(GL_HSL_LUMINOSITY_KHR));
    EXPECT_EQ(TranslateGLStencilOperation(7), static_cast<uint32_t>(GL_DECR_WRAP));
    // The first and the last entry both give GL_ALWAYS, so the translation cannot be reversed.
    EXPECT_EQ(TranslateGLCompareFunction(0), static_cast<uint32_t>(GL_ALWAYS));
    EXPECT_EQ(TranslateGLCompareFunction(8), static_cast<uint32_t>(GL_ALWAYS));
    EXPECT_EQ(TranslateGLCompareFunction(4), static_cast<uint32_t>(GL_LEQUAL));
    // The value is a mask of two bits; 3 sets both and gives colour and depth together.
    EXPECT_EQ(TranslateGLBlitMask(3), static_cast<uint32_t>(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT));
    EXPECT_EQ(TranslateGLReadBuffer(1), static_cast<uint32_t>(GL_NONE));
    // The last entry is attachment 7 at value 10, so a value is not the attachment number.
    EXPECT_EQ(TranslateGLReadBuffer(10), static_cast<uint32_t>(GL_COLOR_ATTACHMENT7));
}

TEST(GLTranslationTablesTest, AValueOutsideItsTableIsRefusedWithAMessage)
{
    struct Case
    {
        // The translators share this signature, which lets one loop run them all.
        uint32_t (*translate)(int32_t);
        int32_t value;
        const char* message;
    };
    // Eight rows use the first value past the end, such as 18 for a table of 0 to 17. The buffer
    // target row tries a negative value and the read buffer row the largest int32_t.
    const Case cases[] = {
        {&TranslateGLCapability, kGLCapabilityCount, "GLES: capability 18 is outside its table (0 to 17) and is not supported"},
        {&TranslateGLBufferTarget, -1, "GLES: buffer target -1 is outside its table (0 to 9) and is not supported"},
        {&TranslateGLShaderStage, 6, "GLES: shader stage 6 is outside its table (0 to 5) and is not supported"},
        {&TranslateGLPrimitiveType, 6, "GLES: primitive type 6 is outside its table (0 to 5) and is not supported"},
        {&TranslateGLBlendFactor, 11, "GLES: blend factor 11 is outside its table (0 to 10) and is not supported"},
        {&TranslateGLBlendOperation, 36, "GLES: blend operation 36 is outside its table (0 to 35) and is not supported"},
        {&TranslateGLStencilOperation, 8, "GLES: stencil operation 8 is outside its table (0 to 7) and is not supported"},
        {&TranslateGLCompareFunction, 9, "GLES: compare function 9 is outside its table (0 to 8) and is not supported"},
        {&TranslateGLBlitMask, 4, "GLES: blit mask 4 is outside its table (0 to 3) and is not supported"},
        {&TranslateGLReadBuffer, 0x7fffffff,
            "GLES: read buffer 2147483647 is outside its table (0 to 10) and is not supported"},
    };
    for (const Case& c : cases)
    {
        // A new capture for each row, so that a message from an earlier row cannot satisfy this
        // one.
        LogCapture capture;
        EXPECT_EQ(c.translate(c.value), kGLInvalidEnum) << c.message;
        EXPECT_TRUE(capture.Contains(c.message)) << c.message;
    }
}
} // namespace
