/*
 * Supplies the recorders and the fixture behind the player loop tests. SetUp saves the slots, the
 * loop state and two global managers before emptying them, and TearDown destroys what the test
 * installed before putting them back. In between, tests fill slots with recorders, which append to
 * one static list, and install managers through InstallManager.
 */
#include "Runtime/Player/Loop/Tests/PlayerLoopTestSupport.h"

#include <array>
#include <utility>

#include "Runtime/Objects/BaseLevels/GameManager.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/InputManager/InputManager.h"
#include "Runtime/Player/Time/TimeManager.h"

namespace
{
// A loop function takes no argument, so the entry number has to be part of the type: each entry
// gets its own instantiation.
template <int32_t Entry>
void RecordEntry()
{
    RecordedPlayerLoopEntries().push_back(Entry);
}

template <int32_t... Entries>
constexpr auto MakeRecorders(std::integer_sequence<int32_t, Entries...>)
{
    return std::array<PlayerLoopFunction, sizeof...(Entries)>{&RecordEntry<Entries>...};
}

constexpr auto kRecorders = MakeRecorders(std::make_integer_sequence<int32_t, kPlayerLoopEntryCount>{});
} // namespace

std::vector<int32_t>& RecordedPlayerLoopEntries()
{
    static std::vector<int32_t> s_Entries;
    return s_Entries;
}

PlayerLoopFunction PlayerLoopRecorderFor(int32_t entry)
{
    // Element i of the table is RecordEntry<i>. The index is not checked and must be below
    // kPlayerLoopEntryCount.
    return kRecorders[entry];
}

void PlayerLoopTest::SetUp()
{
    m_SavedSlots = GetPlayerLoopSlots();
    ClearPlayerLoopSlots(GetPlayerLoopSlots());
    m_SavedState = GetPlayerLoopState();
    GetPlayerLoopState() = PlayerLoopState{};
    RecordedPlayerLoopEntries().clear();
    EnsureAllClassesRegistered();
    FillGlobalManagerTableTypes();
    // No manager of the process takes part unless the test installs one.
    for (int32_t slot : {kGlobalManagerTimeManager, kGlobalManagerInputManager})
    {
        m_SavedManagers.emplace_back(slot, GetGlobalManagerByIndex(slot));
        SetGlobalManagerByIndex(slot, nullptr);
    }
}

void PlayerLoopTest::TearDown()
{
    for (GameManager* manager : m_Managers)
        DestroyObjectInstance(manager);
    m_Managers.clear();
    m_TimeManager = nullptr;
    for (const auto& [slot, manager] : m_SavedManagers)
        SetGlobalManagerByIndex(slot, manager);
    m_SavedManagers.clear();
    GetPlayerLoopSlots() = m_SavedSlots;
    GetPlayerLoopState() = m_SavedState;
}

void PlayerLoopTest::FillEveryEntryWithItsRecorder()
{
    for (int32_t entry = 0; entry < kPlayerLoopEntryCount; ++entry)
        if (entry != kPlayerLoopHookCanvasOverlay && entry != kPlayerLoopHookGUIPass)
            SetPlayerLoopEntry(entry, PlayerLoopRecorderFor(entry));
}

TimeManager& PlayerLoopTest::InstallTimeManagerWithDueFixedSteps(int32_t dueSteps)
{
    // Created once per test; later calls only set the clocks again, so a test may ask for several
    // counts in turn.
    if (m_TimeManager == nullptr)
        m_TimeManager = static_cast<TimeManager*>(InstallManager(kGlobalManagerTimeManager, TimeManager::GetClassTypeRecord()));
    TimeManager& time = *m_TimeManager;
    time.RestartClocks(true);
    // After a restart one step is pending at fixed time 0; then a step is due for every whole
    // fixed timestep (0.02) the frame clock is ahead. Half a step more keeps rounding out of it.
    if (dueSteps == 0)
    {
        // Takes the pending steps until none is due.
        while (time.StepFixedTime())
        {
        }
    }
    else
    {
        // For 3 steps the clock is set to 0.05: the steps at 0, 0.02 and 0.04 are due and the one
        // at 0.06 is not.
        time.SetFrameTime(0.02 * (dueSteps - 1) + 0.01);
    }
    return time;
}

InputManager& PlayerLoopTest::InstallInputManager()
{
    return *static_cast<InputManager*>(InstallManager(kGlobalManagerInputManager, InputManager::GetClassTypeRecord()));
}

GameManager* PlayerLoopTest::InstallManager(int32_t slot, const TypeRecord* type)
{
    GameManager* manager = static_cast<GameManager*>(CreateObjectOfType(type));
    manager->Reset();
    manager->ApplyLoadedState(0);
    EXPECT_TRUE(SetGlobalManagerByIndex(slot, manager));
    // Listed even if the slot could not be set, so TearDown still destroys it.
    m_Managers.push_back(manager);
    return manager;
}
