/*
 * Covers the display services in two states: the default one, where no context exists, and the
 * fixture's, where a real master context is current. The fixture tests compare the services'
 * answers with what GL itself reports, then check that activating a context finishes pending work
 * and that GL errors arrive through the debug callback.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/opengles/Context/GLDisplayServices.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLCallCounter.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLTestFixture.h"

namespace
{
TEST(GLDisplayServicesDefaultTest, WithoutADisplayNoContextExistsAndNoEntryPointIsFound)
{
    GLDisplayServices& display = GetGLDisplayServices();
    EXPECT_EQ(display.GetMasterGraphicsContext(), nullptr);
    EXPECT_FALSE(display.HasMasterGraphicsContext());
    EXPECT_EQ(display.GetGLProcAddress("glClear"), nullptr);
    EXPECT_EQ(GetCurrentGLContext(), kNoGLContext);
    // Starts as true so that the check below proves the call wrote false.
    bool recreated = true;
    EXPECT_TRUE(display.CheckGLContextUsable(recreated));
    EXPECT_FALSE(recreated);
}

class GLDisplaySeamTest : public GLContextTest
{
};

TEST_F(GLDisplaySeamTest, ACoreMasterTakesTheLevelOfItsVersionAndSwitchingFinishesTheWorkFirst)
{
    const int32_t major = m_Api.GetInteger(GL_MAJOR_VERSION);
    const int32_t minor = m_Api.GetInteger(GL_MINOR_VERSION);
    EXPECT_EQ(m_Display.GetGLContextLevel(), FindGLContextLevel(major, minor, false));
    EXPECT_EQ(m_Display.GetCurrentGLContextHandle(), reinterpret_cast<void*>(GetMasterHandle()));
    EXPECT_EQ(GetCurrentGLContext(), GetMasterHandle());
    EXPECT_TRUE(m_Display.HasMasterGraphicsContext());
    EXPECT_EQ(m_Display.GetCurrentGraphicsContext(), GetMaster());

    GLCallCounter<&GLApiWrapper::glFinish> finishes(m_Api);
    // The master is already current, yet activating it here still calls glFinish once.
    EXPECT_TRUE(m_Display.ActivateGLContext(GetMaster(), true));
    EXPECT_EQ(finishes.Count(), 1);
}

TEST_F(GLDisplaySeamTest, TheTestContextIsADebugContextWhoseErrorsReachTheFixture)
{
    EXPECT_NE(m_Api.GetInteger(GL_CONTEXT_FLAGS) & GL_CONTEXT_FLAG_DEBUG_BIT, 0);
    // The expected count has to be announced before the bad call, since 0xFFFF is no valid
    // capability and raises an error at once.
    ExpectGLErrors(1);
    m_Api.glEnable(0xFFFF);
    EXPECT_EQ(ExpectedGLErrorsSeen(), 1);
    EXPECT_EQ(m_DebugErrors.size(), 1u);
}
} // namespace
