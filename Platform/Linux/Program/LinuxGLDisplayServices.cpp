#include "Platform/Linux/Program/LinuxGLDisplayServices.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "Platform/Linux/Display/GLContexts.h"
#include "Platform/Linux/Display/ScreenManager.h"
#include "Platform/Linux/Display/WindowSystem.h"
#include "Runtime/Core/Plugins/DynamicLibrary.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/opengles/Buffers/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Context/GLContextLevel.h"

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

// The core level of the version the context really has (the windowing system may give another
// than asked for), 0 when it is an ES context or a version outside the level table. The context
// is made current for the query and the one current before is made current again.
int32_t LinuxGLDisplayObtainedCoreLevel(GLContext* context)
{
    using GetIntegerv = void(APIENTRYP)(GLenum, GLint*);
    using GetString = const GLubyte*(APIENTRYP)(GLenum);
    PlatformWindow* previousWindow = GetCurrentGLWindow();
    PlatformGLContext* previousContext = GetCurrentPlatformGLContext();
    if (!MakeGLContextCurrent(context->window, context->context))
        return 0;
    auto getIntegerv = reinterpret_cast<GetIntegerv>(GetGLProcAddress("glGetIntegerv"));
    auto getString = reinterpret_cast<GetString>(GetGLProcAddress("glGetString"));
    int32_t level = 0;
    if (getIntegerv != nullptr && getString != nullptr)
    {
        const char* version = reinterpret_cast<const char*>(getString(GL_VERSION));
        const bool openGLES = version != nullptr && std::strncmp(version, "OpenGL ES", 9) == 0;
        GLint major = 0;
        GLint minor = 0;
        getIntegerv(GL_MAJOR_VERSION, &major);
        getIntegerv(GL_MINOR_VERSION, &minor);
        level = openGLES ? 0 : FindGLContextLevel(major, minor, false);
    }
    MakeGLContextCurrent(previousContext != nullptr ? previousWindow : nullptr, previousContext);
    return level;
}
} // namespace

