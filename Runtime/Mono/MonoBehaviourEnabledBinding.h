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

    /// 1 while the curve's behaviour is enabled, else 0.
    float GetFloatValue(const CustomBoundCurve& curve) const override;
    /// Enables the behaviour for a value above 0.001 or below -0.001, else disables it.
    void SetFloatValue(const CustomBoundCurve& curve, float value) const override;
    /// Only "m_Enabled", exactly, and only on a float curve; the attribute stays as it was.
    bool GenerateBinding(const char* path, bool isPPtrCurve, uint32_t& attribute) const override;
    /// bool, always.
    const TypeRecord* BindValue(Object& target, uint32_t attribute, CustomBoundCurve& curve) const override;
};

/// Makes the binding (label "Animation").
MonoBehaviourEnabledBinding* CreateMonoBehaviourEnabledBinding();
/// Frees a binding made by CreateMonoBehaviourEnabledBinding; null is ignored.
void DestroyMonoBehaviourEnabledBinding(MonoBehaviourEnabledBinding* binding);
