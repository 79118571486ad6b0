#pragma once
// The float properties a native component class lets animation curves drive by path. Each entry
// holds the CRC-32 of the property path, a getter, a setter and the value's type (a float, or a
// bool carried as 0 and 1); the animation system binds a curve to the entry whose hash equals the
// hash of the curve's attribute path, and from then on reads and writes through the entry's index.
//
// One table per registering class, filled during class initialisation and read afterwards; main
// thread.
#include <cstddef>
#include <cstdint>

class Object;
struct TypeRecord;

/// What a bound curve records of the property it drives.
struct AnimatablePropertyBinding
{
    /// The object the curve drives.
    Object* target = nullptr;
    /// The CRC-32 of the curve's attribute path, once bound.
    uint32_t attribute = 0;
    /// The entry index BindValue answered; -1 until then.
    int32_t index = -1;
    /// A curve of object references, which no float property takes.
    bool isReference = false;
};

class AnimatableFloatProperties
{
public:
    /// The most entries a table holds.
    static constexpr size_t kMaxProperties = 16;
    /// Reads the property of `target`.
    using Getter = float (*)(Object& target);
    /// Writes the property of `target`.
    using Setter = void (*)(Object& target, float value);

    AnimatableFloatProperties() = default;
    virtual ~AnimatableFloatProperties() = default;

    // The animation system's operations, in its slot order.

    /// The bound entry's getter on the binding's target; 0 for an unbound binding.
    virtual float GetValue(const AnimatablePropertyBinding& binding) const;
    /// The bound entry's setter on the binding's target; nothing for an unbound binding.
    virtual void SetValue(const AnimatablePropertyBinding& binding, float value) const;
    /// A step a float property has no use for.
    virtual void Unused() const {}
    /// A question a float property answers with 0.
    virtual int32_t UnusedZero() const { return 0; }
    /// ::GenerateBinding on this table.
    virtual bool GenerateBinding(const char* attributePath, bool isReference, AnimatablePropertyBinding& binding) const;
    /// ::BindValue on this table.
    virtual const TypeRecord* BindValue(const AnimatablePropertyBinding& binding, int32_t& index) const;
    /// No attribute names are kept: "".
    virtual const char* GetAttributeName(uint32_t attribute) const;
    /// No attribute names are kept: "".
    virtual const char* GetBoundAttributeName() const;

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
/// the binding's attribute becomes the path's hash and the answer is true.
bool GenerateBinding(const AnimatableFloatProperties& table, const char* attributePath, bool isReference,
    AnimatablePropertyBinding& binding);
/// The value type of the entry whose hash is the binding's attribute, with its index in `index`;
/// null (index untouched) for a reference binding or an attribute no entry has.
const TypeRecord* BindValue(const AnimatableFloatProperties& table, const AnimatablePropertyBinding& binding, int32_t& index);
