/*
 * Exercises the per-context state registry on a real GL context: which record is main, which is
 * current, and what happens to both on reset, removal and destruction. Each test makes records
 * current through the registry and then checks the registry together with the GL wrapper, because
 * MakeCurrent changes both. Handles other than the master's are offsets from it, so several
 * records can exist while one real context stays current.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/GfxDevice/opengles/Context/ContextStateMapGLES.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLCallCounter.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLTestFixture.h"

namespace
{
// The registry keys records by the display layer's context handle; the tests' extra handles stand
// for contexts that are not current, so their records are made in the master's GL context.
class ContextStateMapGLESTest : public GLContextTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first: the registry tests need its context and wrapper, and the
        // master handle is read from it.
        GLContextTest::SetUp();
        m_Registry = std::make_unique<ContextStateMapGLES>();
        // The wrapper holds a plain pointer; the fixture keeps the ownership.
        m_Api.m_ContextRegistry = m_Registry.get();
        m_Handle = GetMasterHandle();
    }
    void TearDown() override
    {
        // The records' vertex arrays go while their context is still current.
        m_Registry.reset();
        GLContextTest::TearDown();
    }

    std::unique_ptr<ContextStateMapGLES> m_Registry;
    uint64_t m_Handle = 0;
    RenderSurfaceGLES m_Surface = {};
};

TEST_F(ContextStateMapGLESTest, TheFirstRecordIsTheMainOneAndHandleOneSelectsItWithoutALookup)
{
    EXPECT_EQ(m_Registry->MakeCurrent(m_Api, kNoGLContext), nullptr) << "nothing to select before the first record";
    ContextStateGLES* main = m_Registry->MakeCurrent(m_Api, m_Handle);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(m_Registry->GetMain(), main);
    EXPECT_EQ(main->m_Context, m_Handle);
    EXPECT_EQ(main->m_GL, &m_Api);

    ContextStateGLES* other = m_Registry->MakeCurrent(m_Api, m_Handle + 1);
    EXPECT_NE(other, main);
    EXPECT_EQ(m_Registry->GetMain(), main);
    // Handle 1 is an alias for the main record, not a key of its own here, so the count below
    // stays at 2.
    EXPECT_EQ(m_Registry->MakeCurrent(m_Api, kMainGLContextHandle), main);
    EXPECT_EQ(m_Registry->GetCurrentContext(), m_Handle);
    EXPECT_EQ(m_Registry->GetRecordCount(), 2u);
    EXPECT_EQ(m_Api.m_Context, m_Handle) << "handle 1 tags the wrapper with the context really current";
}

TEST_F(ContextStateMapGLESTest, HandleOneBeforeAnyRecordMakesTheMainRecordUnderKeyOne)
{
    ContextStateGLES* main = m_Registry->MakeCurrent(m_Api, kMainGLContextHandle);
    ASSERT_NE(main, nullptr);
    // With no main record to stand for, handle 1 becomes the key of the new record, while the
    // wrapper is still tagged with the master's real handle.
    EXPECT_EQ(main->m_Context, kMainGLContextHandle);
    EXPECT_EQ(m_Registry->GetMain(), main);
    EXPECT_EQ(m_Api.m_Context, m_Handle);
}

TEST_F(ContextStateMapGLESTest, MakingTheCurrentContextCurrentAgainStillResetsTheState)
{
    m_Registry->MakeCurrent(m_Api, m_Handle);
    // The counter starts after the first switch, so the two calls below account for the two
    // programs expected.
    GLCallCounter<&GLApiWrapper::glUseProgram> programs(m_Api);
    m_Registry->MakeCurrent(m_Api, m_Handle);
    m_Registry->MakeCurrent(m_Api, m_Handle);
    EXPECT_EQ(programs.Count(), 2) << "each reset issues the default program";
    EXPECT_TRUE(m_Api.m_CacheValid);
}

TEST_F(ContextStateMapGLESTest, EachContextHasItsOwnVertexArrayAndALostOneIsMadeAnew)
{
    ContextStateGLES* main = m_Registry->MakeCurrent(m_Api, m_Handle);
    const GLObjectHandle vertexArray = m_Registry->GetVertexArray();
    EXPECT_NE(vertexArray.name, 0u);
    EXPECT_TRUE(m_Api.IsVertexArray(vertexArray));
    EXPECT_EQ(m_Api.m_DefaultVertexArray, vertexArray) << "the reset binds the context's vertex array";

    // GL forgets the object behind the registry's back, as a recreated context would.
    m_Api.BindVertexArray({0, m_Api.m_Context});
    // The raw entry point is called after unbinding through the wrapper, so the wrapper's idea of
    // the binding is right but the record still holds the deleted name.
    m_Api.glDeleteVertexArrays(1, &main->m_VertexArray.name);
    // The names are not compared, since GL may hand out the freed name again; what counts is that
    // the object exists and the record holds it.
    const GLObjectHandle remade = m_Registry->GetVertexArray();
    EXPECT_TRUE(m_Api.IsVertexArray(remade));
    EXPECT_EQ(main->m_VertexArray, remade);
}

TEST_F(ContextStateMapGLESTest, ASurfaceReleaseIsQueuedOnEveryContextButTheCurrentOne)
{
    ContextStateGLES* first = m_Registry->MakeCurrent(m_Api, m_Handle + 1);
    ContextStateGLES* second = m_Registry->MakeCurrent(m_Api, m_Handle + 2);
    // The master is made current last, which leaves the two earlier records as the ones that must
    // queue the release.
    ContextStateGLES* current = m_Registry->MakeCurrent(m_Api, m_Handle);
    // 42 is an arbitrary id: the test looks at the queues, not at a texture.
    m_Surface.m_TextureID = 42;
    m_Registry->DeferSurfaceRelease(&m_Surface);
    ASSERT_EQ(first->m_FrameBuffer.GetPendingTextureReleases().size(), 1u);
    EXPECT_EQ(first->m_FrameBuffer.GetPendingTextureReleases()[0], 42u);
    EXPECT_EQ(second->m_FrameBuffer.GetPendingTextureReleases().size(), 1u);
    EXPECT_EQ(current->m_FrameBuffer.GetPendingTextureReleases().size(), 0u);
    m_Surface.m_TextureID = 0;
    m_Registry->DeferSurfaceRelease(&m_Surface);
    EXPECT_EQ(first->m_FrameBuffer.GetPendingTextureReleases().size(), 1u) << "a surface without texture queues no id";
}

TEST_F(ContextStateMapGLESTest, AfterResetAllTheSameHandleFindsItsRecordAgain)
{
    ContextStateGLES* main = m_Registry->MakeCurrent(m_Api, m_Handle);
    m_Registry->MakeCurrent(m_Api, m_Handle + 1);
    ContextStateGLES* current = m_Registry->MakeCurrent(m_Api, m_Handle);
    // ResetAll drops the current selection but keeps the records and the main role; the count of 2
    // at the end shows that no duplicate was made for the known handle.
    m_Registry->ResetAll();
    EXPECT_EQ(m_Registry->GetCurrent(), nullptr);
    EXPECT_EQ(m_Registry->GetMain(), main);
    EXPECT_EQ(m_Registry->MakeCurrent(m_Api, m_Handle), current);
    EXPECT_EQ(m_Registry->GetRecordCount(), 2u);
}

TEST_F(ContextStateMapGLESTest, RemovingTheCurrentAndMainRecordLeavesNoReferenceToIt)
{
    m_Registry->MakeCurrent(m_Api, m_Handle + 5);
    ContextStateGLES* other = m_Registry->MakeCurrent(m_Api, m_Handle + 9);
    // The first record is main already and becomes current again, so the removal has to clear one
    // role and hand on the other.
    m_Registry->MakeCurrent(m_Api, m_Handle + 5);
    m_Registry->Remove(m_Handle + 5);
    EXPECT_EQ(m_Registry->GetCurrent(), nullptr);
    EXPECT_EQ(m_Registry->GetCurrentContext(), kNoGLContext);
    EXPECT_EQ(m_Registry->GetMain(), other) << "the remaining record takes the main role";
    // The alias must follow the new main record; a main pointer left behind would lead to the
    // removed one.
    EXPECT_EQ(m_Registry->MakeCurrent(m_Api, kMainGLContextHandle), other);

    m_Registry->Remove(m_Handle + 9);
    EXPECT_EQ(m_Registry->GetMain(), nullptr);
    EXPECT_EQ(m_Registry->GetCurrent(), nullptr);
    ContextStateGLES* fresh = m_Registry->MakeCurrent(m_Api, m_Handle);
    EXPECT_EQ(m_Registry->GetMain(), fresh) << "with no record left the next one made is the main one";
    m_Registry->Remove(m_Handle + 77);
    EXPECT_EQ(m_Registry->GetRecordCount(), 1u) << "an unknown handle removes nothing";
}

TEST_F(ContextStateMapGLESTest, DestroyingTheRegistryDeletesEveryRecordsVertexArray)
{
    m_Registry->MakeCurrent(m_Api, m_Handle);
    m_Registry->MakeCurrent(m_Api, m_Handle + 1);
    // Created before the inner block so that it is still counting when the local registry's
    // destructor runs.
    GLCallCounter<&GLApiWrapper::glDeleteVertexArrays> deletions(m_Api);
    {
        ContextStateMapGLES registry;
        m_Api.m_ContextRegistry = &registry;
        registry.MakeCurrent(m_Api, m_Handle);
        registry.MakeCurrent(m_Api, m_Handle + 3);
        registry.MakeCurrent(m_Api, m_Handle + 4);
        // Pointed back before the block ends, so the wrapper does not keep the address of a
        // destroyed registry.
        m_Api.m_ContextRegistry = m_Registry.get();
    }
    // One call for each of the local registry's three records; the fixture's own two are not
    // deleted until TearDown.
    EXPECT_EQ(deletions.Count(), 3);
}
} // namespace
