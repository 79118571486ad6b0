#pragma once
// The controller families: "QueltEngine.RuntimeAnimatorController::get_animationClips" and the
// override controller's eleven calls ("QueltEngine.AnimatorOverrideController::..."), which reach
// the override controller through its installed operations. Main thread, when the managed runtime
// starts.

void RegisterRuntimeAnimatorControllerBindings();
void RegisterAnimatorOverrideControllerBindings();
