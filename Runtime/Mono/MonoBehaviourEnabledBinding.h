#pragma once
// The animated property of every script behaviour: its enabled state ("m_Enabled"), which clips
// drive as a float. Registered once with the animation module when the MonoBehaviour class is
// initialised and freed when it is cleaned up. Main thread.
#include "Runtime/Core/Services/ModuleInterfaceBases.h"

class MonoBehaviourEnabledBinding final : public CustomFloatPropertyBinding
{
public:
    /// The number the animation module knows the binding by.
    static constexpr int32_t kBindingIdentifier = 24;

    /// 1 while the behaviour is enabled, else 0.
    float GetValue(const Object& bound) const override;
    /// Enables the behaviour for a value above 0.001 or below -0.001, else disables it.
    void SetValue(Object& bound, float value) const override;
    /// Only "m_Enabled", exactly, and only when `flag` is 0.
    bool BindByName(const char* attributeName, int32_t flag, CustomPropertyBindingRecord& record) const override;
    /// bool.
    const TypeRecord* GetValueType(const CustomPropertyBindingRecord& record) const override;
    /// Empty: the binding names no attribute.
    const char* GetAttributeName(const char* attributeName) const override;
    const char* GetBoundAttributeName() const override { return ""; }
};

/// Makes the binding (label "Animation").
MonoBehaviourEnabledBinding* CreateMonoBehaviourEnabledBinding();
/// Frees a binding made by CreateMonoBehaviourEnabledBinding; null is ignored.
void DestroyMonoBehaviourEnabledBinding(MonoBehaviourEnabledBinding* binding);
