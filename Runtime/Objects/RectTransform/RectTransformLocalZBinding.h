#pragma once
// The animation binding that lets curves drive the z of a RectTransform's local position, which
// the anchored layout leaves free. The animation module binds curves of the attribute
// "m_LocalPosition.z" through it under the binding identifier 28. Main thread.
#include <cstdint>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"

class RectTransformLocalZBinding final : public CustomFloatPropertyBinding
{
public:
    /// The identifier the binding is registered under.
    static constexpr int32_t kBindingIdentifier = 28;
    /// The one attribute it binds.
    static constexpr const char* kAttributeName = "m_LocalPosition.z";

    /// The local position's z of a RectTransform target; 0 for any other object.
    float GetFloatValue(const CustomBoundCurve& curve) const override;
    /// Writes the local z of a RectTransform when it differs (a NaN differs) and applies the
    /// object's state with mode 16; other objects are left alone.
    void SetFloatValue(const CustomBoundCurve& curve, float value) const override;
    /// True, with the attribute set to the path's CRC-32, for "m_LocalPosition.z" on a float
    /// curve; false otherwise.
    bool GenerateBinding(const char* path, bool isPPtrCurve, uint32_t& attribute) const override;
    /// The float parameter type for the bound attribute (written into the curve), else null.
    const TypeRecord* BindValue(Object& target, uint32_t attribute, CustomBoundCurve& curve) const override;
    /// "m_LocalPosition.z" for its checksum, else "".
    const char* GetAttributeName(uint32_t attribute) const override;
    /// "m_LocalPosition.z".
    const char* GetBoundAttributeName(const CustomBoundCurve& curve) const override
    {
        (void)curve;
        return kAttributeName;
    }
    /// The CRC-32 of "m_LocalPosition.z".
    static uint32_t GetAttributeHash();
};

/// A new binding under the label "Animation".
RectTransformLocalZBinding* CreateRectTransformLocalZBinding();
/// Frees a binding made by CreateRectTransformLocalZBinding; null is ignored.
void DestroyRectTransformLocalZBinding(RectTransformLocalZBinding* binding);
