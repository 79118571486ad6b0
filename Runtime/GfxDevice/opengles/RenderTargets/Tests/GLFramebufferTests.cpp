// Framebuffer and renderbuffer objects through the wrapper on a real context: binds recorded per
// target, deletion that unbinds, status reports, blits and draw buffers.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/opengles/Textures/GLFormatTable.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLTranslationTables.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLCallCounter.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLTestFixture.h"
#include "Runtime/Memory/Containers/String.h"

namespace
{
// Tests append what they create to the two lists and teardown deletes it. A test that deletes an
// object itself leaves it out of the lists.
class GLFramebufferTest : public GLRegistryContextTest
{
protected:
    void TearDown() override
    {
        // Taken by reference because DeleteRenderbuffer overwrites the name it is given with
        // kGLInvalidName.
        for (uint32_t& renderbuffer : m_Renderbuffers)
            m_Api.DeleteRenderbuffer(renderbuffer);
        // The second argument is the handle to bind in place of a deleted framebuffer that is
        // still bound. Name 0 is the default framebuffer, so the context value beside it does not
        // matter.
        for (GLObjectHandle& framebuffer : m_FramebuffersMade)
            m_Api.DeleteFramebuffer(framebuffer, GLObjectHandle {0, ~0ull});
        // The base teardown comes last because the deletions above still need the wrapper and its
        // context.
        GLRegistryContextTest::TearDown();
    }

    // A framebuffer with one colour renderbuffer of the size and samples, cleared to the colour.
    GLObjectHandle MakeColorFramebuffer(int32_t width, int32_t height, int32_t samples, const float color[4])
    {
        const uint32_t renderbuffer = m_Api.CreateRenderbuffer(samples, kFormatR8G8B8A8_UNorm, width, height);
        m_Renderbuffers.push_back(renderbuffer);
        GLObjectHandle framebuffer = m_Api.CreateFramebuffer();
        m_FramebuffersMade.push_back(framebuffer);
        // The new framebuffer stays bound for drawing when this returns. After two calls in a row
        // the draw binding is therefore the second one, and the test of the framebuffer bits
        // relies on this.
        m_Api.BindFramebuffer(kGLDrawFramebuffer, framebuffer);
        m_Api.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
        // The check puts the previous draw binding back, which here is this same framebuffer, so
        // the clear below still lands in it.
        EXPECT_TRUE(m_Api.CheckFramebufferStatus(framebuffer, true));
        m_Api.glViewport(0, 0, width, height);
        m_Api.Clear(GL_COLOR_BUFFER_BIT, color, false, 1.0f, 0);
        return framebuffer;
    }

    // One pixel of a single-sampled framebuffer, read through the read target.
    uint32_t ReadPixel(const GLObjectHandle& framebuffer, int32_t x, int32_t y)
    {
        // This moves the read binding and does not restore it, so a test that compares bindings
        // has to do so before its first ReadPixel.
        m_Api.BindFramebuffer(kGLReadFramebuffer, framebuffer);
        uint8_t rgba[4] = {};
        m_Api.glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        // Red goes in the top byte and alpha in the lowest: opaque red {255, 0, 0, 255} gives
        // 0xFF0000FF and opaque blue gives 0x0000FFFF.
        return uint32_t(rgba[0]) << 24 | uint32_t(rgba[1]) << 16 | uint32_t(rgba[2]) << 8 | rgba[3];
    }

    std::vector<uint32_t> m_Renderbuffers;
    // Holds copies of the handles, so deleting through this list does not change a handle a test
    // still has in a local.
    std::vector<GLObjectHandle> m_FramebuffersMade;
};

// Components are 0 or 1, which 8-bit channels store exactly as 0 or 255, so pixels can be compared
// without a tolerance.
const float kRed[4] = {1, 0, 0, 1};
const float kBlue[4] = {0, 0, 1, 1};
} // namespace

