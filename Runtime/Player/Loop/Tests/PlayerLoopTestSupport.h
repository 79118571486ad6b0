#pragma once
// Test helpers for the player loop: a record that every entry writes its number into, a fixture
// that keeps the process's slots, loop state and time manager as they were, and a time manager
// set up so that a chosen number of fixed steps is due.
#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Player/Loop/PlayerLoopState.h"

class GameManager;
class InputManager;
class TimeManager;

/// The entries called since the last Clear, in call order.
std::vector<int32_t>& RecordedPlayerLoopEntries();
/// A function that appends `entry` to the record, one per entry.
PlayerLoopFunction PlayerLoopRecorderFor(int32_t entry);

/// Empties the slots and the loop state for the test and puts the process's back afterwards; a
/// time manager made by the test is destroyed and slot 7 restored.
class PlayerLoopTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// Writes the recorder of every entry into it (the display entries stay empty).
    void FillEveryEntryWithItsRecorder();
    /// A fresh time manager in slot 7 with the clocks restarted; `dueSteps` (0 or more) fixed steps
    /// are due for the next frame.
    TimeManager& InstallTimeManagerWithDueFixedSteps(int32_t dueSteps);
    /// A fresh input manager in slot 1, with its defaults.
    InputManager& InstallInputManager();

private:
    GameManager* InstallManager(int32_t slot, const struct TypeRecord* type);

    PlayerLoopSlots m_SavedSlots{};
    PlayerLoopState m_SavedState{};
    std::vector<std::pair<int32_t, GameManager*>> m_SavedManagers;
    std::vector<GameManager*> m_Managers;
    TimeManager* m_TimeManager = nullptr;
};
