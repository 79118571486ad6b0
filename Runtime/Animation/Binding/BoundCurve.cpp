/*
 * Reads and writes the value behind an already bound curve, choosing the route by its kind.
 * Built-in kinds go straight to the stored address or object, and other kinds go to the handler
 * when there is one. A float that lies in the pose copy of a Transform with a hierarchy is
 * detoured through the pose helpers, so the block and the copy stay equal. The legacy variant adds
 * material words, for which the address field carries a material slot number and is never
 * dereferenced.
 */
#include "Runtime/Animation/Binding/BoundCurve.h"

#include <cstring>

#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

namespace
{
// The threshold itself counts as unset: 0.001 gives false, 0.002 and -0.5 give true. A NaN fails
// both comparisons and so reads as false.
bool IsBoolSet(float value)
{
    return value > kBoolBindingThreshold || value < -kBoolBindingThreshold;
}

// A Transform's serialized pose fields are only copies while it sits in a hierarchy block: a float
// bound into one (a single position, rotation or scale component) is read from and written to the
// block's slot instead. Answers the component, or null for any other address.
enum class PoseField
{
    None,
    Position,
    Rotation,
    Scale
};

// `component` is set only when a field matches; on None it keeps the caller's value.
PoseField FindPoseField(const Transform& transform, const void* address, int32_t& component)
{
    const uint8_t* at = static_cast<const uint8_t*>(address);
    const auto inside = [&](const void* base, size_t count) {
        const uint8_t* first = static_cast<const uint8_t*>(base);
        // The range is half open. For the three floats of a position, byte offset 8 gives
        // component 2, while offset 12 is already outside.
        if (at < first || at >= first + count * sizeof(float))
            return false;
        component = static_cast<int32_t>((at - first) / sizeof(float));
        return true;
    };
    // Without a hierarchy the serialized fields are the pose itself, so None sends the caller to
    // the plain read or write of the address.
    if (transform.GetHierarchy() == nullptr)
        return PoseField::None;
    if (inside(&transform.GetLocalPositionCopy(), 3))
        return PoseField::Position;
    if (inside(&transform.GetLocalRotationCopy(), 4))
        return PoseField::Rotation;
    if (inside(&transform.GetLocalScaleCopy(), 3))
        return PoseField::Scale;
    return PoseField::None;
}

// Gives the target as a Transform only when its pose lives in a hierarchy block. Derived classes
// pass too. Null tells the accessors to use the address directly.
Transform* AsBlockTransform(Object* target)
{
    if (target == nullptr || !target->IsDerivedFrom(*Transform::GetClassTypeRecord()))
        return nullptr;
    Transform* transform = static_cast<Transform*>(target);
    return transform->GetHierarchy() != nullptr ? transform : nullptr;
}

// Returns false with `value` untouched when the address is no pose component, and the caller then
// reads the memory itself.
bool ReadPoseComponent(const Transform& transform, const void* address, float& value)
{
    int32_t component = 0;
    switch (FindPoseField(transform, address, component))
    {
    case PoseField::Position:
    {
        const Vector3f position = transform.GetLocalPosition();
        // Indexes x, y and z as consecutive floats, in the same order FindPoseField counted them
        // in the copy.
        value = (&position.x)[component];
        return true;
    }
    case PoseField::Rotation:
    {
        const Quaternionf rotation = transform.GetLocalRotation();
        value = (&rotation.x)[component];
        return true;
    }
    case PoseField::Scale:
    {
        const Vector3f scale = transform.GetLocalScale();
        value = (&scale.x)[component];
        return true;
    }
    default:
        return false;
    }
}

// Reads the whole vector, replaces one component and writes the vector back, since the Transform
// takes only whole values here. `changed` is set only when the result is true, and it is judged
// against the block's value, not the copy's.
bool WritePoseComponent(Transform& transform, void* address, float value, bool& changed)
{
    int32_t component = 0;
    switch (FindPoseField(transform, address, component))
    {
    case PoseField::Position:
    {
        Vector3f position = transform.GetLocalPosition();
        changed = !((&position.x)[component] == value);
        (&position.x)[component] = value;
        transform.WriteLocalPosition(position, 0);
        break;
    }
    case PoseField::Rotation:
    {
        Quaternionf rotation = transform.GetLocalRotation();
        // Written as a negated equality so that a NaN counts as a change. The other three
        // components go back as they were read; nothing is normalized here.
        changed = !((&rotation.x)[component] == value);
        (&rotation.x)[component] = value;
        transform.WriteLocalRotation(rotation, 0);
        break;
    }
    case PoseField::Scale:
    {
        Vector3f scale = transform.GetLocalScale();
        changed = !((&scale.x)[component] == value);
        (&scale.x)[component] = value;
        transform.WriteLocalScale(scale, 0);
        break;
    }
    default:
        // Leaves before the store below the switch, so an address outside the pose is written
        // once, by the caller.
        return false;
    }
    // The copy follows, so a later read of the serialized fields agrees.
    *static_cast<float*>(address) = value;
    return true;
}
} // namespace

// The address is not passed on: a handler finds its field from the target and the attribute.
// `kind` doubles as the handler's index here.
CustomBoundCurve BoundCurve::AsCustomBoundCurve() const
{
    CustomBoundCurve custom;
    custom.target = targetObject;
    custom.attribute = handlerAttribute;
    custom.customType = static_cast<int32_t>(kind);
    custom.binding = handler;
    return custom;
}

