/*
 * Lets an animation clip switch a script behaviour on and off through a float curve.
 * GenerateBinding accepts the path, BindValue reports the value type, and the getter and setter
 * then convert between the behaviour's enabled state and 1 or 0. The create and destroy functions
 * pair placement new with an explicit destructor call under the same memory label.
 */
#include "Runtime/Mono/MonoBehaviourEnabledBinding.h"

#include <cstring>
#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/Messages/MessageParameterTypes.h"

namespace
{
constexpr const char* kEnabledAttributeName = "m_Enabled";
constexpr float kEnabledThreshold = 0.001f;
} // namespace

float MonoBehaviourEnabledBinding::GetFloatValue(const CustomBoundCurve& curve) const
{
    const MonoBehaviour* behaviour = curve.target != nullptr ? AsMonoBehaviour(curve.target) : nullptr;
    return behaviour != nullptr && behaviour->GetEnabled() ? 1.0f : 0.0f;
}

void MonoBehaviourEnabledBinding::SetFloatValue(const CustomBoundCurve& curve, float value) const
{
    // A curve whose target is null or no MonoBehaviour is ignored. Interpolated values enable
    // unless they lie within 0.001 of zero: 0.5 and -0.5 enable, 0.0005 disables.
    if (MonoBehaviour* behaviour = curve.target != nullptr ? AsMonoBehaviour(curve.target) : nullptr)
        behaviour->SetEnabled(value > kEnabledThreshold || value < -kEnabledThreshold);
}

bool MonoBehaviourEnabledBinding::GenerateBinding(const char* path, bool isPPtrCurve, uint32_t& attribute) const
{
    (void)attribute;
    return !isPPtrCurve && path != nullptr && std::strcmp(path, kEnabledAttributeName) == 0;
}

const TypeRecord* MonoBehaviourEnabledBinding::BindValue(Object& target, uint32_t attribute, CustomBoundCurve& curve) const
{
    (void)target;
    (void)attribute;
    (void)curve;
    return MessageParameterType(kBoolParameterID);
}

MonoBehaviourEnabledBinding* CreateMonoBehaviourEnabledBinding()
{
    void* block = AllocateMemory(sizeof(MonoBehaviourEnabledBinding), alignof(MonoBehaviourEnabledBinding), kMemAnimation);
    return new (block) MonoBehaviourEnabledBinding();
}

void DestroyMonoBehaviourEnabledBinding(MonoBehaviourEnabledBinding* binding)
{
    if (binding == nullptr)
        return;
    binding->~MonoBehaviourEnabledBinding();
    FreeMemory(binding, kMemAnimation);
}
