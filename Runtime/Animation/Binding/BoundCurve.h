#pragma once
// A curve bound to a target: found once by path, class and attribute, then written many times
// through the stored address and kind without any lookup. Every animation system of the engine
// uses the one kind numbering below and the value accessors of BoundCurve. Binding failures are
// silent: an unbound curve has kind 0 and every writer skips it. Main thread.
#include <cstdint>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"

class Object;
struct TypeRecord;

/// What a bound curve drives. 10 to 12 are the low four bits of a packed material word.
enum BoundCurveKind : uint32_t
{
    kBindUnbound = 0,
    kBindTransformPosition = 1,
    kBindTransformRotation = 2,
    kBindTransformScale = 3,
    kBindTransformEuler = 4,
    kBindFloat = 5,
    kBindBool = 6,
    kBindGameObjectActive = 7,
    kBindMaterialReference = 8,
    /// A sprite reference (legacy binding) or a script field holding an engine object (registry).
    kBindObjectReference = 9,
    kBindMaterialFloat = 10,
    kBindMaterialVectorComponent = 11,
    kBindMaterialScaleOffsetComponent = 12,
    kBindFirstHandler = 20,
    kBindLastHandler = 30,
};

/// A bool field counts as set outside (-kBoolBindingThreshold, kBoolBindingThreshold).
constexpr float kBoolBindingThreshold = 0.001f;

/// Packs a material kind word: kind in bits 0-3, property id in bits 4-27, component in 28-31.
constexpr uint32_t PackMaterialKind(uint32_t kind, int32_t propertyID, uint32_t component)
{
    return kind | ((static_cast<uint32_t>(propertyID) & 0xFFFFFFu) << 4) | (component << 28);
}
constexpr uint32_t MaterialKindOf(uint32_t word)
{
    return word & 0xFu;
}
constexpr int32_t MaterialPropertyOf(uint32_t word)
{
    return static_cast<int32_t>((word >> 4) & 0xFFFFFFu);
}
constexpr int32_t MaterialComponentOf(uint32_t word)
{
    return static_cast<int32_t>(word >> 28);
}

/// The identity of one curve; every text is borrowed from the clip for the call.
struct CurveID
{
    /// Relative path below the animated root, names joined by "/"; "" is the root itself.
    const char* path = "";
    /// Class of the animated object.
    const TypeRecord* type = nullptr;
    /// A dotted path of serialized field names, or one of the special transform and material forms.
    const char* attribute = "";
    /// The script of a script behaviour curve, or null.
    Object* script = nullptr;
    /// Key hash of the legacy binding cache; 0 until computed. Binding never reads it.
    uint32_t hash = 0;
};

struct BoundCurve
{
    /// The bound field (inside the target or its managed instance); for material kinds the slot.
    void* targetAddress = nullptr;
    /// BoundCurveKind, the packed material word, or the handler's index.
    uint32_t kind = kBindUnbound;
    /// The custom handler of kinds 20 to 30; null for every built-in kind.
    const CustomFloatPropertyBinding* handler = nullptr;
    /// The object that receives the value.
    Object* targetObject = nullptr;
    /// The attribute the handler's BindValue left (handler kinds only).
    uint32_t handlerAttribute = 0;

    /// kind 5: the float; 6: 1 or 0; 7: the GameObject's own active flag; else the handler's.
    float GetFloatValue() const;
    /// Writes a sampled value; true when the stored value changed (kinds 5 and 6 only).
    bool SetFloatValue(float value) const;
    /// kind 9: the instance ID of the engine object behind the stored managed reference; else the
    /// handler's.
    int32_t GetPPtrValue() const;
    /// kind 9: stores the object's managed wrapper (null for 0); true when the reference changed.
    bool SetPPtrValue(int32_t instanceID) const;
    /// The handler's view of this curve.
    CustomBoundCurve AsCustomBoundCurve() const;
    /// Tells `target` that animation wrote its fields (ApplyLoadedState mode 16).
    static void NotifyTargetChanged(Object& target);
};

/// The ApplyLoadedState mode of an object whose fields animation wrote directly.
constexpr int32_t kAnimationWroteFieldsMode = 16;

/// A bound curve of the legacy path, with the target's instance ID taken at binding so its user can
/// tell a destroyed target. A fresh one is all zero.
struct LegacyBoundCurve : BoundCurve
{
    int32_t targetInstanceID = 0;

    /// Writes a sampled float; false when a material write failed.
    bool SetFloatValue(float value) const;
    /// Kinds 5 and 6: ApplyLoadedState mode 16 on the target; nothing for other kinds.
    void NotifyWritten() const;
};
