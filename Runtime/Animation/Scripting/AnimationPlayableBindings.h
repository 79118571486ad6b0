#pragma once
// The animation playables' family ("QueltEngine.Animations.*::INTERNAL_CALL_..."): the mixer,
// layer mixer, offset, clip and motion-X-to-delta playables made and set from scripts, the
// animation output made from scripts, and the controller playable made, its parameters read and
// set, its layers and states asked and its states played from scripts. Main thread, when the managed runtime starts.

/// The family's registrars in the module's order: the playable and graph extensions, the output,
/// the mixer, the layer mixer, the clip playable, the controller playable, the offset playable.
void RegisterAnimationPlayableExtensionsBindings();
void RegisterAnimationPlayableOutputBindings();
void RegisterAnimationMixerPlayableBindings();
void RegisterAnimationLayerMixerPlayableBindings();
void RegisterAnimationClipPlayableBindings();
void RegisterAnimatorControllerPlayableBindings();
void RegisterAnimationOffsetPlayableBindings();
/// All seven in that order.
void RegisterAnimationPlayableBindings();