GLDisplayContext* LinuxGLDisplayServices::GetMasterGraphicsContext()
{
    if (!::HasMasterGraphicsContext() && m_Window != nullptr)
    {
        // The level's profile and version, as the window layer asks the windowing system for it;
        // a stereoscopic window's context has its stereo visual.
        ScreenManager* screen = GetScreenManager();
        SetGLAttributes(screen != nullptr && screen->IsStereoscopic());
        if (m_Level >= 1 && m_Level < kGLCoreVersionFirst)
            SetGLESProfileVersion(m_Level);
        else
            SetGLCoreProfileVersion(m_Level);
        SetGLDebugContextForTesting(m_DebugContexts);
        InitializeMasterGraphicsContext(m_Level, m_Window);
        SetGLDebugContextForTesting(false);
        // A core context's level is the one of the version it got.
        GLContext* master = ::GetMasterGraphicsContext();
        if (master != nullptr && !IsGLESContextLevel(m_Level))
        {
            if (const int32_t obtained = LinuxGLDisplayObtainedCoreLevel(master))
                m_Level = obtained;
        }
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
    // The work submitted to the context being left must be complete before another takes over.
    if (gGL != nullptr && gGL->glFinish != nullptr && GetCurrentPlatformGLContext() != nullptr)
        gGL->Submit(1);
    return ::ActivateGLContext(LinuxGLDisplayRecord(context), skipDeviceNotice);
}

bool LinuxGLDisplayServices::AcquireGLContextForThread()
{
    return BindCurrentGraphicsContext();
}

void LinuxGLDisplayServices::ReleaseGLContextForThread()
{
    ReleaseCurrentContextIfThreaded();
    // The graphics worker ends after this: what the window system keeps per thread goes with it.
    if (!CurrentThread::IsMainThread())
        ReleasePlatformWindowSystemThreadData();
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
    // One presented frame: the pooled GL buffers learn how far the GPU has come.
    AdvanceBufferManagerFrame();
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

namespace
{
DisplayOutput LinuxGLDisplayOutputOf(const GLDisplayWindow& output)
{
    DisplayOutput platform;
    platform.displayIndex = output.displayIndex;
    platform.width = output.width;
    platform.height = output.height;
    platform.context = LinuxGLDisplayRecord(output.context);
    platform.window = static_cast<PlatformWindow*>(output.window);
    return platform;
}

void LinuxGLDisplayStoreOutput(const DisplayOutput& platform, GLDisplayWindow& output)
{
    output.displayIndex = platform.displayIndex;
    output.width = platform.width;
    output.height = platform.height;
    output.context = LinuxGLDisplayOpaque(platform.context);
    output.window = platform.window;
}
} // namespace

bool LinuxGLDisplayServices::MakeCurrentOnThread(GLDisplayContext* context)
{
    GLContext* record = LinuxGLDisplayRecord(context);
    if (record == nullptr)
        return MakeGLContextCurrent(nullptr, nullptr);
    return MakeGLContextCurrent(record->window, record->context);
}

bool LinuxGLDisplayServices::IsSecondaryDisplayPresent(int32_t displayIndex)
{
    const DisplayRecord* record = GetDisplayInfo(displayIndex);
    return record != nullptr && !record->primary && record->connected;
}

bool LinuxGLDisplayServices::CreateDisplayWindow(GLDisplayWindow& output, int32_t displayIndex)
{
    DisplayOutput platform = LinuxGLDisplayOutputOf(output);
    const bool created = OpenDisplayWindow(platform, displayIndex);
    LinuxGLDisplayStoreOutput(platform, output);
    return created;
}

bool LinuxGLDisplayServices::PresentDisplayWindow(GLDisplayWindow& output)
{
    DisplayOutput platform = LinuxGLDisplayOutputOf(output);
    return ::PresentDisplayWindow(platform);
}

void LinuxGLDisplayServices::DestroyDisplayWindow(GLDisplayWindow& output)
{
    DisplayOutput platform = LinuxGLDisplayOutputOf(output);
    CloseDisplayWindow(platform);
    LinuxGLDisplayStoreOutput(platform, output);
}

namespace
{
// The video driver the process had before the tests asked for the offscreen one.
bool s_HadVideoDriver = false;
std::string s_VideoDriver;
} // namespace

SDL_Window* StartOffscreenGLDisplayForTesting(int32_t width, int32_t height)
{
    // The offscreen driver makes EGL pbuffer surfaces: no X server is needed.
    const char* previous = std::getenv("SDL_VIDEODRIVER");
    s_HadVideoDriver = previous != nullptr;
    s_VideoDriver = previous != nullptr ? previous : "";
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (!InitializePlatformWindowSystem())
    {
        RestoreVideoDriverForTesting();
        return nullptr;
    }
    // The offscreen driver picks the surface's configuration when the window is made: asked later,
    // the depth size would reach only the context, and the frame would get the driver's default
    // 16-bit depth buffer.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_Window* window = CreateSimpleWindow("", width, height);
    if (window == nullptr)
    {
        ShutdownPlatformWindowSystem();
        RestoreVideoDriverForTesting();
    }
    return window;
}

void StopOffscreenGLDisplayForTesting(SDL_Window* window)
{
    // The driver and the EGL and dispatch libraries stay loaded for the rest of the process: once
    // unloaded, what they keep for themselves would be reported as leaks of the run, and no longer
    // by their names, which the leak check's suppressions match. They are pinned before the last
    // GL window goes, because that unloads them.
    KeepGraphicsDriverLibrariesLoaded();
    DestroyMasterGraphicsContext();
    SetCurrentGraphicsContext(nullptr);
    if (window != nullptr)
        DestroyPlatformWindow(window);
    ShutdownPlatformWindowSystem();
    RestoreVideoDriverForTesting();
}

void RestoreVideoDriverForTesting()
{
    if (s_HadVideoDriver)
        setenv("SDL_VIDEODRIVER", s_VideoDriver.c_str(), 1);
    else
        unsetenv("SDL_VIDEODRIVER");
}

void SetFakeDisplayTableForTesting(int32_t count, int32_t width, int32_t height)
{
    DisplayRecord records[kMaxDisplays];
    count = count < 0 ? 0 : (count > kMaxDisplays ? kMaxDisplays : count);
    for (int32_t i = 0; i < count; ++i)
    {
        DisplayRecord& record = records[i];
        record.displayIndex = record.deviceDisplayIndex = i;
        record.systemWidth = record.renderingWidth = width;
        record.systemHeight = record.renderingHeight = height;
        record.connected = true;
        record.primary = i == 0;
    }
    SetDisplayTableForTesting(records, count);
}

void SetGLContextCreationFailsForTesting(bool fails)
{
    // No version's index is at or below 1 among the core versions, and ES indexes are not core.
    SetGLContextCreationLimitForTesting(fails ? 1 : 0);
}

GLDisplayContext* CreateSharedGLContextForTesting()
{
    GLContext* master = ::GetMasterGraphicsContext();
    if (master == nullptr)
        return nullptr;
    return LinuxGLDisplayOpaque(CreateGraphicsContext(0, master->window));
}

void DestroyGLContextForTesting(GLDisplayContext* context)
{
    GLContext* record = LinuxGLDisplayRecord(context);
    if (record != nullptr)
        DestroyGraphicsContext(record);
}
