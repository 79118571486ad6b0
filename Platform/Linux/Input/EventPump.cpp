#include "Platform/Linux/Input/EventPump.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <cstring>

#include "Platform/Linux/Display/ScreenManagerLinux.h"
#include "Platform/Linux/Display/WindowSystem.h"
#include "Platform/Linux/Input/GameControllers.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/Unicode.h"
#include "Runtime/Player/Input/InputEvent.h"
#include "Runtime/Player/Input/InputEventQueue.h"
#include "Runtime/Player/InputManager/InputManager.h"
#include "Runtime/Player/InputManager/KeyCode.h"
#include "Runtime/Player/Startup/PlayerLifecycle.h"

namespace
{
struct EventPumpState
{
    uint32_t modifiers = 0;
    Vector2f mousePosition{0.0f, 0.0f};
    Vector2f lastEventPosition{0.0f, 0.0f};
    Vector2f mouseDelta{0.0f, 0.0f};
    Vector2f scroll{0.0f, 0.0f};
    int64_t lastLeftDownTime = 0;
    int64_t lastLeftUpTime = 0;
    bool leftDownSeen = false;
    bool leftUpSeen = false;
};
EventPumpState s_Pump;

constexpr int64_t kDoubleClickMilliseconds = 250;

struct KeyMapping
{
    int32_t symbol;
    int32_t keyCode;
};

// Symbols outside 28..127 that have an engine key code.
constexpr KeyMapping kSpecialKeys[] = {
    {SDLK_BACKSPACE, 8}, {SDLK_TAB, 9}, {SDLK_RETURN, 13}, {SDLK_ESCAPE, 27}, {SDLK_CAPSLOCK, 301},
    {SDLK_F1, 282}, {SDLK_F2, 283}, {SDLK_F3, 284}, {SDLK_F4, 285}, {SDLK_F5, 286}, {SDLK_F6, 287},
    {SDLK_F7, 288}, {SDLK_F8, 289}, {SDLK_F9, 290}, {SDLK_F10, 291}, {SDLK_F11, 292}, {SDLK_F12, 293},
    {SDLK_F13, 294}, {SDLK_F14, 295}, {SDLK_F15, 296}, {SDLK_PRINTSCREEN, 316}, {SDLK_SCROLLLOCK, 302},
    {SDLK_PAUSE, 19}, {SDLK_INSERT, 277}, {SDLK_HOME, 278}, {SDLK_PAGEUP, 280}, {SDLK_END, 279},
    {SDLK_PAGEDOWN, 281}, {SDLK_RIGHT, 275}, {SDLK_LEFT, 276}, {SDLK_DOWN, 274}, {SDLK_UP, 273},
    {SDLK_NUMLOCKCLEAR, 300}, {SDLK_KP_DIVIDE, 267}, {SDLK_KP_MULTIPLY, 268}, {SDLK_KP_MINUS, 269},
    {SDLK_KP_PLUS, 270}, {SDLK_KP_ENTER, 271}, {SDLK_KP_1, 257}, {SDLK_KP_2, 258}, {SDLK_KP_3, 259},
    {SDLK_KP_4, 260}, {SDLK_KP_5, 261}, {SDLK_KP_6, 262}, {SDLK_KP_7, 263}, {SDLK_KP_8, 264},
    {SDLK_KP_9, 265}, {SDLK_KP_0, 256}, {SDLK_KP_PERIOD, 266}, {SDLK_KP_EQUALS, 272}, {SDLK_POWER, 320},
    {SDLK_HELP, 315}, {SDLK_MENU, 319}, {SDLK_UNDO, 322}, {SDLK_SYSREQ, 317}, {SDLK_CLEAR, 12},
    {SDLK_LCTRL, 306}, {SDLK_LSHIFT, 304}, {SDLK_LALT, 308}, {SDLK_LGUI, 310}, {SDLK_RCTRL, 305},
    {SDLK_RSHIFT, 303}, {SDLK_RALT, 307}, {SDLK_RGUI, 309}, {SDLK_MODE, 313},
};

// Keypad keys type their character.
constexpr KeyMapping kKeypadCharacters[] = {
    {SDLK_KP_DIVIDE, '/'}, {SDLK_KP_MULTIPLY, '*'}, {SDLK_KP_MINUS, '-'}, {SDLK_KP_PLUS, '+'},
    {SDLK_KP_ENTER, 10}, {SDLK_KP_1, '1'}, {SDLK_KP_2, '2'}, {SDLK_KP_3, '3'}, {SDLK_KP_4, '4'},
    {SDLK_KP_5, '5'}, {SDLK_KP_6, '6'}, {SDLK_KP_7, '7'}, {SDLK_KP_8, '8'}, {SDLK_KP_9, '9'},
    {SDLK_KP_0, '0'}, {SDLK_KP_PERIOD, '.'}, {SDLK_KP_EQUALS, '='},
};

int32_t EventPumpRenderHeight()
{
    ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetHeight() : 0;
}

void EventPumpQueue(const InputEvent& event)
{
    if (InputEventQueue* queue = GetInputEventQueue())
        queue->QueueEvent(event);
}

void EventPumpSetKey(int32_t keyCode, bool down)
{
    if (InputManager* input = GetInputManagerPtr())
        input->SetKeyState(keyCode, down);
}

void EventPumpRequestQuit()
{
    if (InputManager* input = GetInputManagerPtr())
    {
        input->quitRequested = true;
        input->quitRequestedSecondary = true;
    }
}

void EventPumpWindowEvent(const SDL_Event& event)
{
    ScreenManagerLinux* screen = GetScreenManagerLinux();
    switch (GetWindowEventKind(event))
    {
        case SDL_WINDOWEVENT_MOVED:
            if (screen != nullptr)
                screen->SetCurrentMonitor(GetWindowDisplayIndex(screen->GetWindow()));
            break;
        case SDL_WINDOWEVENT_RESIZED:
            if (screen != nullptr)
                screen->OnWindowResized(GetWindowEventData1(event), GetWindowEventData2(event));
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            SetApplicationFocus(true);
            if (screen != nullptr)
            {
                SetPlayerPauseState(kPlayerRunning, true);
                screen->SetFocus(true);
            }
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            SetApplicationFocus(false);
            if (screen != nullptr)
            {
                screen->SetFocus(false);
                if (!ShouldRunInBackground())
                    SetPlayerPauseState(kPlayerPauseRequested, true);
            }
            break;
        case SDL_WINDOWEVENT_CLOSE:
            EventPumpRequestQuit();
            break;
        default:
            break;
    }
}

uint32_t EventPumpModifierBits(uint16_t mod)
{
    uint32_t bits = 0;
    if (mod & KMOD_SHIFT)
        bits |= kInputModifierShift;
    if (mod & KMOD_CTRL)
        bits |= kInputModifierControl;
    if (mod & KMOD_ALT)
        bits |= kInputModifierAlt;
    if (mod & KMOD_GUI)
        bits |= kInputModifierCommand;
    if (mod & KMOD_CAPS)
        bits |= kInputModifierCapsLock;
    return bits;
}

void EventPumpKeyEvent(const SDL_Event& event, bool down)
{
    const int32_t symbol = GetKeySymbol(event);
    const int32_t keyCode = SDLKeyToKeyCode(symbol);
    int32_t character = SDLKeyToCharacter(symbol);
    s_Pump.modifiers = EventPumpModifierBits(GetKeyModifiers(event));
    InputManager* input = GetInputManagerPtr();

    if (down)
    {
        SDL_Event text;
        if (PeekTextInputEvent(&text))
        {
            const char* typed = GetTextInputText(text);
            if (input != nullptr)
                input->inputString += typed;
            // The first character of at most 4 bytes of the text.
            const size_t length = std::min<size_t>(std::strlen(typed), 4);
            UTF16 units[4] = {};
            const UTF8* source = reinterpret_cast<const UTF8*>(typed);
            UTF16* target = units;
            ConvertUTF8ToUTF16(&source, source + length, &target);
            if (target != units)
                character = units[0];
        }
        else if ((keyCode == 8 || keyCode == 10 || keyCode == 13) && input != nullptr)
        {
            input->inputString += static_cast<char>(keyCode);
        }
    }

    if (keyCode != 0 && input != nullptr && !(input->textFieldInput && input->eatKeyPressOnTextFieldFocus))
        input->SetKeyState(keyCode, down);

    InputEvent record;
    record.type = down ? InputEventType::KeyDown : InputEventType::KeyUp;
    record.keyCode = static_cast<uint16_t>(keyCode);
    uint32_t modifiers = s_Pump.modifiers;
    if (keyCode == 305 || keyCode == 306)
        modifiers |= kInputModifierControl;
    if (keyCode == 303 || keyCode == 304)
        modifiers |= kInputModifierShift;
    else if (keyCode == 301)
        modifiers |= kInputModifierCapsLock;
    if (keyCode == 307 || keyCode == 308)
        modifiers |= kInputModifierAlt;
    if (keyCode == 311 || keyCode == 312)
        modifiers |= kInputModifierCommand;
    if (keyCode == 8 || keyCode == 127 || (keyCode >= 273 && keyCode <= 314))
    {
        modifiers |= kInputModifierFunctionKey;
        character = 0;
    }
    else if (character == 13)
    {
        character = 10;
    }
    record.modifiers = modifiers;
    record.character = static_cast<uint16_t>(character);
    record.mousePosition = s_Pump.mousePosition;
    if (keyCode != 0 || character != 0)
        EventPumpQueue(record);
}

// Left presses (or releases) less than 250 ms after the previous one count as a double click.
int32_t EventPumpClickCount(int32_t button, bool pressed, int64_t timestamp)
{
    if (button != 0)
        return 1;
    int64_t& last = pressed ? s_Pump.lastLeftDownTime : s_Pump.lastLeftUpTime;
    bool& seen = pressed ? s_Pump.leftDownSeen : s_Pump.leftUpSeen;
    const bool isDouble = seen && timestamp - last < kDoubleClickMilliseconds;
    last = timestamp;
    seen = true;
    return isDouble ? 2 : 1;
}

void EventPumpMouseEvent(InputEventType type, Vector2f position, int32_t button, int32_t clickCount)
{
    InputEvent record;
    record.type = type;
    record.mousePosition = position;
    record.delta = Vector2f(position.x - s_Pump.lastEventPosition.x, position.y - s_Pump.lastEventPosition.y);
    s_Pump.lastEventPosition = position;
    record.button = button;
    record.modifiers = s_Pump.modifiers;
    record.clickCount = clickCount;
    EventPumpQueue(record);
}

void EventPumpMouseMotion(const SDL_Event& event)
{
    float x = static_cast<float>(GetMouseX(event));
    float y = static_cast<float>(GetMouseY(event));
    if (ScreenManagerLinux* screen = GetScreenManagerLinux())
        screen->WindowToScreenPosition(x, y, x, y);
    s_Pump.mousePosition = Vector2f(x, static_cast<float>(EventPumpRenderHeight()) - y);
    s_Pump.mouseDelta.x += static_cast<float>(GetMouseRelativeX(event));
    s_Pump.mouseDelta.y -= static_cast<float>(GetMouseRelativeY(event));
    if (static_cast<int32_t>(s_Pump.mouseDelta.x) == 0 && static_cast<int32_t>(s_Pump.mouseDelta.y) == 0)
        return;
    const uint32_t state = GetMouseButtonState(event);
    const bool left = state & SDL_BUTTON_LMASK;
    const bool middle = state & SDL_BUTTON_MMASK;
    const bool right = state & SDL_BUTTON_RMASK;
    const InputEventType type = left || middle || right ? InputEventType::MouseDrag : InputEventType::MouseMove;
    int32_t button = 0;
    if (right && middle)
        button = 3;
    else if (right)
        button = 1;
    else if (middle)
        button = 2;
    EventPumpMouseEvent(type, Vector2f(x, y), button, 0);
}

void EventPumpMouseButton(const SDL_Event& event, bool pressed)
{
    int32_t button = GetMouseButton(event);
    if (button == SDL_BUTTON_LEFT)
        button = 0;
    else if (button == SDL_BUTTON_RIGHT)
        button = 1;
    EventPumpSetKey(323 + button, pressed);
    const int32_t clickCount = EventPumpClickCount(button, pressed, GetEventTimestamp(event));
    const Vector2f position(s_Pump.mousePosition.x, static_cast<float>(EventPumpRenderHeight()) - s_Pump.mousePosition.y);
    EventPumpMouseEvent(pressed ? InputEventType::MouseDown : InputEventType::MouseUp, position, button, clickCount);
}

void EventPumpWheel(const SDL_Event& event)
{
    const float x = GetWheelX(event);
    const float y = GetWheelY(event);
    if (x == 0.0f && y == 0.0f)
        return;
    s_Pump.scroll.x += x * 0.5f;
    s_Pump.scroll.y += y * 0.5f;
    InputEvent record;
    record.type = InputEventType::ScrollWheel;
    record.mousePosition = s_Pump.mousePosition;
    record.delta = s_Pump.scroll;
    record.modifiers = s_Pump.modifiers;
    EventPumpQueue(record);
}
} // namespace

