#include "Runtime/Rendering/Renderers/TrailRendererAnimationBinding.h"

#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Objects/Messages/MessageParameterTypes.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Player/Geometry/AnimatableFloatProperties.h"
#include "Runtime/Rendering/Renderers/LineParameters.h"

namespace
{
AnimatableFloatProperties* s_TrailWidthProperties = nullptr;
// The class the table was registered for, so the clean-up withdraws exactly that registration.
const TypeRecord* s_TrailWidthRendererType = nullptr;

LineParameters** TrailWidthParametersSlot(Object& trail)
{
    auto* holder = dynamic_cast<LineParametersHolder*>(&trail);
    if (holder == nullptr)
        return nullptr;
    LineParameters*& slot = holder->GetLineParametersSlot();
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
    if (LineParameters** slot = TrailWidthParametersSlot(trail))
        MakeLineParametersUnique(*slot).widthMultiplier = value;
}

void RegisterTrailRendererAnimationBinding()
{
    AnimationModuleInterface& animation = GetAnimationModuleInterface();
    if (!animation.IsModulePresent() || s_TrailWidthProperties != nullptr)
        return;
    const TypeRecord* trailType = FindTypeByName("TrailRenderer");
    if (trailType == nullptr)
        return;
    s_TrailWidthProperties = CreateAnimatableFloatProperties();
    s_TrailWidthRendererType = trailType;
    RegisterAnimatableFloatProperty(*s_TrailWidthProperties, kTrailRendererWidthPath,
        MessageParameterType(kFloatParameterID), &GetTrailRendererWidthMultiplier, &SetTrailRendererWidthMultiplier);
    animation.RegisterCustomFloatPropertyBinding(*trailType, kTrailRendererWidthBinding, s_TrailWidthProperties);
}

void CleanupTrailRendererAnimationBinding()
{
    if (s_TrailWidthProperties != nullptr)
    {
        // The module must stop consulting kind 30 before the table goes, or it keeps a dangling pointer.
        GetAnimationModuleInterface().UnregisterCustomFloatPropertyBinding(*s_TrailWidthRendererType,
            kTrailRendererWidthBinding);
        DestroyAnimatableFloatProperties(s_TrailWidthProperties);
    }
    s_TrailWidthProperties = nullptr;
    s_TrailWidthRendererType = nullptr;
}

const AnimatableFloatProperties* GetTrailRendererAnimationBinding() { return s_TrailWidthProperties; }
