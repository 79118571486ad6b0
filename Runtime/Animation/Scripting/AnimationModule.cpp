#include "Runtime/Animation/Scripting/AnimationModule.h"

#include <iterator>
#include <new>

#include "Runtime/Animation/Binding/AnimationBindingRegistry.h"
#include "Runtime/Animation/Binding/SkeletonBoneMapping.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/AnimationPlayables/AnimationPlayableOutput.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Clips/Motion.h"
#include "Runtime/Animation/Components/Animation.h"
#include "Runtime/Animation/Components/Avatar.h"
#include "Runtime/Animation/Components/AvatarMask.h"
#include "Runtime/Animation/Controllers/AnimatorController.h"
#include "Runtime/Animation/Controllers/AnimatorOverrideController.h"
#include "Runtime/Animation/Controllers/RuntimeAnimatorController.h"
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
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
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
    AnimatorPoseJobFunction GetPoseJobFunction() override { return s_PoseHook; }

    bool ProvideSkinMatrices(AnimatorPoseRequest& request) override
    {
        if (s_PoseHook == nullptr)
            return false;
        s_PoseHook(&request);
        return true;
    }

    JobFence* GetAnimatorJobFence(Object& animator) override
    {
        if (!animator.IsDerivedFrom(*Animator::GetClassTypeRecord()))
            return nullptr;
        return &static_cast<Animator&>(animator).GetEvaluation().m_Fence;
    }

    // A director's animation outputs bind to the Animator like any other graph's.
    void SetAnimationOutputTarget(PlayableOutput& output, Object* animator) override
    {
        if (output.GetKind() != kPlayableKindAnimation)
            return;
        Animator* target = animator != nullptr && animator->IsDerivedFrom(*Animator::GetClassTypeRecord())
                               ? static_cast<Animator*>(animator)
                               : nullptr;
        auto& animationOutput = static_cast<AnimationPlayableOutput&>(output);
        animationOutput.SetTargetAnimatorID(target != nullptr ? target->GetInstanceID() : 0);
        animationOutput.SetTarget(target);
    }

    ObjectLinkList* GetAnimatorUserList(Object& animator) override
    {
        if (!animator.IsDerivedFrom(*Animator::GetClassTypeRecord()))
            return nullptr;
        return &static_cast<Animator&>(animator).GetDependents();
    }

    // Set while the module runs: skinned renderers find no pose function before start-up or
    // after clean-up.
    static AnimatorPoseJobFunction s_PoseHook;
};

AnimatorPoseJobFunction AnimationModuleService::s_PoseHook = nullptr;
AnimationModuleService* s_AnimationModuleService = nullptr;
bool s_AnimationModuleInitialized = false;

// The classes of the module, registered in this order by the module's registration.
const AnimationModuleClassRegistration kModuleClasses[] = {
    {111, &Animation::RegisterClass},
    {74, &AnimationClip::RegisterClass},
    {93, &RuntimeAnimatorController::RegisterClass},
    {91, &AnimatorController::RegisterClass},
    {95, &Animator::RegisterClass},
    {90, &Avatar::RegisterClass},
    {319, &AvatarMask::RegisterClass},
    {207, &Motion::RegisterClass},
    {221, &AnimatorOverrideController::RegisterClass},
};

// Looked up without a report: a game may run without the animation assembly, and then no class
// is a behaviour of a state machine.
ScriptingClassPtr FindAnimationModuleClass(const char* name)
{
    return FindScriptingClass(kAnimationModuleAssemblyName, "QueltEngine", name);
}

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

const AnimationModuleClassRegistration* GetAnimationModuleClassRegistrations(size_t& count)
{
    count = std::size(kModuleClasses);
    return kModuleClasses;
}

void OnScriptClassCacheCreated(MonoScriptCache& cache)
{
    if (cache.klass == nullptr)
        return;
    const ScriptingClassPtr behaviour = FindAnimationModuleClass("StateMachineBehaviour");
    const ScriptingClassPtr shared = FindAnimationModuleClass("SharedBetweenAnimatorsAttribute");
    cache.isStateMachineBehaviour = behaviour != nullptr && IsScriptingSubclassOf(cache.klass, behaviour) ? 1 : 0;
    cache.isSharedBetweenAnimators = shared != nullptr && ScriptingClassHasAttribute(cache.klass, shared) ? 1 : 0;
}

void RegisterAnimationModule()
{
    for (const AnimationModuleClassRegistration& entry : kModuleClasses)
        entry.registerClass();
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
    AnimationModuleService::s_PoseHook = &ComputeSkinMatricesFromPose;
    void* block = AllocateMemory(sizeof(AnimationModuleService), 16, kMemAnimation, kAllocateOptionNone, __FILE__, __LINE__);
    s_AnimationModuleService = new (block) AnimationModuleService();
    SetAnimationModuleInterface(s_AnimationModuleService);
    // A full list refuses the entry with its own message; the caches then carry no animation flags.
    CallbackArray<MonoScriptCache&>& created = GetMonoScriptCacheCreatedCallbacks();
    if (!created.Contains(&OnScriptClassCacheCreated))
        created.Register(&OnScriptClassCacheCreated);
    s_AnimationModuleInitialized = true;
    AskClassesForBindings();
}

void CleanupAnimationModule()
{
    // The reverse of the start-up; without one nothing is removed or freed.
    GetMonoScriptCacheCreatedCallbacks().Unregister(&OnScriptClassCacheCreated);
    AnimationModuleService::s_PoseHook = nullptr;
    if (s_AnimationModuleInitialized)
        WithdrawClassBindings();
    s_AnimationModuleInitialized = false;
    if (s_AnimationModuleService != nullptr)
    {
        s_AnimationModuleService->~AnimationModuleService();
        FreeMemory(s_AnimationModuleService, kMemAnimation);
        s_AnimationModuleService = nullptr;
    }
    SetAnimationModuleInterface(nullptr);
    CleanupAnimationBindingRegistry();
    // The cache itself lives with the process; the layouts it learnt go with the module.
    GetTypeTreeCache().Clear();
}

bool IsAnimationModuleInitialized()
{
    return s_AnimationModuleInitialized;
}
