#pragma once
// The clip family ("QueltEngine.AnimationClip::...", 19 names): creation from scripts, sampling,
// the time range and rate, run-time curves, wrap mode, bounds and the clip's flags. Main thread,
// when the managed runtime starts.

void RegisterAnimationBindings();