void HandlePlatformEvent(const SDL_Event& event)
{
    const uint32_t type = GetEventType(event);
    if (GetPlayerPauseState() == kPlayerPaused && type != SDL_WINDOWEVENT)
        return;
    switch (type)
    {
        case SDL_QUIT:
            EventPumpRequestQuit();
            break;
        case SDL_WINDOWEVENT:
            EventPumpWindowEvent(event);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            EventPumpKeyEvent(event, type == SDL_KEYDOWN);
            break;
        case SDL_MOUSEMOTION:
            EventPumpMouseMotion(event);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            EventPumpMouseButton(event, type == SDL_MOUSEBUTTONDOWN);
            break;
        case SDL_MOUSEWHEEL:
            EventPumpWheel(event);
            break;
        case SDL_CONTROLLERAXISMOTION:
            HandleControllerAxis(event);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            HandleControllerButton(event, type == SDL_CONTROLLERBUTTONDOWN);
            break;
        case SDL_CONTROLLERDEVICEADDED:
            HandleControllerAdded(event);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            HandleControllerRemoved(event);
            break;
        default:
            break;
    }
}

void PumpPlatformEvents()
{
    SDL_Event event;
    while (PollEvent(&event))
        HandlePlatformEvent(event);

    InputManager* input = GetInputManagerPtr();
    if (input != nullptr)
    {
        input->mouseDelta = s_Pump.mouseDelta;
        input->mouseScrollDelta = s_Pump.scroll;
        input->mousePosition = s_Pump.mousePosition;
    }
    s_Pump.mouseDelta = Vector2f(0.0f, 0.0f);
    s_Pump.scroll = Vector2f(0.0f, 0.0f);
    if (input != nullptr)
        ApplyAnyJoystickButtons();
}

