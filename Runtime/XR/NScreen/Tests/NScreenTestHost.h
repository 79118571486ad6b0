#pragma once
// Test support of the NScreen bridge: a remote screen host that creates a segment of a test's own
// screen number (so that runners started at once never meet), and the window, platform and input
// the bridge's update reads and writes: a fixed window size, a recorder of resolution requests, an
// input manager in its global slot and the null graphics device. Main thread.
#include <unistd.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/InputManager/InputManager.h"
#include "Runtime/Player/Loop/FrameScreenServices.h"
#include "Runtime/Player/Startup/PlayerPlatformServices.h"
#include "Runtime/XR/NScreen/NScreenSharedMem.h"

/// A screen number no other process of the machine's test runs uses at the same time.
inline int32_t NScreenTestScreenId(int32_t offset = 0)
{
    return 500000 + (static_cast<int32_t>(getpid()) % 100000) * 10 + offset;
}

/// The host's side of a segment: created at construction (`pixelAreaSize` bytes of pixels),
/// removed at destruction.
class NScreenTestHost
{
public:
    explicit NScreenTestHost(int32_t screenId, size_t pixelAreaSize = kNScreenPixelAreaSize)
        : m_Memory(FormatString("%s%d", kNScreenSegmentPrefix, screenId), pixelAreaSize, true)
    {
        m_Opened = m_Memory.Open();
    }
    bool IsOpen() const { return m_Opened; }
    NScreenSegmentHeader& Header() { return *m_Memory.GetHeader(); }
    uint8_t* Pixels() { return m_Memory.GetPixels(); }
    NScreenSharedMem& Memory() { return m_Memory; }

private:
    NScreenSharedMem m_Memory;
    bool m_Opened = false;
};

/// The window's size as the screen manager answers it.
class NScreenTestScreen : public FrameScreenServices
{
public:
    int32_t GetScreenWidth() const override { return width; }
    int32_t GetScreenHeight() const override { return height; }
    int32_t width = 64;
    int32_t height = 64;
};

/// Records the resolutions asked of the window.
class NScreenTestPlatform : public PlayerPlatformServices
{
public:
    bool RequestResolution(int32_t width, int32_t height, bool fullscreen, int32_t refreshRate) override
    {
        requests.emplace_back(width, height);
        lastFullscreen = fullscreen;
        lastRefreshRate = refreshRate;
        return true;
    }
    std::vector<std::pair<int32_t, int32_t>> requests;
    bool lastFullscreen = true;
    int32_t lastRefreshRate = -1;
};

/// The window, the platform, an input manager and the null device installed while it lives.
class NScreenTestEnvironment
{
public:
    NScreenTestEnvironment()
    {
        EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
        m_PreviousInput = GetGlobalManagerByIndex(kGlobalManagerInputManager);
        input = static_cast<InputManager*>(CreateObjectOfType(InputManager::GetClassTypeRecord()));
        SetGlobalManagerByIndex(kGlobalManagerInputManager, input);
        m_PreviousDevice = GetGfxDevice();
        SetGfxDevice(&device);
        SetFrameScreenServices(&screen);
        m_PreviousPlatform = &GetPlayerPlatformServices();
        SetPlayerPlatformServices(&platform);
    }
    ~NScreenTestEnvironment()
    {
        SetPlayerPlatformServices(m_PreviousPlatform);
        SetFrameScreenServices(nullptr);
        SetGfxDevice(m_PreviousDevice);
        SetGlobalManagerByIndex(kGlobalManagerInputManager, m_PreviousInput);
        DestroyObjectInstance(input);
    }
    NScreenTestEnvironment(const NScreenTestEnvironment&) = delete;
    NScreenTestEnvironment& operator=(const NScreenTestEnvironment&) = delete;

    NScreenTestScreen screen;
    NScreenTestPlatform platform;
    NullGfxDevice device;
    InputManager* input = nullptr;

private:
    GameManager* m_PreviousInput = nullptr;
    GfxDevice* m_PreviousDevice = nullptr;
    PlayerPlatformServices* m_PreviousPlatform = nullptr;
};
