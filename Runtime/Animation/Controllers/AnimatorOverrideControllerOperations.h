#pragma once
// What the override controller's script bindings ask of the override controller (a controller
// that swaps clips of another one). The override controller's class installs its operations when
// its module starts; until then the bindings create nothing and answer null. Clips and controllers
// travel as instance IDs (0 for none). Main thread.
#include <cstdint>

#include "Runtime/Memory/MemoryLabels.h"

class RuntimeAnimatorController;

struct AnimatorOverrideControllerOperations
{
    /// A new override controller under `label` with a new instance ID, not yet reset; null when
    /// none can be made.
    RuntimeAnimatorController* (*create)(MemLabelIdentifier label);
    bool (*isOverrideController)(const RuntimeAnimatorController& controller);
    /// The controller it overrides, as stored (possibly another override controller).
    int32_t (*getController)(const RuntimeAnimatorController& self);
    /// Refuses an override controller ("Cannot nest AnimatorOverrideController '%s' with '%s'.").
    void (*setController)(RuntimeAnimatorController& self, int32_t controller);
    int32_t (*getClipByName)(RuntimeAnimatorController& self, const char* name, bool returnEffectiveClip);
    void (*setClipByName)(RuntimeAnimatorController& self, const char* name, int32_t clip);
    /// 0 for a clip that is not one of the original clips.
    int32_t (*getClip)(RuntimeAnimatorController& self, int32_t originalClip, bool returnEffectiveClip);
    void (*setClip)(RuntimeAnimatorController& self, int32_t originalClip, int32_t overrideClip, bool notify);
    /// Clears what it cached and sends "OnDidModifyOverrideClip" to its users.
    void (*sendNotification)(RuntimeAnimatorController& self);
    /// 0 outside [0, count).
    int32_t (*getOriginalClip)(RuntimeAnimatorController& self, int32_t index);
    int32_t (*getOverrideClip)(RuntimeAnimatorController& self, int32_t originalClip);
    int32_t (*getOriginalClipCount)(RuntimeAnimatorController& self);
};

/// Installs the operations (null: none). The table must outlive its use.
void SetAnimatorOverrideControllerOperations(const AnimatorOverrideControllerOperations* operations);
/// The installed operations, or null.
const AnimatorOverrideControllerOperations* GetAnimatorOverrideControllerOperations();

/// The most override controllers a chain is followed through.
inline constexpr int kMaxOverrideControllerChain = 64;

/// The plain controller under `controller`: itself when it is not an override controller, else
/// the controller it overrides, followed through further override controllers. Null for null, for
/// a chain that ends in none, and for a chain that loops (stored data may), which is reported as
/// "AnimatorOverrideController 'NAME' is part of a loop of override controllers.".
RuntimeAnimatorController* ResolvePlainController(RuntimeAnimatorController* controller);
