#pragma once
// The animation module's spine: its registration among the optional modules, the start-up that
// makes the binding registry and publishes the module object (through which the classes that own
// animatable properties hand in their custom bindings), and the shutdown. Main thread.
#include <cstddef>
#include <cstdint>

struct MonoScriptCache;

/// The player-loop entries of the legacy Animation lists: in every fixed step (before the physics
/// step, which reads the transforms they move) and once per frame after the fixed steps.
constexpr int32_t kPlayerLoopEntryLegacyAnimationsFixed = 44;
constexpr int32_t kPlayerLoopEntryLegacyAnimations = 67;

/// One class of the module and the function that registers it with the type registry.
struct AnimationModuleClassRegistration
{
    int32_t persistentTypeID;
    void (*registerClass)();
};

/// The module's nine classes in the order its registration registers them.
const AnimationModuleClassRegistration* GetAnimationModuleClassRegistrations(size_t& count);

/// The module's registration function (slot kModuleSlotAnimation, filled during static
/// initialisation): registers the module's classes, then adds its script bindings, start-up and
/// clean-up to ModuleCallbacks.
void RegisterAnimationModule();
/// Start-up: the binding registry, the skin-pose function, the module object (allocated under
/// "Animation") and the classification of new script class records. Classes initialised later
/// hand in their bindings themselves; those initialised before are asked to now.
void InitializeAnimationModule();
/// Clean-up, the reverse: no more classification, no pose function, the class bindings and the
/// module object withdrawn (null published even without a start-up), the registry and the kept
/// type trees freed.
void CleanupAnimationModule();
/// Marks a new script class record as a state machine behaviour (derived from
/// "StateMachineBehaviour") and as shared between Animators (it carries
/// "SharedBetweenAnimatorsAttribute"); neither without the animation assembly.
void OnScriptClassCacheCreated(MonoScriptCache& cache);
/// True between InitializeAnimationModule and CleanupAnimationModule.
bool IsAnimationModuleInitialized();
