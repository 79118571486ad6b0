#pragma once
// The two update lists of legacy Animation components: components that animate physics are
// updated in every fixed step with the fixed-step time, all others once per frame. An update
// survives the changes the updates make: a component removed before its turn is skipped, one
// added during the pass waits for the next step. Main thread, never locked.
#include <cstdint>

class Animation;

/// A list link of one component; the head of a list is a link without an owner.
struct LegacyAnimationLink
{
    LegacyAnimationLink* prev = nullptr;
    LegacyAnimationLink* next = nullptr;
    Animation* owner = nullptr;
};

class LegacyAnimationManager
{
public:
    /// Makes the manager (label "Animation") and installs the two player-loop entries.
    static void Create();
    /// Cuts both lists loose, frees the manager and empties the entries.
    static void Destroy();

    /// Appends `link` to the fixed or the frame list (it must be in none).
    void Add(LegacyAnimationLink& link, bool fixedList);
    /// Takes `link` out of whichever list holds it; nothing when it is in none.
    static void Remove(LegacyAnimationLink& link);
    /// Updates the components of the list of the current step with the time.
    void Update(double time, bool inFixedStep);

    const LegacyAnimationLink& GetFrameList() const { return m_FrameList; }
    const LegacyAnimationLink& GetFixedList() const { return m_FixedList; }

private:
    LegacyAnimationManager();

    LegacyAnimationLink m_FrameList;
    LegacyAnimationLink m_FixedList;
};

/// The manager; null before the Animation class was initialised and after its clean-up.
LegacyAnimationManager* GetLegacyAnimationManager();

/// The clock legacy states and components start and fade by: the time manager's current time,
/// 0 without one.
double GetLegacyAnimationClock();

/// The player-loop entries: while the world plays, the time manager's current time and step
/// choose the list.
void UpdateLegacyAnimationsFixed();
void UpdateLegacyAnimations();
