#pragma once
// Test helpers for the window system: a fixture that starts SDL2 on the X server named by
// DISPLAY (the test runs start one, scripts/with-xserver.sh) and a graphics device over the
// current OpenGL context whose back buffer can be an off-screen framebuffer, so tests read pixels
// back from what the window shows. Main thread.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Platform/Linux/Display/ScreenDeviceServices.h"
#include "Platform/Linux/Display/WindowSystem.h"
#include "Runtime/Core/Plugins/DynamicLibrary.h"
#include "Runtime/Player/Startup/GfxRenderer.h"

/// Starts the window system for each test and stops it afterwards.
class WindowSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        ASSERT_TRUE(display != nullptr && display[0] != '\0')
            << "These tests need an X server: DISPLAY is not set. Run them through scripts/with-xserver.sh "
               "(make test does).";
        ASSERT_TRUE(InitializePlatformWindowSystem()) << "the window system did not start on " << display;
        m_Started = true;
    }
    void TearDown() override
    {
        if (m_Started)
        {
            // Closing the display unloads the OpenGL driver, and what the driver keeps for itself
            // would then be reported by the leak check of a whole test run under no name.
            KeepGraphicsDriverLibrariesLoaded();
            ShutdownPlatformWindowSystem();
        }
    }

private:
    bool m_Started = false;
};

/// An OpenGL core device over the current context: render surfaces are renderbuffers, and a
/// colour-and-depth pair set as the back buffer becomes a framebuffer object that rendering and
/// the present blit use. Load() after a context is current.
class GLTestScreenDevice : public ScreenDeviceServices
{
public:
    struct Surface
    {
        GLuint renderbuffer = 0;
        int32_t width = 0;
        int32_t height = 0;
    };

    bool Load()
    {
#define QUELT_GL_TEST_LOAD(type, name) name = reinterpret_cast<type>(GetGLProcAddress(#name)); if (name == nullptr) return false;
        QUELT_GL_TEST_LOAD(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)
        QUELT_GL_TEST_LOAD(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)
        QUELT_GL_TEST_LOAD(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)
        QUELT_GL_TEST_LOAD(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)
        QUELT_GL_TEST_LOAD(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)
        QUELT_GL_TEST_LOAD(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)
        QUELT_GL_TEST_LOAD(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage)
        QUELT_GL_TEST_LOAD(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer)
        QUELT_GL_TEST_LOAD(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer)
#undef QUELT_GL_TEST_LOAD
        return true;
    }

    bool HasDevice() override { return true; }
    int32_t GetRenderer() override { return kGfxRendererOpenGLCore; }
    bool IsGfxExecutionThread() override { return true; }
    void AcquireThreadOwnership() override {}
    void ReleaseThreadOwnership() override {}

    ScreenRenderSurface CreateRenderColorSurface(int32_t width, int32_t height, bool srgb) override
    {
        return NewSurface(srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8, width, height);
    }
    ScreenRenderSurface CreateRenderDepthSurface(int32_t width, int32_t height) override
    {
        return NewSurface(GL_DEPTH24_STENCIL8, width, height);
    }
    void DestroyRenderSurface(ScreenRenderSurface surface) override
    {
        Surface* record = static_cast<Surface*>(surface);
        glDeleteRenderbuffers(1, &record->renderbuffer);
        delete record;
        ++destroyedSurfaces;
    }
    ScreenRenderSurface GetBackBufferColorSurface() override { return m_BackColor; }
    ScreenRenderSurface GetBackBufferDepthSurface() override { return m_BackDepth; }
    void SetBackBufferColorDepthSurface(ScreenRenderSurface color, ScreenRenderSurface depth) override
    {
        m_BackColor = color;
        m_BackDepth = depth;
        if (m_Framebuffer != 0)
            glDeleteFramebuffers(1, &m_Framebuffer);
        m_Framebuffer = 0;
        if (color == &m_WindowColor)
            return;
        glGenFramebuffers(1, &m_Framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, static_cast<Surface*>(color)->renderbuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, static_cast<Surface*>(depth)->renderbuffer);
    }
    void ActivateBackBuffer() override { glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer); }
    void BindDefaultFramebuffer() override { glBindFramebuffer(GL_FRAMEBUFFER, 0); }
    void BlitBackBufferToWindow(int32_t width, int32_t height, int32_t realWidth, int32_t realHeight) override
    {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_Framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, width, height, 0, 0, realWidth, realHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    void FinishAndClear() override
    {
        glFinish();
        ClearBound();
    }
    void Clear() override
    {
        glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        ClearBound();
    }
    void SetScreenSize(int32_t width, int32_t height) override
    {
        screenWidth = width;
        screenHeight = height;
    }

    /// Fills the back buffer's columns [x0, x1) of a width x height target with one colour.
    void FillColumns(int32_t x0, int32_t x1, int32_t height, float r, float g, float b)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        glEnable(GL_SCISSOR_TEST);
        glScissor(x0, 0, x1 - x0, height);
        glClearColor(r, g, b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }
    /// The RGBA bytes of one pixel of the window's back buffer (origin bottom-left).
    std::vector<uint8_t> ReadWindowPixel(int32_t x, int32_t y)
    {
        std::vector<uint8_t> pixel(4);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        return pixel;
    }

    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    int32_t destroyedSurfaces = 0;

private:
    ScreenRenderSurface NewSurface(GLenum format, int32_t width, int32_t height)
    {
        Surface* surface = new Surface();
        surface->width = width;
        surface->height = height;
        glGenRenderbuffers(1, &surface->renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, surface->renderbuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
        return surface;
    }
    void ClearBound()
    {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClearDepth(0.0);
        glClearStencil(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }

    // The window's own buffers stand for the back buffer until a pair replaces them.
    Surface m_WindowColor;
    Surface m_WindowDepth;
    ScreenRenderSurface m_BackColor = &m_WindowColor;
    ScreenRenderSurface m_BackDepth = &m_WindowDepth;
    GLuint m_Framebuffer = 0;

    PFNGLGENFRAMEBUFFERSPROC glGenFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC glDeleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC glBindFramebuffer = nullptr;
    PFNGLGENRENDERBUFFERSPROC glGenRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC glDeleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC glBindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC glRenderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC glFramebufferRenderbuffer = nullptr;
    PFNGLBLITFRAMEBUFFERPROC glBlitFramebuffer = nullptr;
};
