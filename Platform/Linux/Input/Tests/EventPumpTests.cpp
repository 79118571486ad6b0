/*
 * Checks how window-system events become input manager state, queued input events, pause changes
 * and quit requests. The key table tests call plain functions and need no fixture. The others
 * either push events into SDL's queue and pump, or hand one straight to HandlePlatformEvent when
 * the end-of-pump step does not matter. DrainQueue empties the input event queue, so each check
 * sees just the events since the last drain.
 */
#include "Platform/Linux/Input/Tests/EventPumpTestFixture.h"

#include "Runtime/Memory/Containers/String.h"

TEST(EventPumpKeyTableTest, SymbolsBecomeEngineKeyCodesAndCharacters)
{
    struct Row
    {
        SDL_Keycode symbol;
        int32_t keyCode;
        int32_t character;
    };
    // The two results differ on the keypad: keypad 0 is key 256 but types '0', and keypad Enter
    // types 10 while Return gives 13. Keys that type nothing, such as F1, return their key code as
    // the character too.
    const Row rows[] = {
        {'a', 'a', 'a'},
        {'A', 'a', 'a'},          // upper-case symbols map to the lower-case code
        {'1', '1', '1'},
        {SDLK_TAB, 9, 9},
        {SDLK_RETURN, 13, 13},
        {SDLK_F1, 282, 282},
        {SDLK_F15, 296, 296},
        {SDLK_UP, 273, 273},
        {SDLK_KP_0, 256, '0'},
        {SDLK_KP_DIVIDE, 267, '/'},
        {SDLK_KP_ENTER, 271, 10},
        {SDLK_KP_EQUALS, 272, '='},
        {SDLK_LSHIFT, 304, 304},
        {SDLK_RCTRL, 305, 305},
        {SDLK_MODE, 313, 313},
        {SDLK_CAPSLOCK, 301, 301},
        {SDLK_AUDIOPLAY, 0, 0},   // no engine key
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "symbol " << row.symbol);
        EXPECT_EQ(SDLKeyToKeyCode(row.symbol), row.keyCode);
        EXPECT_EQ(SDLKeyToCharacter(row.symbol), row.character);
    }
}

TEST(EventPumpKeyTableTest, MouseButtonsHaveTheirOwnInputNames)
{
    EXPECT_STREQ(GetInputNameForKey(323).c_str(), "Left Mouse");
    EXPECT_STREQ(GetInputNameForKey(324).c_str(), "Right Mouse");
    EXPECT_STREQ(GetInputNameForKey(325).c_str(), "Middle Mouse");
    // A code outside the three mouse buttons falls through to the ordinary key name.
    EXPECT_STREQ(GetInputNameForKey(27).c_str(), "escape");
}

TEST_F(EventPumpTest, PushedKeyWithTextBecomesKeyStateTypedTextAndKeyEvents)
{
    // The key symbol stays 'a' even with shift held; only the text event carries the capital.
    SDL_Event down = KeyEvent(true, 'a', KMOD_LSHIFT);
    SDL_Event text = TextEvent("A");
    SDL_Event up = KeyEvent(false, 'a');
    // SDL_PushEvent returns 1 when the event was queued, 0 when it was filtered out and a negative
    // value on failure.
    ASSERT_EQ(SDL_PushEvent(&down), 1);
    ASSERT_EQ(SDL_PushEvent(&text), 1);
    // Key press and text must be in the queue together, so that this one pump can join the text to
    // its key event.
    PumpPlatformEvents();
    EXPECT_TRUE(m_Input->GetKeyDown('a'));
    EXPECT_TRUE(m_Input->GetKey('a'));
    EXPECT_STREQ(m_Input->inputString.c_str(), "A");

    // The release waits for a second pump, so the held state could be checked in between.
    ASSERT_EQ(SDL_PushEvent(&up), 1);
    PumpPlatformEvents();
    EXPECT_TRUE(m_Input->GetKeyUp('a'));

    const std::vector<InputEvent> events = DrainQueue();
    // Three window-system events give two input events: the text becomes the character of the key
    // press and has no event of its own.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, InputEventType::KeyDown);
    EXPECT_EQ(events[0].keyCode, 'a');
    EXPECT_EQ(events[0].character, 'A') << "the typed text gives the character";
    EXPECT_EQ(events[0].modifiers, uint32_t(kInputModifierShift));
    EXPECT_EQ(events[1].type, InputEventType::KeyUp);
    // No text comes with a release, so the character is the lower-case one from the key table.
    EXPECT_EQ(events[1].character, 'a');
    EXPECT_EQ(events[1].modifiers, 0u);
}

