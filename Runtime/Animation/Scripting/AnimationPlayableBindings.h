#pragma once
// The animation playables' family ("QueltEngine.Animations.*::INTERNAL_CALL_..."): the mixer,
// layer mixer, offset, clip and motion-X-to-delta playables made and set from scripts, the
// animation output made from scripts, and the controller playable made, its parameters read and
// set, its layers and states asked and its states played from scripts. Main thread, when the managed runtime starts.

void RegisterAnimationPlayableBindings();
