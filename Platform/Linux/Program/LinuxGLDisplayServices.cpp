#include "Platform/Linux/Program/LinuxGLDisplayServices.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <cstring>

#include "Platform/Linux/Display/GLContexts.h"
#include "Platform/Linux/Display/ScreenManager.h"
#include "Platform/Linux/Display/WindowSystem.h"

namespace
{
GLContext* LinuxGLDisplayRecord(GLDisplayContext* context)
{
    return reinterpret_cast<GLContext*>(context);
}

GLDisplayContext* LinuxGLDisplayOpaque(GLContext* context)
{
    return reinterpret_cast<GLDisplayContext*>(context);
}
} // namespace

GLDisplayContext* LinuxGLDisplayServices::GetMasterGraphicsContext()
{
    if (!::HasMasterGraphicsContext() && m_Window != nullptr)
    {
        // The level's profile and version, as the window layer asks the windowing system for it.
        SetGLAttributes(false);
        if (m_Level >= 1 && m_Level < kGLCoreVersionFirst)
            SetGLESProfileVersion(m_Level);
        else
            SetGLCoreProfileVersion(m_Level);
        SetGLDebugContextForTesting(m_DebugContexts);
        InitializeMasterGraphicsContext(m_Level, m_Window);
        SetGLDebugContextForTesting(false);
    }
    return LinuxGLDisplayOpaque(::GetMasterGraphicsContext());
}

bool LinuxGLDisplayServices::HasMasterGraphicsContext()
{
    return ::HasMasterGraphicsContext();
}

void LinuxGLDisplayServices::SetCurrentGraphicsContext(GLDisplayContext* context)
{
    ::SetCurrentGraphicsContext(LinuxGLDisplayRecord(context));
}

GLDisplayContext* LinuxGLDisplayServices::GetCurrentGraphicsContext()
{
    return LinuxGLDisplayOpaque(::GetCurrentGraphicsContext());
}

GLDisplayContext* LinuxGLDisplayServices::GetMainGLContext()
{
    return m_Main != nullptr ? m_Main : GetCurrentGraphicsContext();
}

bool LinuxGLDisplayServices::ActivateGLContext(GLDisplayContext* context, bool skipDeviceNotice)
{
    return ::ActivateGLContext(LinuxGLDisplayRecord(context), skipDeviceNotice);
}

bool LinuxGLDisplayServices::AcquireGLContextForThread()
{
    return BindCurrentGraphicsContext();
}

void LinuxGLDisplayServices::ReleaseGLContextForThread()
{
    ReleaseCurrentContextIfThreaded();
}

uint64_t LinuxGLDisplayServices::GetContextHandle(GLDisplayContext* context)
{
    GLContext* record = LinuxGLDisplayRecord(context);
    return record != nullptr ? reinterpret_cast<uint64_t>(record->context) : 0;
}

void* LinuxGLDisplayServices::GetGLProcAddress(const char* name)
{
    return ::GetGLProcAddress(name);
}

void* LinuxGLDisplayServices::GetCurrentGLContextHandle()
{
    return ::GetCurrentPlatformGLContext();
}

void LinuxGLDisplayServices::GetScreenSize(int32_t& width, int32_t& height)
{
    width = height = 0;
    if (ScreenManager* screen = GetScreenManager())
    {
        width = screen->GetWidth();
        height = screen->GetHeight();
    }
    else if (m_Window != nullptr)
    {
        GetWindowSize(m_Window, width, height);
    }
}

bool LinuxGLDisplayServices::CheckGLContextUsable(bool& recreated)
{
    return QueryContextState(recreated);
}

void LinuxGLDisplayServices::PresentMainWindow()
{
    PresentGraphicsContext(::GetCurrentGraphicsContext());
}

void LinuxGLDisplayServices::ShutdownGLContexts()
{
    m_Main = nullptr;
    DestroyMasterGraphicsContext();
}

int32_t LinuxGLDisplayServices::GetDisplayCount()
{
    return ::GetDisplayCount();
}

SDL_Window* StartOffscreenGLDisplayForTesting(int32_t width, int32_t height)
{
    // The offscreen driver makes EGL pbuffer surfaces: no X server is needed.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (!InitializePlatformWindowSystem())
        return nullptr;
    SDL_Window* window = CreateSimpleWindow("", width, height);
    if (window == nullptr)
        ShutdownPlatformWindowSystem();
    return window;
}

void StopOffscreenGLDisplayForTesting(SDL_Window* window)
{
    DestroyMasterGraphicsContext();
    SetCurrentGraphicsContext(nullptr);
    if (window != nullptr)
        DestroyPlatformWindow(window);
    // Unloading the drivers would report what they keep for themselves as leaks of the run.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* name = info->dlpi_name;
            const size_t length = name != nullptr ? std::strlen(name) : 0;
            if (length > 7 && std::strcmp(name + length - 7, "_dri.so") == 0)
                dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
    ShutdownPlatformWindowSystem();
}
