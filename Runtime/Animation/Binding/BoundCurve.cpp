#include "Runtime/Animation/Binding/BoundCurve.h"

#include <cstring>

#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

namespace
{
bool IsBoolSet(float value)
{
    return value > kBoolBindingThreshold || value < -kBoolBindingThreshold;
}
} // namespace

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
        return *static_cast<const float*>(targetAddress);
    case kBindBool:
        return *static_cast<const bool*>(targetAddress) ? 1.0f : 0.0f;
    case kBindGameObjectActive:
        return static_cast<const GameObject*>(targetObject)->IsSelfActive() ? 1.0f : 0.0f;
    default:
        return handler != nullptr ? handler->GetFloatValue(AsCustomBoundCurve()) : 0.0f;
    }
}

bool BoundCurve::SetFloatValue(float value) const
{
    if (kind == kBindFloat)
    {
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
        const bool changed = (*field != 0) != (set != 0);
        *field = set;
        return changed;
    }
    if (kind == kBindGameObjectActive)
    {
        static_cast<GameObject*>(targetObject)->SetActive(IsBoolSet(value));
        return false;
    }
    if (handler != nullptr)
        handler->SetFloatValue(AsCustomBoundCurve(), value);
    return false;
}

int32_t BoundCurve::GetPPtrValue() const
{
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
    if (kind <= kBindObjectReference || handler != nullptr)
    {
        BoundCurve::SetFloatValue(value);
        return true;
    }
    // A packed material word may equal a handler index, so the target's class decides.
    if (targetObject == nullptr || !targetObject->IsDerivedFrom(*Renderer::GetClassTypeRecord()))
        return false;
    Renderer* renderer = static_cast<Renderer*>(targetObject);
    const intptr_t slot = reinterpret_cast<intptr_t>(targetAddress);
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
    if ((kind == kBindFloat || kind == kBindBool) && targetObject != nullptr)
        NotifyTargetChanged(*targetObject);
}
