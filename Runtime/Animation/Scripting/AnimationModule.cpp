#include "Runtime/Animation/Scripting/AnimationModule.h"

#include "Runtime/Animation/Binding/AnimationBindingRegistry.h"
#include "Runtime/Animation/Binding/SkeletonBoneMapping.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Components/Avatar.h"
#include "Runtime/Animation/Controllers/StateMachineBehaviourPlayer.h"
#include "Runtime/Animation/Scripting/AnimatedFieldCurveList.h"
#include "Runtime/Animation/Binding/TypeTreeCache.h"
#include "Runtime/Animation/Optimization/SkinMatricesFromPose.h"
#include "Runtime/Animation/Scripting/AnimationModuleBindings.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Rendering/Lighting/Lights/LightAnimatedProperties.h"
#include "Runtime/Rendering/Renderers/RendererAnimationBindings.h"
#include "Runtime/Rendering/Renderers/TrailRendererAnimationBinding.h"
#include "Runtime/Rendering/Skinning/SkinnedBlendShapeBinding.h"

namespace
{
// The module object core code reaches the animation module through.
class AnimationModuleService final : public AnimationModuleInterface
{
public:
    bool IsModulePresent() const override { return true; }

    void RegisterCustomFloatPropertyBinding(const TypeRecord& type, int32_t bindingIdentifier,
        CustomFloatPropertyBinding* binding) override
    {
        if (AnimationBindingRegistry* registry = GetAnimationBindingRegistry())
            registry->RegisterHandler(type, bindingIdentifier, binding);
    }

    void UnregisterCustomFloatPropertyBinding(const TypeRecord& type, int32_t bindingIdentifier) override
    {
        if (AnimationBindingRegistry* registry = GetAnimationBindingRegistry())
            registry->UnregisterHandler(type, bindingIdentifier);
    }

    void RegisterCustomCurveBinder(const TypeRecord& type, int32_t slot, CustomFloatPropertyBinding* binder) override
    {
        if (AnimationBindingRegistry* registry = GetAnimationBindingRegistry())
            registry->RegisterHandler(type, slot, binder);
    }

    Object* GetAnimatorOf(Object& gameObject) override
    {
        if (!gameObject.IsDerivedFrom(*GameObject::GetClassTypeRecord()))
            return nullptr;
        return FindComponentOfType(static_cast<GameObject&>(gameObject), *Animator::GetClassTypeRecord());
    }

    bool MapNameHashesToSkeletonIndices(Object& animator, const uint32_t* hashes, int32_t count, uint16_t* out) override
    {
        if (!animator.IsDerivedFrom(*Animator::GetClassTypeRecord()))
            return false;
        const Animator& owner = static_cast<const Animator&>(animator);
        AnimatorSkeletonSource source;
        source.hasTransformHierarchy = owner.GetHasTransformHierarchy();
        if (const Avatar* avatar = owner.GetAvatar())
        {
            source.avatar = avatar->GetAvatarConstant();
            source.avatarName = avatar->GetName();
            source.avatarInstanceID = avatar->GetInstanceID();
        }
        return MapBonesToSkeleton(source, hashes, count, out);
    }

    AnimatedFieldCurveListInterface* CreateAnimatedProperties(Object* clip, MonoObject* object,
        ScriptedFieldResolver resolve) override
    {
        if (clip == nullptr || !clip->IsDerivedFrom(*AnimationClip::GetClassTypeRecord()))
            return nullptr;
        return CreateAnimatedFieldCurveList(static_cast<AnimationClip*>(clip), object, resolve);
    }

    void DestroyAnimatedProperties(AnimatedFieldCurveListInterface*& properties) override
    {
        if (properties != nullptr)
        {
            properties->~AnimatedFieldCurveListInterface();
            FreeMemory(properties, kMemAnimation);
        }
        properties = nullptr;
    }

    // Skinned renderers whose bones come from an Animator's skeleton read it through this job,
    // on workers or, for a direct request, here.
    AnimatorPoseJobFunction GetPoseJobFunction() override { return &ComputeSkinMatricesFromPose; }

    bool ProvideSkinMatrices(AnimatorPoseRequest& request) override
    {
        ComputeSkinMatricesFromPose(&request);
        return true;
    }
};

AnimationModuleService s_AnimationModuleService;
bool s_AnimationModuleInitialized = false;

// A program that links the module registers it: the core calls the slot's function once, with the
// other optional modules, in slot order.
struct AnimationModuleInstallation
{
    AnimationModuleInstallation() { SetModuleRegistrationHook(kModuleSlotAnimation, &RegisterAnimationModule); }
};
AnimationModuleInstallation s_AnimationModuleInstallation;

// Classes whose initialisation ran while no module was installed skipped their registration, so
// the module asks for their bindings when it starts; each registers once and ignores a second
// call, so a class initialised later changes nothing. The module withdraws them again when it
// stops (a class cleaned up first has already done so), so none outlives it.
void AskClassesForBindings()
{
    RegisterRendererAnimationBindings();
    RegisterLightAnimatedProperties();
    RegisterSkinnedBlendShapeBinding();
    RegisterLineRendererAnimationBinding();
    RegisterTrailRendererAnimationBinding();
}

void WithdrawClassBindings()
{
    UnregisterRendererAnimationBindings();
    CleanupLightAnimatedProperties();
    UnregisterSkinnedBlendShapeBinding();
    CleanupLineRendererAnimationBinding();
    CleanupTrailRendererAnimationBinding();
}
} // namespace

void RegisterAnimationModule()
{
    // A second registration of the module leaves one entry of each (each list refuses on its own
    // when full).
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    if (!callbacks.registerScriptBindings.Contains(&RegisterAnimationModuleBindings))
        callbacks.registerScriptBindings.Register(&RegisterAnimationModuleBindings);
    if (!callbacks.initialize.Contains(&InitializeAnimationModule))
        callbacks.initialize.Register(&InitializeAnimationModule);
    if (!callbacks.cleanup.Contains(&CleanupAnimationModule))
        callbacks.cleanup.Register(&CleanupAnimationModule);
    // Before any script cache is built: the caches look these methods up once.
    RegisterStateMachineBehaviourMethodSlots();
}

void InitializeAnimationModule()
{
    if (s_AnimationModuleInitialized)
        return;
    CreateAnimationBindingRegistry();
    SetAnimationModuleInterface(&s_AnimationModuleService);
    s_AnimationModuleInitialized = true;
    AskClassesForBindings();
}

void CleanupAnimationModule()
{
    if (!s_AnimationModuleInitialized)
        return;
    WithdrawClassBindings();
    s_AnimationModuleInitialized = false;
    SetAnimationModuleInterface(nullptr);
    CleanupAnimationBindingRegistry();
    // The cache itself lives with the process; the layouts it learnt go with the module.
    GetTypeTreeCache().Clear();
}

bool IsAnimationModuleInitialized()
{
    return s_AnimationModuleInitialized;
}
