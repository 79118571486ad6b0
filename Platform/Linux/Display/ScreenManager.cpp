/*
 * Keeps one pending mode request and the process-wide screen manager pointer. Each request field
 * uses -1 for "keep", and the kept fields are resolved only when the request is applied, through
 * virtual getters, so the subclass decides what "current" means. The base class has no window: its
 * RequestResolution refuses and its resolution list is empty. The instance pointer travels with an
 * ownership flag that decides whether releasing it also deletes the object.
 */
#include "Platform/Linux/Display/ScreenManager.h"

#include <cstdlib>

#include "Platform/Linux/Display/ScreenManagerLinux.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

namespace
{
ScreenManager* s_ScreenManager = nullptr;
// True only for the instance CreateScreenManager made; one installed through SetScreenManager is
// never deleted here.
bool s_ScreenManagerOwned = false;
} // namespace

void ScreenManager::SetRequestedResolution(int32_t width, int32_t height, int32_t fullscreen, int32_t refreshRate)
{
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    // Folds the value to -1, 0 or 1, because the later checks compare with exactly -1: 5 is stored
    // as 1 and -3 as -1.
    m_RequestedFullscreen = fullscreen < 0 ? -1 : (fullscreen != 0 ? 1 : 0);
    m_RequestedRefreshRate = refreshRate;
}

void ScreenManager::FillKeptRequestValues(int32_t& width, int32_t& height, int32_t& fullscreen, int32_t& refreshRate)
{
    width = m_RequestedWidth;
    height = m_RequestedHeight;
    fullscreen = m_RequestedFullscreen;
    refreshRate = m_RequestedRefreshRate;
    if (refreshRate == -1)
        refreshRate = GetCurrentResolution().refreshRate;
    if (fullscreen == -1)
        fullscreen = IsFullscreen() ? 1 : 0;
    if (height == -1)
        height = GetHeight();
    if (width == -1)
        width = GetWidth();
}

bool ScreenManager::ApplyPendingRequest()
{
    // One set field is enough: after SetPendingFullscreen alone, the request goes out with the
    // current size and refresh rate.
    if (m_RequestedWidth == -1 && m_RequestedHeight == -1 && m_RequestedFullscreen == -1 && m_RequestedRefreshRate == -1)
        return false;
    int32_t width, height, fullscreen, refreshRate;
    FillKeptRequestValues(width, height, fullscreen, refreshRate);
    RequestResolution(width, height, fullscreen != 0, refreshRate);
    // Cleared whatever RequestResolution returned, so a refused request is not repeated on the
    // next frame.
    m_RequestedWidth = m_RequestedHeight = m_RequestedFullscreen = m_RequestedRefreshRate = -1;
    return true;
}

bool ScreenManager::RequestResolution(int32_t width, int32_t height, bool fullscreen, int32_t refreshRate)
{
    (void)width, (void)height, (void)fullscreen, (void)refreshRate;
    return false;
}

void ScreenManager::GetResolutions(dynamic_array<Resolution>& resolutions)
{
    resolutions.clear();
}

Resolution ScreenManager::GetCurrentResolution()
{
    Resolution resolution;
    resolution.width = GetWidth();
    resolution.height = GetHeight();
    return resolution;
}

void ScreenManager::SetMouseInsideWindow(bool inside)
{
    m_MouseInsideWindow = inside;
    bool visible = GetCursorVisible();
    if (visible)
        visible = GetCursorLockMode() != 1;
    SetCursorVisible(visible);
}

bool ScreenManager::ReapplyResolution()
{
    int32_t width, height, fullscreen, refreshRate;
    // Fields that are already pending survive; only those at -1 take the current state.
    FillKeptRequestValues(width, height, fullscreen, refreshRate);
    SetRequestedResolution(width, height, fullscreen, refreshRate);
    return true;
}

void ScreenManager::SetAutorotation(int32_t bit, bool enabled)
{
    if (enabled)
        m_AutorotationMask |= bit;
    else
        m_AutorotationMask &= ~bit;
}

void ScreenManager::SetFocus(bool focused)
{
    m_Focused = focused;
    if (!focused)
        SetCursorLockMode(0);
}

int32_t FindClosestResolutionIndex(const dynamic_array<Resolution>& resolutions, int32_t width, int32_t height)
{
    int32_t best = -1;
    int64_t bestDistance = 0;
    for (size_t i = 0; i < resolutions.size(); ++i)
    {
        // Widened to 64 bits before subtracting, so extreme sizes cannot overflow. For 1000 x 700,
        // 1024 x 768 scores 24 + 68 = 92 and 960 x 720 scores 40 + 20 = 60, so the second wins.
        const int64_t distance = std::llabs(int64_t(width) - resolutions[i].width) + std::llabs(int64_t(height) - resolutions[i].height);
        if (best < 0 || distance < bestDistance)
        {
            best = static_cast<int32_t>(i);
            bestDistance = distance;
        }
    }
    return best;
}

ScreenManager* GetScreenManager()
{
    return s_ScreenManager;
}

void CreateScreenManager()
{
    if (s_ScreenManager != nullptr)
        return;
    s_ScreenManager = new ScreenManagerLinux();
    s_ScreenManagerOwned = true;
}

void ReleaseScreenManager()
{
    if (s_ScreenManagerOwned)
        delete s_ScreenManager;
    s_ScreenManager = nullptr;
    s_ScreenManagerOwned = false;
}

void SetScreenManager(ScreenManager* manager)
{
    // Deletes an owned instance and resets the flag, so the new one counts as the caller's.
    ReleaseScreenManager();
    s_ScreenManager = manager;
}
