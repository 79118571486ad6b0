#pragma once
// What the override controller's script bindings ask of the override controller (a controller
// that swaps clips of another one): by default the operations of AnimatorOverrideController; tests
// may install others. Clips and controllers travel as instance IDs (0 for none). Main thread.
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

/// Installs the operations (null: the override controller class's own). The table must outlive
/// its use.
void SetAnimatorOverrideControllerOperations(const AnimatorOverrideControllerOperations* operations);
/// The installed operations (never null).
const AnimatorOverrideControllerOperations* GetAnimatorOverrideControllerOperations();

/// The plain controller under `controller`: itself when it is not an override controller, else
/// the controller it overrides, followed through further override controllers (of the class or
/// of the installed operations). Null for null, for a chain that ends in none, and for a chain
/// that comes back to a controller it passed (stored data may), which is reported as
/// "AnimatorOverrideController 'NAME' is part of a loop of override controllers.".
RuntimeAnimatorController* ResolvePlainController(RuntimeAnimatorController* controller);
