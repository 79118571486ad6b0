// The Animator's parameters, layers and states: everything is forwarded to the controller
// playables of its bound outputs. Several graphs may drive one Animator, so a write reaches every
// controller playable and ORs their statuses (one success and one refusal give 5, which scripts
// count as a failure), while a read takes the first controller playable's answer.
#include <cmath>

#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Binding/AnimatorBindingSet.h"
#include "Runtime/Animation/Controllers/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Controllers/ControllerPlayableParameters.h"

namespace
{
// The statuses when nothing can answer: no output drives the Animator at all, or (for writes) its
// outputs reach no controller playable.
constexpr int32_t kParameterNothingBound = kAnimatorNoBoundPlayables;
// Zero adds no bits to the OR below, so the combined status holds only what the playables
// answered.
constexpr int32_t kParameterNoControllerPlayable = 0;

template<class Write>
int32_t WriteToEveryControllerPlayable(const Animator& animator, Write&& write)
{
    // Outputs and controller playables are tested apart: an Animator can be driven by outputs with
    // no controller behind them, and a write then answers 0 instead of the nothing-bound status.
    if (animator.GetBoundOutputs().empty())
        return kParameterNothingBound;
    uint32_t status = kParameterNoControllerPlayable;
    for (AnimatorControllerPlayable* playable : animator.GetControllerPlayables())
    {
        ControllerPlayableParameters parameters = playable->Parameters();
        status |= write(parameters);
    }
    return static_cast<int32_t>(status);
}

// The first controller playable, when there are bound outputs at all.
AnimatorControllerPlayable* FirstBoundControllerPlayable(const Animator& animator)
{
    // Both empty lists give null, so a status read reports nothing bound in either case, where a
    // write tells the two apart.
    if (animator.GetBoundOutputs().empty() || animator.GetControllerPlayables().empty())
        return nullptr;
    return animator.GetControllerPlayables()[0];
}
} // namespace

int32_t Animator::SetFloat(int32_t id, float value)
{
    // Ids arrive signed and are used as unsigned 32-bit values. The cast keeps the bits, so a
    // negative id is as valid as a positive one: -1 becomes 4294967295. The other parameter calls
    // convert in the same way.
    return WriteToEveryControllerPlayable(*this, [&](ControllerPlayableParameters& parameters) { return parameters.SetFloat(uint32_t(id), value); });
}

// Moves the parameter part of the way towards value and writes the result through SetFloat. The
// optional set receives the number that was sent, whatever status the write then returns.
int32_t Animator::SetFloatDamp(int32_t id, float value, float dampTime, float deltaTime, float* set)
{
    // Cleared before the early return, so the caller reads 0 when nothing is bound.
    if (set != nullptr)
        *set = 0.0f;
    if (m_BoundOutputs.empty())
        return kParameterNothingBound;
    float target = value;
    // With a dampTime of zero or less the value is written undamped. The test also keeps the
    // divisor below above zero, since step cannot be negative.
    if (dampTime > 0.0f)
    {
        // Each playable's value in turn; the last one read is the one damped from.
        float current = 0.0f;
        for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
            playable->Parameters().GetFloat(uint32_t(id), current);
        // The sign of deltaTime is dropped, so time running backwards still moves the value
        // towards its target.
        const float step = std::fabs(deltaTime);
        // From 2 towards 10 with a step of 0.1 and a dampTime of 0.3 the fraction is 0.1 / 0.4 =
        // 0.25, which gives 4. A step of 0 stays at current, and the fraction stays below 1 for
        // ordinary steps, so the value approaches the target without overshooting.
        target = current + (value - current) * step / (step + dampTime);
    }
    if (set != nullptr)
        *set = target;
    // A single target goes to every playable, so playables that held different values are all sent
    // the same one.
    return SetFloat(id, target);
}

