#pragma once
// The legacy animation family ("QueltEngine.Animation::...", 35 names, and
// "QueltEngine.AnimationState::...", 24 names): the component's clips, settings, playing, fading,
// queueing and states, and each state's fields. Main thread, when the managed runtime starts.

/// The component's names.
void RegisterLegacyAnimationBindings();
/// AnimationState's names, which the module registers after the clip's.
void RegisterAnimationStateBindings();
