#pragma once
// The event pump's test world: the window system on the test X server, a Linux screen manager
// with a 640 x 480 window, an input manager and player settings in their global-manager slots,
// and the input event queue emptied; all put back afterwards. Main thread.
#include <SDL2/SDL.h>

#include <vector>

#include "Platform/Linux/Display/ScreenManagerLinux.h"
#include "Platform/Linux/Display/Tests/WindowSystemTestFixture.h"
#include "Platform/Linux/Input/EventPump.h"
#include "Platform/Linux/Input/GameControllers.h"
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/Input/InputEventQueue.h"
#include "Runtime/Player/InputManager/InputManager.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Startup/PlayerLifecycle.h"

class EventPumpTest : public WindowSystemTest
{
protected:
    void SetUp() override
    {
        WindowSystemTest::SetUp();
        if (HasFatalFailure())
            return;
        EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
        m_SavedTable = GetGlobalManagerTable();
        for (GameManager*& slot : GetGlobalManagerTable().instances)
            slot = nullptr;
        m_Settings = static_cast<PlayerSettings*>(CreateObjectOfType(PlayerSettings::GetClassTypeRecord()));
        m_Settings->Reset();
        m_Settings->m_RunInBackground = false;
        SetGlobalManagerByIndex(kGlobalManagerPlayerSettings, m_Settings);
        m_Input = static_cast<InputManager*>(CreateObjectOfType(InputManager::GetClassTypeRecord()));
        m_Input->Reset();
        SetGlobalManagerByIndex(kGlobalManagerInputManager, m_Input);
        // The pause and focus changes act only once the build settings are loaded.
        GameManager* buildSettings = static_cast<GameManager*>(CreateObjectOfType(BuildSettings::GetClassTypeRecord()));
        buildSettings->Reset();
        SetGlobalManagerByIndex(kGlobalManagerBuildSettings, buildSettings);
        if (GetActiveGameObjectList() == nullptr)
        {
            CreateActiveGameObjectLists();
            m_MadeActiveLists = true;
        }

        SetScreenManager(&m_Screen);
        ASSERT_TRUE(m_Screen.InitializeDesktopMode(640, 480, false, 0));
        // The window's own opening events are not the test's. Nor is the pointer motion that the
        // shared X server reports whenever another test's window maps or unmaps under the
        // pointer: the tests hand their motion straight to the pump, so queued motion is dropped.
        SDL_EventState(SDL_MOUSEMOTION, SDL_IGNORE);
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        ResetMouseAccumulators();
        DrainQueue();
        m_Input->ResetInputState();
        m_Input->inputString.clear();
    }
    void TearDown() override
    {
        CloseAllControllers();
        DrainQueue();
        SDL_EventState(SDL_MOUSEMOTION, SDL_ENABLE);
        SetPlayerPauseState(kPlayerRunning, false);
        SetScreenManager(nullptr);
        DestroyPlatformWindow(m_Screen.GetWindow());
        for (GameManager*& manager : GetGlobalManagerTable().instances)
        {
            if (manager != nullptr)
                DestroyObjectInstance(manager);
        }
        GetGlobalManagerTable() = m_SavedTable;
        if (m_MadeActiveLists)
            DestroyActiveGameObjectLists();
        WindowSystemTest::TearDown();
    }

    /// Every queued input event, oldest first; the queue is left empty.
    std::vector<InputEvent> DrainQueue()
    {
        std::vector<InputEvent> events;
        InputEventQueue* queue = GetInputEventQueue();
        InputEvent event;
        while (queue != nullptr && queue->PopEvent(event))
            events.push_back(event);
        return events;
    }

    static SDL_Event KeyEvent(bool down, SDL_Keycode symbol, uint16_t mod = KMOD_NONE)
    {
        SDL_Event event = {};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.sym = symbol;
        event.key.keysym.mod = mod;
        return event;
    }
    static SDL_Event TextEvent(const char* text)
    {
        SDL_Event event = {};
        event.type = SDL_TEXTINPUT;
        SDL_strlcpy(event.text.text, text, sizeof(event.text.text));
        return event;
    }
    static SDL_Event ButtonEvent(bool down, uint8_t button, uint32_t timestamp, int32_t x = 10, int32_t y = 20)
    {
        SDL_Event event = {};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.button = button;
        event.button.timestamp = timestamp;
        event.button.x = x;
        event.button.y = y;
        return event;
    }
    static SDL_Event WindowEvent(uint8_t kind)
    {
        SDL_Event event = {};
        event.type = SDL_WINDOWEVENT;
        event.window.event = kind;
        return event;
    }

    ScreenManagerLinux m_Screen;
    InputManager* m_Input = nullptr;
    PlayerSettings* m_Settings = nullptr;
    GlobalManagerTable m_SavedTable;
    bool m_MadeActiveLists = false;
};