TEST_F(EventPumpTest, ReturnWithoutTextTypesACarriageReturnAndQueuesALineFeed)
{
    // No text event follows, so the pump has to supply the character itself: 13 in the typed text,
    // but 10 in the queued event.
    SDL_Event down = KeyEvent(true, SDLK_RETURN);
    ASSERT_EQ(SDL_PushEvent(&down), 1);
    PumpPlatformEvents();
    EXPECT_STREQ(m_Input->inputString.c_str(), "\r");
    const std::vector<InputEvent> events = DrainQueue();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].keyCode, 13);
    EXPECT_EQ(events[0].character, 10);
}

TEST_F(EventPumpTest, FunctionAndModifierKeysCarryTheirBitsAndNoCharacter)
{
    struct Row
    {
        SDL_Keycode symbol;
        uint32_t modifiers;
    };
    // The events are built without modifier flags, so the shift, control and caps lock bits must
    // come from the key itself. Control directly after shift expects no shift bit, which shows
    // that bits do not pile up from one key to the next.
    const Row rows[] = {
        {SDLK_UP, kInputModifierFunctionKey},
        {SDLK_BACKSPACE, kInputModifierFunctionKey},
        {SDLK_F5, kInputModifierFunctionKey},
        {SDLK_LSHIFT, kInputModifierShift | kInputModifierFunctionKey},
        {SDLK_RCTRL, kInputModifierControl | kInputModifierFunctionKey},
        {SDLK_CAPSLOCK, kInputModifierCapsLock | kInputModifierFunctionKey},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "symbol " << row.symbol);
        HandlePlatformEvent(KeyEvent(true, row.symbol));
        const std::vector<InputEvent> events = DrainQueue();
        // An assertion rather than an expectation, because the lines below index the first event.
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].modifiers, row.modifiers);
        EXPECT_EQ(events[0].character, 0);
    }
}

TEST_F(EventPumpTest, KeysAreNotRecordedWhileATextFieldEatsThem)
{
    // Both flags are set for the first key press. Clearing only the second one is enough for the
    // key to be recorded, although a text field still has the input.
    m_Input->textFieldInput = true;
    m_Input->eatKeyPressOnTextFieldFocus = true;
    HandlePlatformEvent(KeyEvent(true, 'x'));
    EXPECT_FALSE(m_Input->GetKey('x'));
    EXPECT_EQ(DrainQueue().size(), 1u) << "the GUI still gets the event";
    m_Input->eatKeyPressOnTextFieldFocus = false;
    HandlePlatformEvent(KeyEvent(true, 'x'));
    EXPECT_TRUE(m_Input->GetKey('x'));
}

TEST_F(EventPumpTest, LeftClicksWithin250MillisecondsCountTwice)
{
    struct Row
    {
        uint8_t button;
        uint32_t secondTime;
        int32_t secondCount;
    };
    // The limit is exclusive: 249 ms after the first press counts as a double click, 250 ms does
    // not. The right button stays at one click even after 10 ms.
    const Row rows[] = {
        {SDL_BUTTON_LEFT, 249, 2},
        {SDL_BUTTON_LEFT, 250, 1},
        {SDL_BUTTON_RIGHT, 10, 1},
    };
    uint32_t base = 100000;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "button " << int(row.button) << " after " << row.secondTime << " ms");
        HandlePlatformEvent(ButtonEvent(true, row.button, base));
        HandlePlatformEvent(ButtonEvent(true, row.button, base + row.secondTime));
        const std::vector<InputEvent> events = DrainQueue();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].clickCount, 1);
        EXPECT_EQ(events[1].clickCount, row.secondCount);
        EXPECT_EQ(events[1].type, InputEventType::MouseDown);
        // Input events number left 0 and right 1, unlike SDL's 1 and 3.
        EXPECT_EQ(events[1].button, row.button == SDL_BUTTON_LEFT ? 0 : 1);
        // Keeps the rows apart: the second row starts at 110000, 9751 ms after the last press of
        // the first, so its first click cannot count as a second one.
        base += 10000;
    }
}