int32_t Animator::GetFloat(int32_t id, float& value) const
{
    // Set before the lookup, so the caller has a defined value even when no playable answers. The
    // bool and integer reads do the same.
    value = 0.0f;
    AnimatorControllerPlayable* playable = FirstBoundControllerPlayable(*this);
    return playable != nullptr ? static_cast<int32_t>(playable->Parameters().GetFloat(uint32_t(id), value)) : kParameterNothingBound;
}

int32_t Animator::SetBool(int32_t id, bool value)
{
    return WriteToEveryControllerPlayable(*this, [&](ControllerPlayableParameters& parameters) { return parameters.SetBool(uint32_t(id), value); });
}

int32_t Animator::GetBool(int32_t id, bool& value) const
{
    value = false;
    AnimatorControllerPlayable* playable = FirstBoundControllerPlayable(*this);
    return playable != nullptr ? static_cast<int32_t>(playable->Parameters().GetBool(uint32_t(id), value)) : kParameterNothingBound;
}

int32_t Animator::SetInteger(int32_t id, int32_t value)
{
    return WriteToEveryControllerPlayable(*this, [&](ControllerPlayableParameters& parameters) { return parameters.SetInteger(uint32_t(id), value); });
}

int32_t Animator::GetInteger(int32_t id, int32_t& value) const
{
    value = 0;
    AnimatorControllerPlayable* playable = FirstBoundControllerPlayable(*this);
    return playable != nullptr ? static_cast<int32_t>(playable->Parameters().GetInteger(uint32_t(id), value)) : kParameterNothingBound;
}

int32_t Animator::SetTrigger(int32_t id)
{
    return WriteToEveryControllerPlayable(*this, [&](ControllerPlayableParameters& parameters) { return parameters.SetTrigger(uint32_t(id)); });
}

int32_t Animator::ResetTrigger(int32_t id)
{
    return WriteToEveryControllerPlayable(*this, [&](ControllerPlayableParameters& parameters) { return parameters.ResetTrigger(uint32_t(id)); });
}

int32_t Animator::IsParameterControlledByCurve(int32_t id, bool& controlled) const
{
    // Stays false unless the status is exactly the controlled-by-curve one. The raw status is
    // returned as well, so a caller can tell a plain no from a failed query.
    controlled = false;
    AnimatorControllerPlayable* playable = FirstBoundControllerPlayable(*this);
    if (playable == nullptr)
        return kParameterNothingBound;
    const uint32_t status = playable->Parameters().IsParameterControlledByCurve(uint32_t(id));
    controlled = status == kAnimatorParameterControlledByCurve;
    return static_cast<int32_t>(status);
}

void Animator::GetParameters(dynamic_array<AnimatorControllerParameter>& parameters) const
{
    // Emptied first, so that without a controller playable the caller gets an empty list and not
    // its old contents.
    parameters.clear();
    if (AnimatorControllerPlayable* playable = FirstBoundControllerPlayable(*this))
    {
        dynamic_array<AnimatorControllerParameter> own = playable->Parameters().GetParameters();
        // The swap hands over the new list without copying its elements; the emptied one goes away
        // with own.
        parameters.swap(own);
    }
}

int32_t Animator::GetLayerCount() const
{
    AnimatorControllerPlayable* playable = FirstBoundControllerPlayable(*this);
    return playable != nullptr ? playable->GetLayerCount() : 0;
}

core::string Animator::GetLayerName(int32_t layer) const
{
    AnimatorControllerPlayable* playable = FirstBoundControllerPlayable(*this);
    const char* name = playable != nullptr ? playable->GetLayerName(layer) : nullptr;
    // The name is copied into a string of the caller's own. A null name, from a missing playable
    // or from the playable itself, becomes the empty string, since a string must not be built from
    // null.
    return name != nullptr ? core::string(name) : core::string();
}

int32_t Animator::GetLayerIndex(const core::string& name) const
{
    AnimatorControllerPlayable* playable = FirstBoundControllerPlayable(*this);
    // Without a playable the answer is -1, because 0 would name the first layer.
    return playable != nullptr ? playable->GetLayerIndex(name.c_str()) : -1;
}

