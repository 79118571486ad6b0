#pragma once
// The float properties a native component class lets animation curves drive by path. Each entry
// holds the CRC-32 of the property path, a getter, a setter and the value's type (a float, or a
// bool carried as 0 and 1); the animation system binds a curve to the entry whose hash equals the
// hash of the curve's attribute path, and from then on reads and writes through the entry's index,
// which the bound curve carries as its attribute.
//
// One table per registering class, filled during class initialisation and read afterwards; main
// thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"

class Object;
struct TypeRecord;

/// A table of float properties, registrable with the animation module as one custom binding. A
/// bound curve's attribute is the entry index BindValue answered.
class AnimatableFloatProperties : public CustomFloatPropertyBinding
{
public:
    /// The most entries a table holds.
    static constexpr size_t kMaxProperties = 16;
    /// Reads the property of `target`.
    using Getter = float (*)(Object& target);
    /// Writes the property of `target`.
    using Setter = void (*)(Object& target, float value);

    AnimatableFloatProperties() = default;

    /// The bound entry's getter on the curve's target; 0 for a curve this table did not bind.
    float GetFloatValue(const CustomBoundCurve& curve) const override;
    /// The bound entry's setter on the curve's target; nothing for a curve this table did not bind.
    void SetFloatValue(const CustomBoundCurve& curve, float value) const override;
    /// ::GenerateBinding on this table.
    bool GenerateBinding(const char* path, bool isPPtrCurve, uint32_t& attribute) const override;
    /// The value type of the entry whose hash is `attribute`, its index written into the curve's
    /// attribute; null (curve untouched) for a hash no entry has.
    const TypeRecord* BindValue(Object& target, uint32_t attribute, CustomBoundCurve& curve) const override;

    /// The number of entries.
    uint32_t GetCount() const { return m_Count; }
    /// The path hash of entry `index` (index < GetCount()).
    uint32_t GetHash(size_t index) const { return m_Hashes[index]; }
    /// The value type of entry `index` (index < GetCount()).
    const TypeRecord* GetValueType(size_t index) const { return m_ValueTypes[index]; }
    /// The entry of `hash`, or -1.
    int32_t FindEntry(uint32_t hash) const;

private:
    friend bool RegisterAnimatableFloatProperty(AnimatableFloatProperties& table, const char* path,
        const TypeRecord* valueType, Getter getter, Setter setter);

    uint32_t m_Hashes[kMaxProperties] = {};
    Getter m_Getters[kMaxProperties] = {};
    Setter m_Setters[kMaxProperties] = {};
    const TypeRecord* m_ValueTypes[kMaxProperties] = {};
    uint32_t m_Count = 0;
};

/// A new empty table under the label "Animation" (alignment 16).
AnimatableFloatProperties* CreateAnimatableFloatProperties();
/// Frees a table made by CreateAnimatableFloatProperties; null is ignored.
void DestroyAnimatableFloatProperties(AnimatableFloatProperties* table);

/// The CRC-32 of the path's bytes (up to its terminating NUL).
uint32_t AnimatablePropertyPathHash(const char* path);

/// Appends an entry for `path`. A table already holding 16 entries refuses it with an error and
/// answers false.
bool RegisterAnimatableFloatProperty(AnimatableFloatProperties& table, const char* path, const TypeRecord* valueType,
    AnimatableFloatProperties::Getter getter, AnimatableFloatProperties::Setter setter);
/// Binds a curve: false for a reference curve, an empty table or a path no entry has; otherwise
/// `attribute` becomes the path's hash and the answer is true.
bool GenerateBinding(const AnimatableFloatProperties& table, const char* attributePath, bool isReference,
    uint32_t& attribute);
/// The value type of the entry whose hash is `attribute`, with its index in `index`; null (index
/// untouched) for a reference curve or an attribute no entry has.
const TypeRecord* BindValue(const AnimatableFloatProperties& table, uint32_t attribute, bool isReference, int32_t& index);
