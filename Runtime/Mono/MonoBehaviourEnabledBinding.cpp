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

float MonoBehaviourEnabledBinding::GetValue(const Object& bound) const
{
    const MonoBehaviour* behaviour = AsMonoBehaviour(const_cast<Object*>(&bound));
    return behaviour != nullptr && behaviour->GetEnabled() ? 1.0f : 0.0f;
}

void MonoBehaviourEnabledBinding::SetValue(Object& bound, float value) const
{
    if (MonoBehaviour* behaviour = AsMonoBehaviour(&bound))
        behaviour->SetEnabled(value > kEnabledThreshold || value < -kEnabledThreshold);
}

bool MonoBehaviourEnabledBinding::BindByName(const char* attributeName, int32_t flag, CustomPropertyBindingRecord& record) const
{
    (void)record;
    return flag == 0 && attributeName != nullptr && std::strcmp(attributeName, kEnabledAttributeName) == 0;
}

const TypeRecord* MonoBehaviourEnabledBinding::GetValueType(const CustomPropertyBindingRecord& record) const
{
    (void)record;
    return MessageParameterType(kBoolParameterID);
}

const char* MonoBehaviourEnabledBinding::GetAttributeName(const char* attributeName) const
{
    (void)attributeName;
    return "";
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
