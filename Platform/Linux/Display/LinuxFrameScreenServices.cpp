/*
 * Answers the frame loop's screen questions by forwarding each one to the screen manager or the
 * display table. The object has no state of its own: the screen manager is fetched again in every
 * method that uses it. When there is none, queries fall back to the base class's answer or to
 * false, and commands do nothing.
 */
#include "Platform/Linux/Display/LinuxFrameScreenServices.h"

#include "Platform/Linux/Display/GLContexts.h"
#include "Platform/Linux/Display/ScreenManager.h"

namespace
{
// Constant-initialised, so the instance is ready before any dynamic initialiser runs and can be
// handed out at any point of start-up.
constinit LinuxFrameScreenServices s_LinuxFrameScreenServices;
} // namespace

int32_t LinuxFrameScreenServices::GetCurrentRefreshRate() const
{
    ScreenManager* screen = GetScreenManager();
    // The base class is named explicitly to get its neutral answer; an unqualified call would come
    // back into this override.
    return screen != nullptr ? screen->GetCurrentResolution().refreshRate : FrameScreenServices::GetCurrentRefreshRate();
}

int32_t LinuxFrameScreenServices::GetScreenWidth() const
{
    ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetWidth() : FrameScreenServices::GetScreenWidth();
}

int32_t LinuxFrameScreenServices::GetScreenHeight() const
{
    ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetHeight() : FrameScreenServices::GetScreenHeight();
}

void LinuxFrameScreenServices::SetPointerInsideWindow(bool inside)
{
    // Without a screen manager the notice is dropped, not stored for one created later.
    if (ScreenManager* screen = GetScreenManager())
        screen->SetMouseInsideWindow(inside);
}

int32_t LinuxFrameScreenServices::GetDisplayCount() const
{
    // The leading :: picks the display table's function. Without it the name would resolve to this
    // member, which would call itself without end.
    const int32_t count = ::GetDisplayCount();
    return count > 0 ? count : 1;
}

bool LinuxFrameScreenServices::IsDisplayActive(int32_t displayIndex) const
{
    return ::IsDisplayActive(displayIndex);
}

bool LinuxFrameScreenServices::GetDisplayRenderingSize(int32_t displayIndex, int32_t& width, int32_t& height) const
{
    // The main display is answered before the table is looked at, so it has a size while the table
    // is still empty.
    if (displayIndex == 0)
    {
        ScreenManager* screen = GetScreenManager();
        // On false, width and height are left as the caller passed them.
        if (screen == nullptr)
            return false;
        width = screen->GetWidth();
        height = screen->GetHeight();
        return true;
    }
    // A display without a record is refused here, so the table's size function is asked only about
    // known displays.
    if (GetDisplayInfo(displayIndex) == nullptr)
        return false;
    ::GetDisplayRenderingSize(displayIndex, width, height);
    return true;
}

void LinuxFrameScreenServices::SelectDisplay(int32_t displayIndex)
{
    if (ScreenManager* screen = GetScreenManager())
        screen->OnBeginRenderDisplay(displayIndex);
}

bool LinuxFrameScreenServices::IsStereoscopic() const
{
    ScreenManager* screen = GetScreenManager();
    return screen != nullptr && screen->IsStereoscopic();
}

bool LinuxFrameScreenServices::ApplyPendingRequest()
{
    ScreenManager* screen = GetScreenManager();
    // False also covers the case where no screen manager exists to hold a request.
    return screen != nullptr && screen->ApplyPendingRequest();
}

LinuxFrameScreenServices& GetLinuxFrameScreenServices()
{
    return s_LinuxFrameScreenServices;
}

int32_t LinuxFrameScreenServices::GetRequestedOrientation() const
{
    ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetRequestedOrientation() : FrameScreenServices::GetRequestedOrientation();
}

int32_t LinuxFrameScreenServices::GetOrientation() const
{
    ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetOrientation() : FrameScreenServices::GetOrientation();
}

void LinuxFrameScreenServices::RequestOrientation(int32_t orientation)
{
    if (ScreenManager* screen = GetScreenManager())
        screen->RequestOrientation(orientation);
}

void LinuxFrameScreenServices::ReapplyResolution()
{
    if (ScreenManager* screen = GetScreenManager())
        screen->ReapplyResolution();
}