void WaitForPlatformEvent(int32_t timeoutMilliseconds)
{
    SDL_Event event;
    if (WaitEvent(&event, timeoutMilliseconds))
        HandlePlatformEvent(event);
}

void ResetAllInputState()
{
    s_Pump.mouseDelta = Vector2f(0.0f, 0.0f);
    if (InputManager* input = GetInputManagerPtr())
        input->ResetInputState();
}

void ResetMouseAccumulators()
{
    s_Pump.mousePosition = Vector2f(0.0f, 0.0f);
    s_Pump.mouseDelta = Vector2f(0.0f, 0.0f);
    s_Pump.scroll = Vector2f(0.0f, 0.0f);
}

int32_t SDLKeyToKeyCode(int32_t symbol)
{
    if (symbol >= 28 && symbol <= 127)
        return symbol >= 'A' && symbol <= 'Z' ? symbol + ('a' - 'A') : symbol;
    for (const KeyMapping& mapping : kSpecialKeys)
    {
        if (mapping.symbol == symbol)
            return mapping.keyCode;
    }
    return 0;
}

int32_t SDLKeyToCharacter(int32_t symbol)
{
    if (symbol == SDLK_TAB)
        return 9;
    if (symbol >= 28 && symbol <= 127)
        return SDLKeyToKeyCode(symbol);
    for (const KeyMapping& mapping : kKeypadCharacters)
    {
        if (mapping.symbol == symbol)
            return mapping.keyCode;
    }
    return SDLKeyToKeyCode(symbol);
}

core::string GetInputNameForKey(int32_t keyCode)
{
    switch (keyCode)
    {
        case 323:
            return core::string("Left Mouse");
        case 324:
            return core::string("Right Mouse");
        case 325:
            return core::string("Middle Mouse");
        default:
            return core::string(KeyCodeName(keyCode));
    }
}

uint32_t GetCurrentModifierBits()
{
    return s_Pump.modifiers;
}
