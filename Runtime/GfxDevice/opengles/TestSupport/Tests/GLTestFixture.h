#pragma once
// The GL device's test fixture: a real GL context of the display layer's glue on SDL2's offscreen
// driver (EGL pbuffers on Mesa's llvmpipe; no X server), made as a debug context through the
// display layer's test hook, with the player's display seam installed over it and a wrapper whose
// entry points are loaded. The fixture installs its own GL debug callback: every message of type
// GL_DEBUG_TYPE_ERROR fails the test unless the test expects it (ExpectGLErrors), and after each
// test glGetError() must answer GL_NO_ERROR. Mesa's shader cache goes to a scratch folder
// (XDG_CACHE_HOME).
//
//     class GLWrapperTest : public GLContextTest {};               // OpenGL core 4.5
//     class GLESWrapperTest : public GLContextTest                 // an ES context
//     { int32_t GetContextLevel() const override { return kGLContextLevelES31AEP; } };
//
// The capabilities record is saved before and restored after each test. Main thread.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Context/ContextStateMapGLES.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Context/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLOffscreenContext.h"

class GLContextTest : public ::testing::Test
{
protected:
    /// The level the context is made for and the wrapper initialised at.
    virtual int32_t GetContextLevel() const { return kGLContextLevelCore45; }
    /// Whether SetUp initialises the wrapper (tests of Init itself turn it off).
    virtual bool InitializesWrapper() const { return true; }

    void SetUp() override
    {
        m_SavedCaps = GetGpuCapabilities();
        SetScratchCacheFolder();
        ASSERT_TRUE(m_Context.Open(GetContextLevel(), true))
            << "no offscreen GL context for level " << GetContextLevel() << " (SDL2's offscreen driver, Mesa's EGL)";
        m_Master = m_Context.GetMaster();
        if (InitializesWrapper())
        {
            m_Api.Init(nullptr, GetContextLevel());
            InstallDebugCallback(m_Api);
        }
    }

    void TearDown() override
    {
        if (m_Master != nullptr && m_Api.glGetError != nullptr)
        {
            EXPECT_EQ(m_Api.glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "a GL error is pending after the test";
            if (m_Api.glDebugMessageCallback != nullptr)
                m_Api.glDebugMessageCallback(nullptr, nullptr);
        }
        m_Context.Close();
        m_Master = nullptr;
        GetGpuCapabilities() = m_SavedCaps;
        if (!m_CacheFolder.empty())
        {
            std::error_code ignored;
            std::filesystem::remove_all(m_CacheFolder, ignored);
        }
    }

    /// Synchronous debug output to the fixture's callback (debug contexts report every error).
    void InstallDebugCallback(GLApiWrapper& api)
    {
        ASSERT_NE(api.glDebugMessageCallback, nullptr) << "the context has no debug output";
        api.glEnable(GL_DEBUG_OUTPUT);
        api.glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        api.glDebugMessageCallback(&GLContextTest::OnDebugMessage, this);
    }

    /// The next `count` GL errors are the test's intent: they are counted, not failed, and
    /// glGetError's pending code is drained. ExpectedGLErrorsSeen() tells how many came.
    void ExpectGLErrors(int32_t count)
    {
        m_ExpectedErrors = count;
        m_ExpectedErrorsSeen = 0;
    }
    int32_t ExpectedGLErrorsSeen()
    {
        while (m_Api.glGetError() != GL_NO_ERROR)
        {
        }
        return m_ExpectedErrorsSeen;
    }

    GLDisplayContext* GetMaster() const { return m_Master; }
    uint64_t GetMasterHandle() { return m_Context.GetMasterHandle(); }

    GLOffscreenContext m_Context;
    GLApiWrapper m_Api;
    LinuxGLDisplayServices& m_Display = m_Context.GetDisplay();
    std::vector<std::string> m_DebugErrors;

private:
    static void APIENTRY OnDebugMessage(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
        const GLchar* message, const void* user)
    {
        (void)source, (void)id, (void)severity, (void)length;
        if (type != GL_DEBUG_TYPE_ERROR)
            return;
        GLContextTest& test = *static_cast<GLContextTest*>(const_cast<void*>(user));
        test.m_DebugErrors.push_back(message);
        if (test.m_ExpectedErrorsSeen < test.m_ExpectedErrors)
        {
            ++test.m_ExpectedErrorsSeen;
            return;
        }
        ADD_FAILURE() << "GL debug error: " << message;
    }

    void SetScratchCacheFolder()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/quelt-gl-cache-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) != nullptr)
        {
            m_CacheFolder = buffer.data();
            setenv("XDG_CACHE_HOME", m_CacheFolder.c_str(), 1);
        }
    }

    GpuCapabilities m_SavedCaps;
    GLDisplayContext* m_Master = nullptr;
    std::string m_CacheFolder;
    int32_t m_ExpectedErrors = 0;
    int32_t m_ExpectedErrorsSeen = 0;
};

// A context made current through its own registry, which runs the wrapper's state reset.
class GLRegistryContextTest : public GLContextTest
{
protected:
    void SetUp() override
    {
        GLContextTest::SetUp();
        if (HasFatalFailure())
            return;
        m_Api.m_ContextRegistry = &m_Registry;
        ASSERT_NE(m_Registry.MakeCurrent(m_Api, GetMasterHandle()), nullptr);
    }

    void TearDown() override
    {
        m_Registry.Remove(GetMasterHandle());
        GLContextTest::TearDown();
    }

    ContextStateMapGLES m_Registry;
};
