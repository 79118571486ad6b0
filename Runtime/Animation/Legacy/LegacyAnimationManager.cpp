/*
 * Runs the components listed for the current step, once per player-loop call. Both loop entries
 * lead through one helper, which asks the time manager for the time and the kind of step, and from
 * there into the manager's update, where each component's own animation update is called. The
 * lists are intrusive: the links belong to the components and the manager holds just the two
 * heads, so creation has to come before linking and destruction has to detach whatever is still
 * linked.
 */
#include "Runtime/Animation/Legacy/LegacyAnimationManager.h"

#include <new>

#include "Runtime/Animation/Components/Animation.h"
#include "Runtime/Animation/Scripting/AnimationModule.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/GameObject/CircularListLinks.h"
#include "Runtime/Player/Loop/PlayerLoop.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Player/Time/TimeManager.h"

namespace
{
LegacyAnimationManager* s_LegacyAnimationManager = nullptr;

// Both entries share this body because the time manager, not the entry that called, decides which
// list runs.
void UpdateCurrentStep()
{
    LegacyAnimationManager* manager = GetLegacyAnimationManager();
    const TimeManager* time = GetTimeManager();
    if (manager == nullptr || time == nullptr || !IsWorldPlayingThisFrame())
        return;
    manager->Update(time->GetCurTime(), time->IsInFixedTimeStep());
}
} // namespace

// A fresh link holds null pointers, which is not an empty circular list, so both heads are set up
// before anything can be appended or spliced.
LegacyAnimationManager::LegacyAnimationManager()
{
    CircularListLinks::MakeEmpty(m_FrameList);
    CircularListLinks::MakeEmpty(m_FixedList);
}

// A second call returns early, keeping the existing manager and its linked components.
void LegacyAnimationManager::Create()
{
    if (s_LegacyAnimationManager != nullptr)
        return;
    void* block = AllocateMemory(sizeof(LegacyAnimationManager), 16, kMemAnimation, kAllocateOptionNone, __FILE__, __LINE__);
    s_LegacyAnimationManager = new (block) LegacyAnimationManager();
    SetPlayerLoopEntry(kPlayerLoopEntryLegacyAnimationsFixed, &UpdateLegacyAnimationsFixed);
    SetPlayerLoopEntry(kPlayerLoopEntryLegacyAnimations, &UpdateLegacyAnimations);
}

void LegacyAnimationManager::Destroy()
{
    if (s_LegacyAnimationManager == nullptr)
        return;
    // The entries are emptied first, so the loop has no way into the manager while it is being
    // taken down.
    SetPlayerLoopEntry(kPlayerLoopEntryLegacyAnimationsFixed, nullptr);
    SetPlayerLoopEntry(kPlayerLoopEntryLegacyAnimations, nullptr);
    // Components still listed must not unlink themselves into freed heads later.
    CircularListLinks::CutLoose(s_LegacyAnimationManager->m_FrameList);
    CircularListLinks::CutLoose(s_LegacyAnimationManager->m_FixedList);
    s_LegacyAnimationManager->~LegacyAnimationManager();
    FreeMemory(s_LegacyAnimationManager, kMemAnimation);
    s_LegacyAnimationManager = nullptr;
}

void LegacyAnimationManager::Add(LegacyAnimationLink& link, bool fixedList)
{
    // Unlinking first lets a component change lists, or be added twice, without corrupting the
    // ring it was in.
    Remove(link);
    CircularListLinks::Append(fixedList ? m_FixedList : m_FrameList, link);
}

void LegacyAnimationManager::Remove(LegacyAnimationLink& link)
{
    CircularListLinks::Unlink(link);
}

void LegacyAnimationManager::Update(double time, bool inFixedStep)
{
    LegacyAnimationLink& list = inFixedStep ? m_FixedList : m_FrameList;
    // The pass works from a local head: each component goes back to the real list before its
    // update, so what the updates remove, move or add is seen at once.
    LegacyAnimationLink pending;
    CircularListLinks::MakeEmpty(pending);
    CircularListLinks::Splice(pending, list);
    while (!CircularListLinks::IsEmpty(pending))
    {
        // The head's next link is read afresh each round and the link is not touched after the
        // update call, so an update may unlink its own component or any other.
        LegacyAnimationLink& link = *pending.next;
        CircularListLinks::Unlink(link);
        CircularListLinks::Append(list, link);
        link.owner->UpdateAnimation(time);
    }
}

LegacyAnimationManager* GetLegacyAnimationManager()
{
    return s_LegacyAnimationManager;
}

void UpdateLegacyAnimationsFixed()
{
    UpdateCurrentStep();
}

void UpdateLegacyAnimations()
{
    UpdateCurrentStep();
}

double GetLegacyAnimationClock()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetCurTime() : 0.0;
}
