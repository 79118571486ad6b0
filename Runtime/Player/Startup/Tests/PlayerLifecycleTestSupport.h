#pragma once
// Test support for pause, focus and quit: a component that records the three application
// messages, fakes of the modules and the platform layer that record what they are told, and a
// fixture with the player, build and input settings loaded, one active GameObject holding the
// recording component and the player's pause and focus state put back afterwards. Everything
// lands in one journal, in call order.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Player/Startup/ManagedRuntimeServices.h"
#include "Runtime/Player/Startup/PlayerLifecycleServices.h"
#include "Runtime/Player/Startup/PlayerPlatformServices.h"

class GameObject;
class BuildSettings;
class InputManager;
class PlayerSettings;

using PlayerLifecycleJournal = std::vector<std::string>;

/// What every fake and listener recorded, in order.
inline PlayerLifecycleJournal& GetPlayerLifecycleJournal()
{
    static PlayerLifecycleJournal s_Journal;
    return s_Journal;
}

inline void RecordPlayerLifecycle(const std::string& what)
{
    GetPlayerLifecycleJournal().push_back(what);
}

inline const char* PlayerLifecycleFlag(bool value)
{
    return value ? "true" : "false";
}

/// Records "OnApplicationPause(true|false)", "OnApplicationFocus(true|false)" and
/// "OnApplicationQuit" (the message handlers are registered by PlayerLifecycleTest); runs
/// m_OnQuit after recording the quit message.
class PlayerLifecycleTestListener : public Component
{
    QUELT_DECLARE_OBJECT_CLASS(PlayerLifecycleTestListener, Component)
public:
    PlayerLifecycleTestListener(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}

    std::function<void()> m_OnQuit;
};

/// The XR device, audio, video, director and network managers as the tests want them; records
/// every call.
class PlayerLifecycleFakeModules : public PlayerLifecycleServices
{
public:
    bool HasVRDevice() const override { return m_HasVRDevice; }
    bool VRMayChangePauseState(int32_t from, int32_t to) override
    {
        RecordPlayerLifecycle("xr may change " + std::to_string(from) + " to " + std::to_string(to)
            + (m_VRAllowsPauseChange ? "" : ": refused"));
        return m_VRAllowsPauseChange;
    }
    void VRPauseChanged(bool paused) override { RecordPlayerLifecycle(std::string("xr paused ") + PlayerLifecycleFlag(paused)); }
    bool VRRunsInBackground() const override { return m_VRRunsInBackground; }
    bool VRTakesOverFirstScene() const override
    {
        RecordPlayerLifecycle(std::string("xr takes over ") + PlayerLifecycleFlag(m_VRTakesOverFirstScene));
        return m_VRTakesOverFirstScene;
    }
    void VRStartFirstSceneTakeOver() override { RecordPlayerLifecycle("xr starts the first scene"); }
    void PauseAudio(bool muted) override { RecordPlayerLifecycle(std::string("audio muted ") + PlayerLifecycleFlag(muted)); }
    void QuitAudio() override { RecordPlayerLifecycle("audio quits"); }
    void PauseVideo(bool muted) override { RecordPlayerLifecycle(std::string("video muted ") + PlayerLifecycleFlag(muted)); }
    void PausePlayableGraphs(bool paused) override
    {
        RecordPlayerLifecycle(std::string("graphs paused ") + PlayerLifecycleFlag(paused));
    }
    void NotifyNetworkManagerQuitting(GameManager& manager) override
    {
        (void)manager;
        RecordPlayerLifecycle("network manager told");
    }

    bool m_HasVRDevice = false;
    bool m_VRAllowsPauseChange = true;
    bool m_VRRunsInBackground = false;
    bool m_VRTakesOverFirstScene = false;
};

/// The platform layer's cursor, pointer, focus and input-counter calls, recorded.
class PlayerLifecycleFakePlatform : public PlayerPlatformServices
{
public:
    void SetCursorVisible(bool visible) override { RecordPlayerLifecycle(std::string("cursor visible ") + PlayerLifecycleFlag(visible)); }
    void SetAllowCursorLock(bool allow) override { RecordPlayerLifecycle(std::string("cursor lock allowed ") + PlayerLifecycleFlag(allow)); }
    void UnlockCursor() override { RecordPlayerLifecycle("cursor unlocked"); }
    void SetPointerInsideWindow(bool inside) override { RecordPlayerLifecycle(std::string("pointer inside ") + PlayerLifecycleFlag(inside)); }
    void ClearPendingInputCounters() override { RecordPlayerLifecycle("input counters cleared"); }
    bool HasFocus() override { return m_HasFocus; }

    bool m_HasFocus = true;
};

/// The managed runtime's crash-handling removal, recorded.
class PlayerLifecycleFakeRuntime : public ManagedRuntimeServices
{
public:
    void RemoveCrashHandling() override { RecordPlayerLifecycle("crash handling removed"); }
};

/// Registers the listener's handlers of the three messages in the process-wide table (which is
/// initialised and built again); PlayerLifecycleTest calls it, a test child may too.
void RegisterPlayerLifecycleListenerHandlers();

class PlayerLifecycleTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// Puts the player into `state` without messages and forgets what that recorded.
    void StartFrom(int32_t state);

    GlobalManagerTable m_SavedTable {};
    PlayerSettings* m_PlayerSettings = nullptr;
    BuildSettings* m_BuildSettings = nullptr;
    InputManager* m_Input = nullptr;
    GameObject* m_GameObject = nullptr;
    PlayerLifecycleTestListener* m_Listener = nullptr;
    PlayerLifecycleFakeModules m_Modules;
    PlayerLifecycleFakePlatform m_Platform;
    PlayerLifecycleFakeRuntime m_Runtime;
    bool m_MadeActiveLists = false;
};