float BoundCurve::GetFloatValue() const
{
    switch (kind)
    {
    case kBindFloat:
        // Kind 5 also covers single pose components, which are bound by their address in the copy.
        // Other floats of the same object, such as a RectTransform's anchor, fall through to the
        // plain read.
        if (const Transform* transform = AsBlockTransform(targetObject))
        {
            float value = 0.0f;
            if (ReadPoseComponent(*transform, targetAddress, value))
                return value;
        }
        return *static_cast<const float*>(targetAddress);
    case kBindBool:
        return *static_cast<const bool*>(targetAddress) ? 1.0f : 0.0f;
    case kBindGameObjectActive:
        return static_cast<const GameObject*>(targetObject)->IsSelfActive() ? 1.0f : 0.0f;
    default:
        // Transform, material and reference kinds without a handler end here too and read as 0.
        return handler != nullptr ? handler->GetFloatValue(AsCustomBoundCurve()) : 0.0f;
    }
}

bool BoundCurve::SetFloatValue(float value) const
{
    if (kind == kBindFloat)
    {
        if (Transform* transform = AsBlockTransform(targetObject))
        {
            bool changed = false;
            if (WritePoseComponent(*transform, targetAddress, value, changed))
                return changed;
        }
        float* field = static_cast<float*>(targetAddress);
        // A NaN on either side compares unequal, so it always counts as a change.
        const bool changed = !(*field == value);
        *field = value;
        return changed;
    }
    if (kind == kBindBool)
    {
        // One byte whatever the field's declared type: "UInt8" flags are bound as bools too.
        uint8_t* field = static_cast<uint8_t*>(targetAddress);
        const uint8_t set = IsBoolSet(value) ? 1 : 0;
        // Compares truth values, not bytes: a stored 2 with a sampled 1.0 is no change, though the
        // byte becomes 1.
        const bool changed = (*field != 0) != (set != 0);
        *field = set;
        return changed;
    }
    if (kind == kBindGameObjectActive)
    {
        static_cast<GameObject*>(targetObject)->SetActive(IsBoolSet(value));
        // The active state is applied at once through the object, so there is no field write left
        // to report to the caller.
        return false;
    }
    if (handler != nullptr)
        handler->SetFloatValue(AsCustomBoundCurve(), value);
    return false;
}

int32_t BoundCurve::GetPPtrValue() const
{
    // Kind 9 with a null handler means the address is a managed reference slot; with a handler,
    // the handler answers.
    if (kind == kBindObjectReference && handler == nullptr)
        return GetInstanceIDOfWrapper(*static_cast<ScriptingObjectPtr*>(targetAddress));
    return handler != nullptr ? handler->GetPPtrValue(AsCustomBoundCurve()) : 0;
}

bool BoundCurve::SetPPtrValue(int32_t instanceID) const
{
    if (kind == kBindObjectReference && handler == nullptr)
    {
        ScriptingObjectPtr* slot = static_cast<ScriptingObjectPtr*>(targetAddress);
        const ScriptingObjectPtr wrapper = instanceID != 0 ? GetManagedWrapperForInstanceID(instanceID) : nullptr;
        // Setting the same reference again skips the store and reports no change.
        if (*slot == wrapper)
            return false;
        // The slot is inside a managed object: the collector must see the store.
        SetScriptingReferenceAt(slot, wrapper);
        return true;
    }
    if (handler != nullptr)
        handler->SetPPtrValue(AsCustomBoundCurve(), instanceID);
    return false;
}

void BoundCurve::NotifyTargetChanged(Object& target)
{
    target.ApplyLoadedState(kAnimationWroteFieldsMode);
}

bool LegacyBoundCurve::SetFloatValue(float value) const
{
    // The smallest packed material word is 10, so kinds up to 9 can't be one. The change flag of
    // the base method is dropped: true here means only that no material write failed.
    if (kind <= kBindObjectReference || handler != nullptr)
    {
        BoundCurve::SetFloatValue(value);
        return true;
    }
    // A packed material word may equal a handler index, so the target's class decides.
    if (targetObject == nullptr || !targetObject->IsDerivedFrom(*Renderer::GetClassTypeRecord()))
        return false;
    // For example, a float curve on property 1 packs to 10 + 1 * 16 = 26, which is also a valid
    // handler index. With no handler and a Renderer as target it is read as a material word.
    Renderer* renderer = static_cast<Renderer*>(targetObject);
    const intptr_t slot = reinterpret_cast<intptr_t>(targetAddress);
    // Parsing accepts whatever slot number the attribute names, so the range is checked here, at
    // each write, against the renderer's current material count.
    if (slot < 0 || slot >= renderer->GetMaterialCount())
        return false;
    Material* material = renderer->GetInstantiatedMaterial(static_cast<int32_t>(slot), true);
    if (material == nullptr)
        return false;
    const int32_t property = MaterialPropertyOf(kind);
    const int32_t component = MaterialComponentOf(kind);
    switch (MaterialKindOf(kind))
    {
    case kBindMaterialFloat:
        material->SetFloat(property, value);
        return true;
    case kBindMaterialVectorComponent:
        material->SetColorComponent(property, component, value);
        return true;
    case kBindMaterialScaleOffsetComponent:
        material->SetTextureScaleOffsetComponent(property, component, value);
        return true;
    default:
        return false;
    }
}

void LegacyBoundCurve::NotifyWritten() const
{
    // Only these two kinds write fields behind the object's back. Handlers, materials and the
    // active state go through calls on their owners.
    if ((kind == kBindFloat || kind == kBindBool) && targetObject != nullptr)
        NotifyTargetChanged(*targetObject);
}
