#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Player/Input/InputEvent.h"

TEST(InputEvent, ConstructionGivesAnIgnoreRecordOfTheDisplayOrACommandRecord)
{
    const InputEvent forDisplay(3);
    EXPECT_EQ(forDisplay.type, InputEventType::Ignore);
    EXPECT_EQ(forDisplay.displayIndex, 3);
    EXPECT_EQ(forDisplay.mousePosition.x, 0.0f);
    EXPECT_EQ(forDisplay.button, 0);
    EXPECT_EQ(forDisplay.modifiers, 0u);
    EXPECT_EQ(forDisplay.character, 0);
    EXPECT_EQ(forDisplay.commandName, nullptr);
    EXPECT_FALSE(forDisplay.keyRepeat);

    const InputEvent execute("Copy", true);
    EXPECT_EQ(execute.type, InputEventType::ExecuteCommand);
    EXPECT_EQ(execute.displayIndex, 0);
    EXPECT_STREQ(execute.commandName, "Copy");
    const InputEvent validate("Paste", false);
    EXPECT_EQ(validate.type, InputEventType::ValidateCommand);
    EXPECT_STREQ(validate.commandName, "Paste");
}

TEST(InputEvent, EveryCopyOwnsItsCommandName)
{
    InputEvent original("SelectAll", true);
    original.keyCode = 97;
    original.mousePosition = Vector2f(4.0f, 5.0f);

    InputEvent copy(original);
    EXPECT_STREQ(copy.commandName, "SelectAll");
    EXPECT_NE(copy.commandName, original.commandName);
    EXPECT_EQ(copy.keyCode, 97);
    EXPECT_EQ(copy.mousePosition.y, 5.0f);

    InputEvent assigned("Old", false);
    assigned = original;
    EXPECT_STREQ(assigned.commandName, "SelectAll");
    EXPECT_NE(assigned.commandName, original.commandName);
    EXPECT_EQ(assigned.type, InputEventType::ExecuteCommand);

    InputEvent& self = assigned;
    assigned = self;
    EXPECT_STREQ(assigned.commandName, "SelectAll");

    // Assigning a record without a name frees the old one and leaves none.
    assigned = InputEvent(1);
    EXPECT_EQ(assigned.commandName, nullptr);
    EXPECT_EQ(assigned.displayIndex, 1);

    InputEvent moved(std::move(copy));
    EXPECT_STREQ(moved.commandName, "SelectAll");
    EXPECT_EQ(copy.commandName, nullptr);

    original.SetCommandName("Cut");
    EXPECT_STREQ(original.commandName, "Cut");
    EXPECT_STREQ(moved.commandName, "SelectAll");
    original.SetCommandName(nullptr);
    EXPECT_EQ(original.commandName, nullptr);
}

TEST(InputEvent, NormalizeKeyEventFixesCharactersAndTheFunctionKeyBit)
{
    struct Row
    {
        uint16_t keyCode;
        uint16_t character;
        uint32_t modifiers;
        uint16_t expectedCharacter;
        uint32_t expectedModifiers;
    };
    const Row rows[] = {
        {97, 'a', 0, 'a', 0},                                                      // a plain letter is kept
        {97, 'a', kInputModifierControl, 0, kInputModifierControl},                // control clears the character
        {256, '0', kInputModifierFunctionKey, '0', 0},                             // keypad keys are no function keys
        {272, '=', kInputModifierFunctionKey, '=', 0},                             // the last keypad key
        {273, 30, 0, 0, kInputModifierFunctionKey},                                // up arrow
        {276, 28, 0, 0, kInputModifierFunctionKey},                                // left arrow loses its character
        {277, 'i', 0, 'i', 0},                                                     // insert keeps its character
        {278, 1, 0, 0, kInputModifierFunctionKey},                                 // home
        {296, 5, 0, 0, kInputModifierFunctionKey},                                 // f15
        {297, 'x', 0, 'x', 0},                                                     // past the function keys
        {8, 8, 0, 0, kInputModifierFunctionKey},                                   // backspace
        {127, 127, kInputModifierShift, 0, kInputModifierShift | kInputModifierFunctionKey}, // delete
        {13, '\r', 0, '\n', 0},                                                    // return gives a line feed
        {271, '\r', 0, '\n', 0},                                                   // keypad enter too
        {273, '\r', 0, 0, kInputModifierFunctionKey},                              // but not on a function key
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(::testing::Message() << "key code " << row.keyCode << " character " << row.character);
        InputEvent event(0);
        event.type = InputEventType::KeyDown;
        event.keyCode = row.keyCode;
        event.character = row.character;
        event.modifiers = row.modifiers;
        event.NormalizeKeyEvent();
        EXPECT_EQ(event.character, row.expectedCharacter);
        EXPECT_EQ(event.modifiers, row.expectedModifiers);
    }
}

