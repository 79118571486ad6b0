#pragma once
// The animation binding that lets curves drive the z of a RectTransform's local position, which
// the anchored layout leaves free. The animation module binds curves of the attribute
// "m_LocalPosition.z" through it under the binding identifier 28. Main thread.
#include <cstdint>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"

/// What a bound curve records of its attribute.
using LocalZBindingRecord = CustomPropertyBindingRecord;

class RectTransformLocalZBinding final : public CustomFloatPropertyBinding
{
public:
    /// The identifier the binding is registered under.
    static constexpr int32_t kBindingIdentifier = 28;
    /// The one attribute it binds.
    static constexpr const char* kAttributeName = "m_LocalPosition.z";

    /// The local position's z of a RectTransform; 0 for any other object.
    float GetValue(const Object& bound) const override;
    /// Writes the local z of a RectTransform when it differs (a NaN differs) and applies the
    /// object's state with mode 16; other objects are left alone.
    void SetValue(Object& bound, float value) const override;
    /// True, with the record's attribute set to the name's CRC-32, for "m_LocalPosition.z" with
    /// flag 0; false otherwise.
    bool BindByName(const char* attributeName, int32_t flag, LocalZBindingRecord& record) const override;
    /// The float parameter type for a record of the bound attribute, else null.
    const TypeRecord* GetValueType(const LocalZBindingRecord& record) const override;
    /// "m_LocalPosition.z" when `attributeName` equals it, else "".
    const char* GetAttributeName(const char* attributeName) const override;
    /// "m_LocalPosition.z".
    const char* GetBoundAttributeName() const override { return kAttributeName; }
    /// The CRC-32 of "m_LocalPosition.z".
    static uint32_t GetAttributeHash();
};

/// A new binding under the label "Animation".
RectTransformLocalZBinding* CreateRectTransformLocalZBinding();
/// Frees a binding made by CreateRectTransformLocalZBinding; null is ignored.
void DestroyRectTransformLocalZBinding(RectTransformLocalZBinding* binding);
