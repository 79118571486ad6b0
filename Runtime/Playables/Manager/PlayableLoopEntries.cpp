/*
 * Connects the player loop to the graph manager through plain functions without arguments. The
 * manager is looked up on each call, so one made current later is used without a second install.
 * Installing and removing walk the same entries, so an entry added to one must be added to the
 * other.
 */
#include "Runtime/Playables/Manager/PlayableLoopEntries.h"

#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Playables/Manager/PlayableGraphManager.h"

namespace
{
void PlayablesPrepareFrameEntry() { GetPlayableGraphManager().PrepareFrameUpdate(); }
void PlayablesAdvanceTimesEntry() { GetPlayableGraphManager().AdvanceTimes(); }
void PlayablesDeferredEvaluationsEntry() { GetPlayableGraphManager().RunDeferredEvaluations(); }
template<int32_t Phase>
void PlayablesPhaseEntry()
{
    GetPlayableGraphManager().EvaluatePhase(Phase);
}

// A loop function takes no argument, so the phase number is fixed per instantiation; position i
// must hold phase i.
constexpr PlayerLoopFunction kPhaseEntries[7] = {&PlayablesPhaseEntry<0>, &PlayablesPhaseEntry<1>,
    &PlayablesPhaseEntry<2>, &PlayablesPhaseEntry<3>, &PlayablesPhaseEntry<4>, &PlayablesPhaseEntry<5>,
    &PlayablesPhaseEntry<6>};
} // namespace

void InstallPlayableLoopEntries()
{
    SetPlayerLoopEntry(kPlayerLoopEntryPlayablesPrepareFrame, &PlayablesPrepareFrameEntry);
    SetPlayerLoopEntry(kPlayerLoopEntryPlayablesAdvanceTimes, &PlayablesAdvanceTimesEntry);
    // The phases' entry numbers are not consecutive (phase 1 is 48, phase 2 is 63), hence the
    // table.
    for (int32_t phase = 0; phase < 7; ++phase)
        SetPlayerLoopEntry(kPlayerLoopEntryPlayablesPhases[phase], kPhaseEntries[phase]);
    SetPlayerLoopEntry(kPlayerLoopEntryPlayablesDeferredEvaluations, &PlayablesDeferredEvaluationsEntry);
}

void RemovePlayableLoopEntries()
{
    SetPlayerLoopEntry(kPlayerLoopEntryPlayablesPrepareFrame, nullptr);
    SetPlayerLoopEntry(kPlayerLoopEntryPlayablesAdvanceTimes, nullptr);
    for (int32_t phase = 0; phase < 7; ++phase)
        SetPlayerLoopEntry(kPlayerLoopEntryPlayablesPhases[phase], nullptr);
    SetPlayerLoopEntry(kPlayerLoopEntryPlayablesDeferredEvaluations, nullptr);
}
