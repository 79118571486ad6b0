#pragma once
// The GL device's display seam (GLDisplayServices) over the Linux display layer's GL glue and
// window system. The player program installs one at start-up; the GL device's tests install one
// over contexts of SDL2's offscreen driver, which need no X server. Main thread.
#include <cstdint>

#include "Runtime/GfxDevice/opengles/Context/GLDisplayServices.h"

struct SDL_Window;

class LinuxGLDisplayServices final : public GLDisplayServices
{
public:
    /// The level the master is made for; once a core master exists, the level of the version
    /// it really has.
    void SetGLContextLevel(int32_t level) override { m_Level = level; }
    int32_t GetGLContextLevel() override { return m_Level; }
    GLDisplayContext* GetMasterGraphicsContext() override;
    bool HasMasterGraphicsContext() override;
    void SetCurrentGraphicsContext(GLDisplayContext* context) override;
    GLDisplayContext* GetCurrentGraphicsContext() override;
    GLDisplayContext* GetMainGLContext() override;
    void SetMainGLContext(GLDisplayContext* context) override { m_Main = context; }
    /// Finishes the GL work of the context being left (through the GL device's wrapper), then
    /// switches.
    bool ActivateGLContext(GLDisplayContext* context, bool skipDeviceNotice) override;
    bool AcquireGLContextForThread() override;
    void ReleaseGLContextForThread() override;
    uint64_t GetContextHandle(GLDisplayContext* context) override;
    void* GetGLProcAddress(const char* name) override;
    void* GetCurrentGLContextHandle() override;
    void GetScreenSize(int32_t& width, int32_t& height) override;
    bool CheckGLContextUsable(bool& recreated) override;
    void PresentMainWindow() override;
    void ShutdownGLContexts() override;
    int32_t GetDisplayCount() override;
    bool MakeCurrentOnThread(GLDisplayContext* context) override;
    bool IsSecondaryDisplayPresent(int32_t displayIndex) override;
    bool CreateDisplayWindow(GLDisplayWindow& output, int32_t displayIndex) override;
    bool PresentDisplayWindow(GLDisplayWindow& output) override;
    void DestroyDisplayWindow(GLDisplayWindow& output) override;

    /// The window a master context is made for when none exists yet (the tests' offscreen
    /// window; the player's screen manager makes its master itself).
    void SetWindow(SDL_Window* window) { m_Window = window; }
    /// Contexts made from now on are debug contexts.
    void SetDebugContexts(bool debug) { m_DebugContexts = debug; }

private:
    int32_t m_Level = 0;
    GLDisplayContext* m_Main = nullptr;
    SDL_Window* m_Window = nullptr;
    bool m_DebugContexts = false;
};

/// For the GL tests: SDL2 on its offscreen driver (EGL pbuffers) and one hidden window of that
/// size; null when the window system does not start.
SDL_Window* StartOffscreenGLDisplayForTesting(int32_t width, int32_t height);
/// Destroys the master context and the window, keeps the GL drivers loaded (their own allocations
/// would otherwise count as leaks of the run), stops the window system and gives the process its
/// own video driver choice back.
void StopOffscreenGLDisplayForTesting(SDL_Window* window);
void RestoreVideoDriverForTesting();

/// For the GL tests of secondary displays: the display layer lists `count` displays of that size
/// (display 0 the primary; 0 lists none), whatever the window system has.
void SetFakeDisplayTableForTesting(int32_t count, int32_t width, int32_t height);
/// For the GL tests: while set, no GL context can be made (as on a driver without any version).
void SetGLContextCreationFailsForTesting(bool fails);
/// For the GL tests: a further context for the master's window, sharing the master's objects
/// (made while the master is current); null when it cannot be made. Destroy it with
/// DestroyGLContextForTesting (the master becomes current when it was).
GLDisplayContext* CreateSharedGLContextForTesting();
void DestroyGLContextForTesting(GLDisplayContext* context);
