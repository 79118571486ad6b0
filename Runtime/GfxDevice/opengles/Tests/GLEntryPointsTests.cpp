/*
 * Expands the entry-point list into one null check per QUELT_GL_ENTRY member of the fixture's
 * wrapper; QUELT_GL_ALTERNATIVE rows expand to nothing, so an absent alternative does not count.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/opengles/Tests/GLTestFixture.h"

namespace
{
class GLEntryPointsTest : public GLContextTest
{
};

TEST_F(GLEntryPointsTest, EveryCoreFunctionOfTheContextIsLoaded)
{
    int32_t missing = 0;
#define QUELT_GL_ENTRY(name, returnType, parameters) missing += m_Api.name == nullptr ? 1 : 0;
#define QUELT_GL_ALTERNATIVE(name, returnType, parameters)
#include "Runtime/GfxDevice/opengles/GLEntryPoints.def"
#undef QUELT_GL_ENTRY
#undef QUELT_GL_ALTERNATIVE
    EXPECT_EQ(missing, 0);
}
} // namespace