float Animator::GetLayerWeight(int32_t layer) const
{
    AnimatorControllerPlayable* playable = FirstBoundControllerPlayable(*this);
    // A missing playable gives -1, which a caller can tell from a layer whose weight is 0.
    return playable != nullptr ? playable->GetLayerWeight(layer) : -1.0f;
}

void Animator::SetLayerWeight(int32_t layer, float weight)
{
    // Unlike the parameter writes this reports no status: with no outputs the call does nothing.
    // The weight is passed on as given, without clamping.
    if (m_BoundOutputs.empty())
        return;
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        playable->SetLayerWeight(layer, weight);
}

bool Animator::GetAnimatorStateInfo(int32_t layer, int32_t kind, AnimatorStateInfoRecord& info) const
{
    AnimatorControllerPlayable* playable = FirstBoundControllerPlayable(*this);
    return playable != nullptr && playable->GetAnimatorStateInfo(layer, kind, info);
}

AnimatorStateInfoRecord Animator::GetAnimatorStateInfo(int32_t layer, int32_t kind) const
{
    // The overload's success flag is dropped here. The record starts from its initial values, so
    // that is what the caller gets when no playable fills it.
    AnimatorStateInfoRecord info{};
    GetAnimatorStateInfo(layer, kind, info);
    return info;
}

bool Animator::IsInTransition(int32_t layer) const
{
    AnimatorControllerPlayable* playable = FirstBoundControllerPlayable(*this);
    return playable != nullptr && playable->IsInTransition(layer);
}

bool Animator::HasState(int32_t layer, int32_t stateHash) const
{
    AnimatorControllerPlayable* playable = FirstBoundControllerPlayable(*this);
    return playable != nullptr && playable->HasState(layer, uint32_t(stateHash));
}

AnimatorTransitionInfoRecord Animator::GetAnimatorTransitionInfo(int32_t layer) const
{
    // Returned in its initial state when there is no controller playable.
    AnimatorTransitionInfoRecord info{};
    if (AnimatorControllerPlayable* playable = FirstBoundControllerPlayable(*this))
        playable->GetAnimatorTransitionInfo(layer, info);
    return info;
}

int32_t Animator::GetAnimatorClipCount(int32_t layer, bool current) const
{
    AnimatorControllerPlayable* playable = FirstBoundControllerPlayable(*this);
    return playable != nullptr ? playable->GetAnimatorClipInfoCount(layer, current) : 0;
}

bool Animator::GetAnimatorClipInfo(int32_t layer, bool current, dynamic_array<AnimatorClipInfo>& clips) const
{
    AnimatorControllerPlayable* playable = FirstBoundControllerPlayable(*this);
    // Without a playable the result is false and clips is left as it was passed, not emptied as
    // GetParameters does with its list.
    return playable != nullptr && playable->GetAnimatorClipInfo(layer, current, clips);
}

void Animator::GotoState(int32_t layer, int32_t stateHash, float time, float duration, bool fixedTime)
{
    // Stricter than the parameter writes: a controller asset and the internal controller playable
    // must exist too, otherwise the command is dropped without a status.
    if (GetRuntimeAnimatorController() == nullptr || m_InternalControllerPlayable == nullptr || m_ControllerPlayables.empty())
        return;
    // The list may change under a playable's command (a behaviour woken by it): walk a copy.
    dynamic_array<AnimatorControllerPlayable*> playables(m_ControllerPlayables, kMemTempAlloc);
    for (AnimatorControllerPlayable* playable : playables)
        playable->GotoState(layer, uint32_t(stateHash), fixedTime, time, duration, 0.0f);
}

core::string Animator::ResolveHash(int32_t hash) const
{
    // Hashes are resolved by the internal controller playable, not by the first entry of the list
    // that the other reads use.
    if (GetRuntimeAnimatorController() == nullptr || m_InternalControllerPlayable == nullptr)
        return core::string();
    const char* name = m_InternalControllerPlayable->ResolveHash(uint32_t(hash));
    return name != nullptr ? core::string(name) : core::string();
}
