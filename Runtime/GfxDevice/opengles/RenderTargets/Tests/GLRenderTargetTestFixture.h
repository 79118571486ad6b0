#pragma once
// Test fixture: the GL device made on the fixture's offscreen debug context (OpenGL 4.5 unless a
// test asks for another level), with the texture-id map it keeps its texture records in and the
// device as the executing one. Surfaces made through Color/Depth are destroyed at the end; any GL
// error fails the test.
//
//     TEST_F(GLRenderTargetTest, ...) { RenderSurface* color = Color(16, 16); ... }
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/RenderTargets/FrameBufferGLES.h"
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/RenderTargets/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/Textures/TextureGLES.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLTestFixture.h"

template <int32_t ContextLevel>
class GLRenderTargetTestAt : public GLContextTest
{
protected:
    int32_t GetContextLevel() const override { return ContextLevel; }
    bool InitializesWrapper() const override { return false; }

    void SetUp() override
    {
        GLContextTest::SetUp();
        if (HasFatalFailure())
            return;
        CreateTextureIdMap();
        m_Device = CreateGfxDeviceGLES(ContextLevel <= kGLContextLevelES31AEP ? (ContextLevel == kGLContextLevelES20 ? 8 : 11) : 17);
        ASSERT_NE(m_Device, nullptr);
        InstallDebugCallback(m_Device->GetApi());
        SetExecutingGfxDevice(m_Device);
    }

    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            // The window first, so that no surface goes while it is active.
            m_Device->SetRenderTargets(WindowTargets());
            for (RenderSurface*& surface : m_Surfaces)
                m_Device->DestroyRenderSurface(surface);
            EXPECT_EQ(GL().glGetError(), GLenum(GL_NO_ERROR));
            GL().glDebugMessageCallback(nullptr, nullptr);
            SetExecutingGfxDevice(nullptr);
            delete m_Device;
            m_Device = nullptr;
        }
        DestroyTextureIdMap();
        GLContextTest::TearDown();
    }

    RenderSurface* Color(int32_t width, int32_t height, int32_t format = 0, uint32_t flags = 0, int32_t dimension = 2,
        int32_t depth = 1)
    {
        RenderSurface* surface =
            m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), width, height, 1, depth, dimension, format, flags);
        m_Surfaces.push_back(surface);
        return surface;
    }
    /// A renderbuffer depth surface (format 2: 24-bit depth with stencil), or a depth texture.
    RenderSurface* Depth(int32_t width, int32_t height, bool texture = false, int32_t format = 2)
    {
        RenderSurface* surface =
            m_Device->CreateRenderDepthSurface(texture ? m_Device->CreateTextureID() : 0, width, height, 1, 2, format, 0);
        m_Surfaces.push_back(surface);
        return surface;
    }
    /// Destroys one of the fixture's surfaces now.
    void Destroy(RenderSurface* surface)
    {
        for (RenderSurface*& owned : m_Surfaces)
            if (owned == surface)
                m_Device->DestroyRenderSurface(owned);
    }
    static RenderTargetSetup Targets(RenderSurface* color, RenderSurface* depth)
    {
        RenderTargetSetup setup;
        setup.color[0] = color;
        setup.colorCount = color != nullptr ? 1 : 0;
        setup.depth = depth;
        return setup;
    }
    RenderTargetSetup WindowTargets()
    {
        return Targets(m_Device->GetBackBufferColorSurface(), m_Device->GetBackBufferDepthSurface());
    }
    /// The colour of the pixel of the bound draw framebuffer, read directly.
    std::vector<uint8_t> ReadPixel(int32_t x, int32_t y)
    {
        std::vector<uint8_t> rgba(4);
        GLint draw = 0;
        GL().glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
        GL().glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(draw));
        GL().glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        // The wrapper's record of the read binding no longer holds.
        GL().m_Framebuffers[kGLReadFramebuffer] = {kGLInvalidName, kNoGLContext};
        return rgba;
    }
    GLuint GLTexture(const RenderSurface* surface) const
    {
        const TextureGLES* record = FindTextureGLES(surface->m_TextureID);
        return record != nullptr ? record->glName : 0;
    }

    /// Makes the context current and selects its state in the device; a context new to the test
    /// gets the GL-error guard too.
    void SwitchTo(GLDisplayContext* context, bool guard = false)
    {
        ASSERT_TRUE(m_Display.ActivateGLContext(context, true));
        m_Device->SetActiveContext(context);
        if (guard)
            InstallDebugCallback(GL());
    }
    /// Back on the master; the further context's state and the context itself go.
    void DropContext(GLDisplayContext* context)
    {
        SwitchTo(GetMaster());
        m_Device->GetContextRegistry()->Remove(m_Display.GetContextHandle(context));
        DestroyGLContextForTesting(context);
        ASSERT_TRUE(m_Display.ActivateGLContext(GetMaster(), true));
    }

    GLApiWrapper& GL() { return m_Device->GetApi(); }
    FrameBufferGLES& Frame() { return m_Device->GetFrameBuffer(); }

    GfxDeviceGLES* m_Device = nullptr;
    std::vector<RenderSurface*> m_Surfaces;
};

using GLRenderTargetTest = GLRenderTargetTestAt<kGLContextLevelCore45>;