TEST_F(GLFramebufferTest, AnEmptyFramebufferReportsItsStatusText)
{
    GLObjectHandle framebuffer = m_Api.CreateFramebuffer();
    m_FramebuffersMade.push_back(framebuffer);
    const GLObjectHandle before = m_Api.GetBoundFramebuffer(kGLDrawFramebuffer);
    core::string report;
    EXPECT_FALSE(m_Api.CheckFramebufferStatus(framebuffer, true, &report));
    // Nothing is attached, so the text ends right after the heading of the description.
    EXPECT_EQ(std::string(report.c_str()), "Framebuffer fail: INCOMPLETE_MISSING_ATTACHMENT\nDetailed description:\n");
    EXPECT_EQ(m_Api.GetBoundFramebuffer(kGLDrawFramebuffer), before) << "the previous draw binding comes back";

    // Without a string to fill, the report goes to the log. The capture starts here, so the single
    // entry counted below comes from the next call.
    LogCapture log;
    EXPECT_FALSE(m_Api.CheckFramebufferStatus(framebuffer, true));
    EXPECT_TRUE(log.Contains("Framebuffer fail: INCOMPLETE_MISSING_ATTACHMENT"));
    EXPECT_FALSE(m_Api.CheckFramebufferStatus(framebuffer, false));
    EXPECT_EQ(log.Entries().size(), 1u) << "no report without asking for one";
}

TEST_F(GLFramebufferTest, AnIncompleteFramebufferListsItsAttachments)
{
    // A depth format on a colour attachment point is not colour-renderable.
    const uint32_t depth = m_Api.CreateRenderbuffer(1, kFormatD24_UNorm_S8_UInt, 8, 8);
    m_Renderbuffers.push_back(depth);
    GLObjectHandle framebuffer = m_Api.CreateFramebuffer();
    m_FramebuffersMade.push_back(framebuffer);
    m_Api.BindFramebuffer(kGLDrawFramebuffer, framebuffer);
    m_Api.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, depth);
    core::string report;
    EXPECT_FALSE(m_Api.CheckFramebufferStatus(framebuffer, true, &report));
    // GL picks the renderbuffer name at run time, so the expected text is built from the name that
    // was returned.
    const std::string expected = "Framebuffer fail: INCOMPLETE_ATTACHMENT\nDetailed description:\nGL_COLOR_ATTACHMENT0 Type:GL_RENDERBUFFER Value:"
        + std::to_string(depth) + "\n";
    EXPECT_EQ(std::string(report.c_str()), expected);

    const GLFramebufferAttachment attachment = m_Api.GetFramebufferAttachment(framebuffer, GL_COLOR_ATTACHMENT0);
    EXPECT_EQ(attachment.type, GL_RENDERBUFFER);
    EXPECT_EQ(attachment.name, depth);
    EXPECT_EQ(attachment.target, static_cast<uint32_t>(GL_FRAMEBUFFER));
}

TEST_F(GLFramebufferTest, BindingTheBoundHandleMakesNoCallEvenWithoutACache)
{
    GLObjectHandle framebuffer = m_Api.CreateFramebuffer();
    m_FramebuffersMade.push_back(framebuffer);
    GLCallCounter<&GLApiWrapper::glBindFramebuffer> binds(m_Api);
    m_Api.BindFramebuffer(kGLDrawFramebuffer, framebuffer);
    // With the cache marked invalid the second bind still has to be skipped, so the count stays at
    // 1. The flag is set again straight afterwards for the calls that follow.
    m_Api.m_CacheValid = false;
    m_Api.BindFramebuffer(kGLDrawFramebuffer, framebuffer);
    m_Api.m_CacheValid = true;
    EXPECT_EQ(binds.Count(), 1);
    // Name 0 is the default framebuffer whatever its context.
    m_Api.BindFramebuffer(kGLReadFramebuffer, GLObjectHandle {0, 12345});
    EXPECT_EQ(binds.Count(), 1);
}

