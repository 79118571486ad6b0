#pragma once
// The animation playables' family ("QueltEngine.Animations.*::INTERNAL_CALL_...", 19 names): the
// mixer, layer mixer, offset, clip and motion-X-to-delta playables made and set from scripts, and
// the animation output made from scripts. Main thread, when the managed runtime starts.

void RegisterAnimationPlayableBindings();