TEST(InputEvent, DumpPrintsOneTextShapedByTheKindOfEvent)
{
    InputEvent mouse(1);
    mouse.type = InputEventType::MouseDown;
    mouse.mousePosition = Vector2f(10.5f, 20.0f);
    mouse.delta = Vector2f(-1.0f, 2.0f);
    mouse.button = 1;
    mouse.clickCount = 2;
    mouse.modifiers = kInputModifierShift | kInputModifierAlt;

    InputEvent unnamedMouse(0);
    unnamedMouse.type = static_cast<InputEventType>(20);

    InputEvent key(0);
    key.type = InputEventType::KeyDown;
    key.character = 'q';
    key.keyCode = 113;
    key.keyRepeat = true;
    key.modifiers = kInputModifierCapsLock | kInputModifierFunctionKey | kInputModifierNumeric;

    InputEvent unprintable(0);
    unprintable.type = InputEventType::ScrollWheel;
    unprintable.character = 7;

    InputEvent repaint(2);
    repaint.type = InputEventType::Repaint;
    repaint.modifiers = kInputModifierControl | kInputModifierCommand;

    InputEvent unknown(0);
    unknown.type = static_cast<InputEventType>(18);

    struct Row
    {
        const InputEvent* event;
        const char* expected;
    };
    const Row rows[] = {
        {&mouse, "Event: kMouseDown for display 1\n"
                 "  Pos (10.500000, 20.000000) \t   Delta: (-1.000000, 2.000000)\n"
                 "  Button: 1  Click count: 2  Mod: shift alt \n"},
        {&unnamedMouse, "Event: <unknown> for display 0\n"
                        "  Pos (0.000000, 0.000000) \t   Delta: (0.000000, 0.000000)\n"
                        "  Button: 0  Click count: 0  Mod: none \n"},
        {&key, "Event: kKeyDown for display 0\n"
               "  character: 'q'\n"
               "  keycode: '113'\n"
               "  keyRepeat: true\n"
               "  Mod: num capslock fkey \n"},
        {&unprintable, "Event: kScrollWheel for display 0\n"
                       "  character: code 7\n"
                       "  keycode: '0'\n"
                       "  keyRepeat: false\n"
                       "  Mod: none \n"},
        {&repaint, "Event: kRepaint for display 2\n  Mod: ctrl cmd \n"},
        {&unknown, "Event: <unknown> for display 0\n  Mod: none \n"},
    };
    for (const Row& row : rows)
    {
        ConsoleCapture console;
        row.event->Dump();
        EXPECT_EQ(console.Text(), row.expected);
    }
}

TEST(InputEvent, TypeNamesCoverTheNamedCodesOnly)
{
    EXPECT_STREQ(GetInputEventTypeName(InputEventType::MouseDown), "kMouseDown");
    EXPECT_STREQ(GetInputEventTypeName(InputEventType::Ignore), "kIgnore");
    EXPECT_STREQ(GetInputEventTypeName(InputEventType::MouseLeaveWindow), "kMouseLeaveWindow");
    EXPECT_STREQ(GetInputEventTypeName(static_cast<InputEventType>(21)), "<unknown>");
    EXPECT_STREQ(GetInputEventTypeName(static_cast<InputEventType>(-1)), "<unknown>");
}