TEST_F(GLFramebufferTest, DeletingTheBoundFramebufferWithItselfAsReplacementBindsTheDefaultFirst)
{
    GLObjectHandle framebuffer = m_Api.CreateFramebuffer();
    m_Api.BindFramebuffer(kGLDrawFramebuffer, framebuffer);
    m_Api.BindFramebuffer(kGLReadFramebuffer, framebuffer);
    // The replacement is the very framebuffer being deleted, so it cannot be bound in its own
    // place. Both targets have to end on name 0.
    m_Api.DeleteFramebuffer(framebuffer, framebuffer);
    EXPECT_EQ(framebuffer.name, kGLInvalidName);
    EXPECT_EQ(framebuffer.context, kNoGLContext);
    EXPECT_EQ(m_Api.GetBoundFramebuffer(kGLDrawFramebuffer).name, 0u);
    EXPECT_EQ(m_Api.GetBoundFramebuffer(kGLReadFramebuffer).name, 0u);
    // The wrapper's record was checked above; these two ask GL itself, so a record that had
    // drifted from the real binding would show.
    EXPECT_EQ(m_Api.GetInteger(GL_DRAW_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(m_Api.GetInteger(GL_READ_FRAMEBUFFER_BINDING), 0);
    // Counting starts after the first deletion, so the expected 0 concerns the second call alone,
    // made with the handle already reset to kGLInvalidName.
    GLCallCounter<&GLApiWrapper::glDeleteFramebuffers> deletes(m_Api);
    m_Api.DeleteFramebuffer(framebuffer, GLObjectHandle {});
    EXPECT_EQ(deletes.Count(), 0) << "a deleted handle is not deleted again";
}

TEST_F(GLFramebufferTest, AHandleOfAnotherContextReachesGLAsAnInvalidName)
{
    ExpectGLErrors(1);
    // The context differs from the wrapper's by one, so name 7 must not be used as it is. GL is
    // given an invalid name and raises the one error announced above.
    m_Api.BindFramebuffer(kGLDrawFramebuffer, GLObjectHandle {7, m_Api.m_Context + 1});
    EXPECT_EQ(ExpectedGLErrorsSeen(), 1);
    // Returns the draw target to the default framebuffer so that the foreign handle does not stay
    // bound for teardown.
    m_Api.BindFramebuffer(kGLDrawFramebuffer, GLObjectHandle {0, ~0ull});
}

TEST_F(GLFramebufferTest, DeletingARenderbufferAlwaysUnbindsTheRenderbufferBinding)
{
    const uint32_t kept = m_Api.CreateRenderbuffer(1, kFormatR8G8B8A8_UNorm, 4, 4);
    m_Renderbuffers.push_back(kept);
    uint32_t deleted = m_Api.CreateRenderbuffer(1, kFormatR8G8B8A8_UNorm, 4, 4);
    // The renderbuffer that stays alive is the bound one. GL itself would keep this binding when
    // another renderbuffer is deleted, so the 0 read below comes from the wrapper. Code that
    // deletes a renderbuffer must bind again before relying on the binding.
    m_Api.glBindRenderbuffer(GL_RENDERBUFFER, kept);
    m_Api.DeleteRenderbuffer(deleted);
    EXPECT_EQ(deleted, kGLInvalidName);
    EXPECT_EQ(m_Api.GetInteger(GL_RENDERBUFFER_BINDING), 0);
}

TEST_F(GLFramebufferTest, ARenderbufferOfAFormatWithoutGLEquivalentIsRefused)
{
    LogCapture log;
    GLCallCounter<&GLApiWrapper::glGenRenderbuffers> creates(m_Api);
    // The refusal comes before a GL name is generated: the result is 0, glGenRenderbuffers is not
    // called, and there is nothing to add to the cleanup list.
    EXPECT_EQ(m_Api.CreateRenderbuffer(1, static_cast<GraphicsFormat>(500), 4, 4), 0u);
    EXPECT_EQ(creates.Count(), 0);
    EXPECT_FALSE(log.Entries().empty());
}

TEST_F(GLFramebufferTest, BlitsPickTheirPassesAndFilterBySizeAndSamples)
{
    const GLObjectHandle small = MakeColorFramebuffer(8, 8, 1, kRed);
    const GLObjectHandle large = MakeColorFramebuffer(16, 16, 1, kBlue);
    const GLObjectHandle drawBefore = m_Api.GetBoundFramebuffer(kGLDrawFramebuffer);
    const GLObjectHandle readBefore = m_Api.GetBoundFramebuffer(kGLReadFramebuffer);
    GLCallCounter<&GLApiWrapper::glBlitFramebuffer> blits(m_Api);

    // Scaled from a single-sampled source: one linear pass.
    m_Api.BlitFramebuffer(small, 3, large, GLObjectHandle {}, 0, 0, 8, 8, 0, 0, 16, 16, 0);
    EXPECT_EQ(blits.Count(), 1);
    EXPECT_EQ(m_Api.GetBoundFramebuffer(kGLDrawFramebuffer), drawBefore);
    EXPECT_EQ(m_Api.GetBoundFramebuffer(kGLReadFramebuffer), readBefore);
    // The far corner shows that the 8x8 source was stretched over the whole 16x16 target. An
    // unscaled copy would have left this pixel blue.
    EXPECT_EQ(ReadPixel(large, 15, 15), 0xFF0000FFu);

    // Scaled from a multisampled source without scaled resolves: a resolve into the
    // intermediate, then a linear pass.
    const GLObjectHandle multisampled = MakeColorFramebuffer(8, 8, 4, kBlue);
    // The intermediate starts red and the large target is red from the first blit, so blue in both
    // proves that the source went through the resolve and then the scaling pass.
    const GLObjectHandle intermediate = MakeColorFramebuffer(8, 8, 1, kRed);
    // Turned off explicitly so that the two-pass path is taken whatever the driver supports.
    GetGpuCapabilities().gles.hasFramebufferBlitScaled = false;
    blits.Reset();
    m_Api.BlitFramebuffer(multisampled, 3, large, intermediate, 0, 0, 8, 8, 0, 0, 16, 16, 0);
    EXPECT_EQ(blits.Count(), 2);
    EXPECT_EQ(ReadPixel(intermediate, 3, 3), 0x0000FFFFu);
    EXPECT_EQ(ReadPixel(large, 0, 0), 0x0000FFFFu);

    // Same size from a multisampled source: one nearest pass, the intermediate left alone.
    const GLObjectHandle sameSize = MakeColorFramebuffer(8, 8, 1, kRed);
    // Passed as the intermediate although none is needed; it must still be red afterwards.
    const GLObjectHandle spare = MakeColorFramebuffer(8, 8, 1, kRed);
    blits.Reset();
    m_Api.BlitFramebuffer(multisampled, 3, sameSize, spare, 0, 0, 8, 8, 0, 0, 8, 8, 0);
    EXPECT_EQ(blits.Count(), 1);
    EXPECT_EQ(ReadPixel(sameSize, 4, 4), 0x0000FFFFu);
    EXPECT_EQ(ReadPixel(spare, 4, 4), 0xFF0000FFu);

    // The same through the resolve.
    blits.Reset();
    // The small framebuffer was red until now, so blue in it can come from this resolve alone.
    m_Api.ResolveFramebuffer(multisampled, 3, small, 8, 8, 0);
    EXPECT_EQ(blits.Count(), 1);
    EXPECT_EQ(ReadPixel(small, 4, 4), 0x0000FFFFu);
}

TEST_F(GLFramebufferTest, BlitMasksAndReadBuffersOutsideTheirTablesAreRefused)
{
    const GLObjectHandle a = MakeColorFramebuffer(4, 4, 1, kRed);
    const GLObjectHandle b = MakeColorFramebuffer(4, 4, 1, kBlue);
    LogCapture log;
    GLCallCounter<&GLApiWrapper::glBlitFramebuffer> blits(m_Api);
    // The last argument, 4, is what gets this call refused. The next two fail on their second
    // argument, 11 and -1, where 3 is accepted. Each refusal logs one entry and none reaches
    // glBlitFramebuffer.
    m_Api.BlitFramebuffer(a, 3, b, GLObjectHandle {}, 0, 0, 4, 4, 0, 0, 4, 4, 4);
    m_Api.BlitFramebuffer(a, 11, b, GLObjectHandle {}, 0, 0, 4, 4, 0, 0, 4, 4, 0);
    m_Api.ResolveFramebuffer(a, -1, b, 4, 4, 0);
    EXPECT_EQ(blits.Count(), 0);
    EXPECT_EQ(log.Entries().size(), 3u);
}

TEST_F(GLFramebufferTest, OneDrawBufferOnACoreContextUsesGlDrawBuffer)
{
    const GLObjectHandle framebuffer = MakeColorFramebuffer(4, 4, 1, kRed);
    GLCallCounter<&GLApiWrapper::glDrawBuffer> single(m_Api);
    GLCallCounter<&GLApiWrapper::glDrawBuffers> several(m_Api);
    // The second entry is GL_NONE, so a count of 2 is valid although the framebuffer has a single
    // colour attachment.
    const uint32_t buffers[2] = {GL_COLOR_ATTACHMENT0, GL_NONE};
    m_Api.SetDrawBuffers(framebuffer, 1, buffers);
    EXPECT_EQ(single.Count(), 1);
    EXPECT_EQ(several.Count(), 0);
    m_Api.SetDrawBuffers(framebuffer, 2, buffers);
    EXPECT_EQ(several.Count(), 1);
    // Leaves the framebuffer with one draw buffer again.
    m_Api.SetDrawBuffers(framebuffer, 1, buffers);
}

TEST_F(GLFramebufferTest, TheBoundFramebufferReportsItsBits)
{
    MakeColorFramebuffer(4, 4, 1, kRed);
    // Reads the framebuffer that the helper left bound. It has a colour attachment alone, hence 0
    // depth bits.
    const GLFramebufferBits bits = GetFramebufferBits(m_Api);
    EXPECT_EQ(bits.red, 8);
    EXPECT_EQ(bits.alpha, 8);
    EXPECT_EQ(bits.depth, 0);
}

TEST_F(GLFramebufferTest, WithOneFramebufferTargetABindToEitherIndexRecordsBoth)
{
    GpuCapabilities& caps = GetGpuCapabilities();
    caps.gles.hasSeparateDrawReadFramebuffers = false;
    // The format table is set up from the capabilities, so it has to be initialised again after
    // the change above.
    m_Api.m_FormatTable->Init(caps, caps.gles.contextLevel);
    GLObjectHandle framebuffer = m_Api.CreateFramebuffer();
    m_FramebuffersMade.push_back(framebuffer);
    m_Api.BindFramebuffer(kGLReadFramebuffer, framebuffer);
    EXPECT_EQ(m_Api.GetBoundFramebuffer(kGLDrawFramebuffer), framebuffer);
    EXPECT_EQ(m_Api.GetBoundFramebuffer(kGLReadFramebuffer), framebuffer);
    // The bind named the read index, yet GL's own draw binding has moved too, so recording both
    // indices matches the real state.
    EXPECT_EQ(m_Api.GetInteger(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<int32_t>(framebuffer.name));
    m_Api.BindFramebuffer(kGLDrawFramebuffer, GLObjectHandle {0, ~0ull});
    EXPECT_EQ(m_Api.GetBoundFramebuffer(kGLReadFramebuffer).name, 0u);

    // The capabilities are held by reference and outlive this block, so the flag and the table are
    // put back before teardown deletes the framebuffer.
    caps.gles.hasSeparateDrawReadFramebuffers = true;
    m_Api.m_FormatTable->Init(caps, caps.gles.contextLevel);
}
