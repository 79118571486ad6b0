#include "Runtime/Player/Loop/Tests/PlayerLoopTestSupport.h"

#include <array>
#include <utility>

#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/Time/TimeManager.h"

namespace
{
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
    m_SavedTimeManager = GetGlobalManagerByIndex(kGlobalManagerTimeManager);
    SetGlobalManagerByIndex(kGlobalManagerTimeManager, nullptr);
}

void PlayerLoopTest::TearDown()
{
    SetGlobalManagerByIndex(kGlobalManagerTimeManager, static_cast<GameManager*>(m_SavedTimeManager));
    if (m_TimeManager != nullptr)
        DestroyObjectInstance(m_TimeManager);
    m_TimeManager = nullptr;
    GetPlayerLoopSlots() = m_SavedSlots;
    GetPlayerLoopState() = m_SavedState;
}

void PlayerLoopTest::FillEveryEntryWithItsRecorder()
{
    for (int32_t entry = 0; entry < kPlayerLoopEntryCount; ++entry)
        SetPlayerLoopEntry(entry, PlayerLoopRecorderFor(entry));
}

TimeManager& PlayerLoopTest::InstallTimeManagerWithDueFixedSteps(int32_t dueSteps)
{
    if (m_TimeManager == nullptr)
    {
        m_TimeManager = static_cast<TimeManager*>(CreateObjectOfType(TimeManager::GetClassTypeRecord()));
        m_TimeManager->Reset();
        m_TimeManager->ApplyLoadedState(0);
        EXPECT_TRUE(SetGlobalManagerByIndex(kGlobalManagerTimeManager, m_TimeManager));
    }
    TimeManager& time = *m_TimeManager;
    time.RestartClocks(true);
    // After a restart one step is pending at fixed time 0; then a step is due for every whole
    // fixed timestep (0.02) the frame clock is ahead. Half a step more keeps rounding out of it.
    if (dueSteps == 0)
    {
        while (time.StepFixedTime())
        {
        }
    }
    else
    {
        time.SetFrameTime(0.02 * (dueSteps - 1) + 0.01);
    }
    return time;
}
