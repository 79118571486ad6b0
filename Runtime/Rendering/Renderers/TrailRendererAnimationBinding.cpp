/*
 * Lets animation curves drive the width multiplier of trail and line renderers by handing the
 * animation module one property table per class. Both tables use the same path and the same getter
 * and setter, which find the line settings through the object's slot. Two static records remember
 * what was registered, so a repeated registration or clean-up does nothing.
 */
#include "Runtime/Rendering/Renderers/TrailRendererAnimationBinding.h"

#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Objects/Messages/MessageParameterTypes.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Player/Geometry/AnimatableFloatProperties.h"
#include "Runtime/Rendering/Renderers/LineParameters.h"

namespace
{
// One class's registered table, and the class it was registered for, so that the clean-up
// withdraws exactly that registration.
struct WidthBindingRegistration
{
    // Owned here from registration to clean-up; non-null means registered.
    AnimatableFloatProperties* properties = nullptr;
    const TypeRecord* rendererType = nullptr;
};
WidthBindingRegistration s_TrailWidthBinding;
WidthBindingRegistration s_LineWidthBinding;

void RegisterWidthBinding(WidthBindingRegistration& registration, const char* className, int32_t kind)
{
    AnimationModuleInterface& animation = GetAnimationModuleInterface();
    // Going on with a table already present would overwrite its pointer and leak it.
    if (!animation.IsModulePresent() || registration.properties != nullptr)
        return;
    // Looked up before the table is created, so an unknown class leaves nothing to free.
    const TypeRecord* type = FindTypeByName(className);
    if (type == nullptr)
        return;
    registration.properties = CreateAnimatableFloatProperties();
    registration.rendererType = type;
    // The property goes in before the module receives the table, so the module never sees it
    // empty.
    RegisterAnimatableFloatProperty(*registration.properties, kTrailRendererWidthPath,
        MessageParameterType(kFloatParameterID), &GetTrailRendererWidthMultiplier, &SetTrailRendererWidthMultiplier);
    animation.RegisterCustomFloatPropertyBinding(*type, kind, registration.properties);
}

void CleanupWidthBinding(WidthBindingRegistration& registration, int32_t kind)
{
    if (registration.properties != nullptr)
    {
        // The module must stop consulting the kind before the table goes, or it keeps a dangling pointer.
        GetAnimationModuleInterface().UnregisterCustomFloatPropertyBinding(*registration.rendererType, kind);
        DestroyAnimatableFloatProperties(registration.properties);
    }
    // Clears the freed pointer, so a second clean-up is harmless and a later registration can
    // start afresh.
    registration = WidthBindingRegistration();
}

LineParameters** TrailWidthParametersSlot(Object& trail)
{
    // The holder interface is unrelated to Object, so only a dynamic cast can get from one to the
    // other.
    auto* holder = dynamic_cast<LineParametersHolder*>(&trail);
    if (holder == nullptr)
        return nullptr;
    LineParameters*& slot = holder->GetLineParametersSlot();
    // Gives the slot's address, not the record, so the setter can swap in a copy. An empty slot
    // counts as having no settings.
    return slot != nullptr ? &slot : nullptr;
}
} // namespace

float GetTrailRendererWidthMultiplier(Object& trail)
{
    LineParameters** slot = TrailWidthParametersSlot(trail);
    return slot != nullptr ? (*slot)->widthMultiplier : 0.0f;
}

void SetTrailRendererWidthMultiplier(Object& trail, float value)
{
    // Without settings the value is dropped. Otherwise the slot is made unique before the write,
    // so other holders keep their width.
    if (LineParameters** slot = TrailWidthParametersSlot(trail))
        MakeLineParametersUnique(*slot).widthMultiplier = value;
}

void RegisterTrailRendererAnimationBinding()
{
    RegisterWidthBinding(s_TrailWidthBinding, "TrailRenderer", kTrailRendererWidthBinding);
}

void CleanupTrailRendererAnimationBinding()
{
    CleanupWidthBinding(s_TrailWidthBinding, kTrailRendererWidthBinding);
}

const AnimatableFloatProperties* GetTrailRendererAnimationBinding() { return s_TrailWidthBinding.properties; }

void RegisterLineRendererAnimationBinding()
{
    RegisterWidthBinding(s_LineWidthBinding, "LineRenderer", kLineRendererWidthBinding);
}

void CleanupLineRendererAnimationBinding()
{
    CleanupWidthBinding(s_LineWidthBinding, kLineRendererWidthBinding);
}

const AnimatableFloatProperties* GetLineRendererAnimationBinding() { return s_LineWidthBinding.properties; }
