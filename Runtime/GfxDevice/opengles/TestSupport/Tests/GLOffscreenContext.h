#pragma once
// Test and benchmark helper: one GL context of the display layer's glue on SDL2's offscreen driver
// (EGL pbuffers on Mesa's llvmpipe; no X server), with the player's GL display seam installed
// over it while it lives. Debug contexts report every GL error through debug output.
//
//     GLOffscreenContext context;
//     if (!context.Open(kGLContextLevelCore45, true)) ...   // current on the calling thread
//
// Main thread.
#include <cstdint>

#include "Platform/Linux/Program/LinuxGLDisplayServices.h"
#include "Runtime/GfxDevice/opengles/Context/GLDisplayServices.h"

class GLOffscreenContext
{
public:
    GLOffscreenContext() = default;
    ~GLOffscreenContext() { Close(); }
    GLOffscreenContext(const GLOffscreenContext&) = delete;
    GLOffscreenContext& operator=(const GLOffscreenContext&) = delete;

    /// Starts the window system, makes the master context for the level and makes it current.
    bool Open(int32_t level, bool debug)
    {
        m_Window = StartOffscreenGLDisplayForTesting(64, 64);
        if (m_Window == nullptr)
            return false;
        m_Display.SetWindow(m_Window);
        m_Display.SetDebugContexts(debug);
        m_Display.SetGLContextLevel(level);
        SetGLDisplayServices(&m_Display);
        m_Master = m_Display.GetMasterGraphicsContext();
        if (m_Master == nullptr)
            return false;
        m_Display.SetCurrentGraphicsContext(m_Master);
        return m_Display.ActivateGLContext(m_Master, true);
    }
    void Close()
    {
        if (m_Window == nullptr)
            return;
        SetGLDisplayServices(nullptr);
        StopOffscreenGLDisplayForTesting(m_Window);
        m_Window = nullptr;
        m_Master = nullptr;
    }

    GLDisplayContext* GetMaster() const { return m_Master; }
    uint64_t GetMasterHandle() { return m_Display.GetContextHandle(m_Master); }
    LinuxGLDisplayServices& GetDisplay() { return m_Display; }

private:
    LinuxGLDisplayServices m_Display;
    SDL_Window* m_Window = nullptr;
    GLDisplayContext* m_Master = nullptr;
};