TEST_F(EventPumpTest, MouseButtonsAreKeys323AndUp)
{
    // SDL's numbers are 3 for right and 2 for middle, so the expected 324 and 325 show that the
    // order is swapped on the way.
    HandlePlatformEvent(ButtonEvent(true, SDL_BUTTON_RIGHT, 1));
    HandlePlatformEvent(ButtonEvent(true, SDL_BUTTON_MIDDLE, 2));
    EXPECT_TRUE(m_Input->GetKey(324));
    EXPECT_TRUE(m_Input->GetKey(325));
    HandlePlatformEvent(ButtonEvent(false, SDL_BUTTON_RIGHT, 3));
    EXPECT_TRUE(m_Input->GetKeyUp(324));
}

TEST_F(EventPumpTest, MotionBelowOnePixelMovesThePointerButQueuesNothing)
{
    SDL_Event motion = {};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 100;
    motion.motion.y = 30;
    motion.motion.xrel = 0;
    motion.motion.yrel = 0;
    HandlePlatformEvent(motion);
    EXPECT_TRUE(DrainQueue().empty());
    // Handling the event only stores the position; the input manager receives it at the end of a
    // pump, even one with an empty queue.
    PumpPlatformEvents();
    EXPECT_FLOAT_EQ(m_Input->mousePosition.x, 100.0f);
    EXPECT_FLOAT_EQ(m_Input->mousePosition.y, 480.0f - 30.0f) << "origin bottom-left";

    motion.motion.x = 103;
    motion.motion.y = 35;
    motion.motion.xrel = 3;
    motion.motion.yrel = 5;
    // The held left button makes this motion a drag.
    motion.motion.state = SDL_BUTTON_LMASK;
    HandlePlatformEvent(motion);
    const std::vector<InputEvent> events = DrainQueue();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, InputEventType::MouseDrag);
    // The same point is reported in two systems: 35 from the top in the event, 480 - 35 = 445 from
    // the bottom in the input manager.
    EXPECT_FLOAT_EQ(events[0].mousePosition.y, 35.0f) << "events keep the top-left origin";
    PumpPlatformEvents();
    EXPECT_FLOAT_EQ(m_Input->mouseDelta.x, 3.0f);
    EXPECT_FLOAT_EQ(m_Input->mouseDelta.y, -5.0f) << "y counts upwards";
}

TEST_F(EventPumpTest, WheelStepsCountHalfAndAccumulateOverOnePump)
{
    SDL_Event wheel = {};
    wheel.type = SDL_MOUSEWHEEL;
    // The whole and the precise step are both set to one, so the event describes the same movement
    // in either field.
    wheel.wheel.y = 1;
    wheel.wheel.preciseY = 1.0f;
    ASSERT_EQ(SDL_PushEvent(&wheel), 1);
    ASSERT_EQ(SDL_PushEvent(&wheel), 1);
    PumpPlatformEvents();
    const std::vector<InputEvent> events = DrainQueue();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_FLOAT_EQ(events[0].delta.y, 0.5f);
    // The event holds the running sum of the pump, not its own step: 0.5 after the first, 1.0
    // after the second.
    EXPECT_FLOAT_EQ(events[1].delta.y, 1.0f);
    EXPECT_FLOAT_EQ(m_Input->mouseScrollDelta.y, 1.0f);
    PumpPlatformEvents();
    EXPECT_FLOAT_EQ(m_Input->mouseScrollDelta.y, 0.0f) << "the next pump starts from zero";
}

