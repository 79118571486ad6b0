/*
 * Copies state values between an Animation component and flat records, matching record i to state
 * i by position alone. GetStateCount is the call that builds the state list; FetchStates and
 * ApplyStates work on the list as it stands, so the count has to be asked for first. Publish and
 * Withdraw keep one instance in s_Published and hand it to the module interface.
 */
#include "Runtime/Animation/Legacy/AnimationStateSync.h"

#include <cmath>
#include <new>

#include "Runtime/Animation/Components/Animation.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
AnimationStateSync* s_Published = nullptr;

Animation* AsAnimation(Component& component)
{
    return component.IsDerivedFrom(*Animation::GetClassTypeRecord()) ? static_cast<Animation*>(&component) : nullptr;
}

// Brings a caller's count into 0..list size: with 3 states, 5 becomes 3 and -1 becomes 0.
int32_t ClampedCount(const Animation& animation, int32_t count)
{
    const int32_t size = static_cast<int32_t>(animation.GetStates().size());
    return count < 0 ? 0 : (count > size ? size : count);
}
} // namespace

int32_t AnimationStateSync::GetStateCount(Component& component)
{
    Animation* animation = AsAnimation(component);
    if (animation == nullptr)
        return 0;
    animation->EnsureStates();
    return static_cast<int32_t>(animation->GetStates().size());
}

void AnimationStateSync::FetchStates(Component& component, AnimationStateSyncRecord* records, int32_t count)
{
    Animation* animation = AsAnimation(component);
    if (animation == nullptr || records == nullptr)
        return;
    // Records past n are left as the caller passed them.
    const int32_t n = ClampedCount(*animation, count);
    for (int32_t i = 0; i < n; ++i)
    {
        const AnimationState& state = *animation->GetStates()[size_t(i)];
        records[i].enabled = state.IsEnabled();
        records[i].weight = state.GetWeight();
        records[i].time = static_cast<float>(state.GetTime());
    }
}

void AnimationStateSync::ApplyStates(Component& component, const AnimationStateSyncRecord* records, int32_t count)
{
    Animation* animation = AsAnimation(component);
    if (animation == nullptr || records == nullptr)
        return;
    const int32_t n = ClampedCount(*animation, count);
    for (int32_t i = 0; i < n; ++i)
    {
        AnimationState& state = *animation->GetStates()[size_t(i)];
        state.SetEnabled(records[i].enabled);
        // A weight or time that is not finite leaves the state's present value, while the enabled
        // flag is applied regardless.
        if (std::isfinite(records[i].weight))
            state.SetWeight(records[i].weight);
        if (std::isfinite(records[i].time))
            state.SetTime(records[i].time);
    }
}

void AnimationStateSync::Publish()
{
    if (s_Published != nullptr)
        return;
    void* block = AllocateMemory(sizeof(AnimationStateSync), alignof(AnimationStateSync), kMemPhysics);
    s_Published = new (block) AnimationStateSync();
    // Registered last, once the object is fully constructed.
    SetAnimationSyncInterface(s_Published);
}

void AnimationStateSync::Withdraw()
{
    if (s_Published == nullptr)
        return;
    // The pointer is taken back before the object dies, so the interface never refers to freed
    // memory. Placement new made the object, hence the explicit destructor and the matching label.
    SetAnimationSyncInterface(nullptr);
    s_Published->~AnimationStateSync();
    FreeMemory(s_Published, kMemPhysics);
    s_Published = nullptr;
}