TEST_F(EventPumpTest, WhilePausedOnlyWindowEventsAreHandled)
{
    // Sets the paused state directly; TearDown returns the player to running for the next test.
    SetPlayerPauseState(kPlayerPaused, false);
    HandlePlatformEvent(KeyEvent(true, 'k'));
    EXPECT_FALSE(m_Input->GetKey('k'));
    EXPECT_TRUE(DrainQueue().empty());
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    HandlePlatformEvent(quit);
    EXPECT_FALSE(m_Input->quitRequested) << "quit is not a window event";
    // Closing the window raises the same request as a quit event, but as a window event it gets
    // through while paused.
    HandlePlatformEvent(WindowEvent(SDL_WINDOWEVENT_CLOSE));
    EXPECT_TRUE(m_Input->quitRequested);
    EXPECT_TRUE(m_Input->quitRequestedSecondary);
}

TEST_F(EventPumpTest, LosingFocusRequestsAPauseUnlessRunningInBackgroundAndRegainingResumes)
{
    HandlePlatformEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    // Losing focus only requests the pause. Regaining it before the pause has taken effect must
    // withdraw the request.
    EXPECT_EQ(GetPlayerPauseState(), kPlayerPauseRequested);
    EXPECT_FALSE(m_Screen.HasFocus());
    HandlePlatformEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    EXPECT_EQ(GetPlayerPauseState(), kPlayerRunning);
    EXPECT_TRUE(m_Screen.HasFocus());

    // The player is running again at this point, so an unchanged state after the second loss is
    // due to this setting.
    m_Settings->m_RunInBackground = true;
    HandlePlatformEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    EXPECT_EQ(GetPlayerPauseState(), kPlayerRunning);
}

TEST_F(EventPumpTest, AQuitEventRequestsQuit)
{
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    // The counterpart of the paused case: while running, a quit event from the queue is honoured.
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    PumpPlatformEvents();
    EXPECT_TRUE(m_Input->quitRequested);
}

// The paused player's wait: it sleeps until an event comes (which it handles) or the timeout
// passes, using next to no processor time either way. The window system may bring events of its
// own meanwhile, so the waits repeat until the time is up or the pushed event has been handled.
TEST_F(EventPumpTest, WaitingForAnEventSleepsUntilOneComesAndHandlesIt)
{
    // Joins whole seconds and nanoseconds into one number: 2 s and 500000000 ns give 2.5.
    const auto seconds = [](clockid_t clock) {
        timespec time;
        clock_gettime(clock, &time);
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
    };
    // Clears events left in the queue, which would otherwise end the first waits at once.
    PumpPlatformEvents();
    const double wallBefore = seconds(CLOCK_MONOTONIC);
    // This thread's processor time: a spinning wait spins here, while the window system's own
    // threads in the process may run whenever they like.
    const double processorBefore = seconds(CLOCK_THREAD_CPUTIME_ID);
    // On a quiet system this is about four waits of 100 ms. The last may run past 0.4 s, so the
    // time really waited is measured afterwards; at 0.4 s the processor limit would be 0.1 s.
    while (seconds(CLOCK_MONOTONIC) - wallBefore < 0.4)
        WaitForPlatformEvent(100);
    const double waited = seconds(CLOCK_MONOTONIC) - wallBefore;
    // A spinning wait costs about the whole time; a quarter leaves room for the events other tests'
    // windows bring on the shared X server while the machine is busy.
    EXPECT_LT(seconds(CLOCK_THREAD_CPUTIME_ID) - processorBefore, 0.25 * waited) << "waited " << waited << " s";

    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    const double pendingBefore = seconds(CLOCK_MONOTONIC);
    // A wait handles one event, and another may stand before the quit, hence the loop. The 5 s
    // limit ends it if the quit never arrives.
    while (!m_Input->quitRequested && seconds(CLOCK_MONOTONIC) - pendingBefore < 5.0)
        WaitForPlatformEvent(5000);
    EXPECT_TRUE(m_Input->quitRequested);
    // One second is far below the 5000 ms timeout, so a wait that slept through the pending event
    // would fail here.
    EXPECT_LT(seconds(CLOCK_MONOTONIC) - pendingBefore, 1.0) << "a pending event ends the wait";
}
