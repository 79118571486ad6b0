#pragma once
// The clip family ("QueltEngine.AnimationClip::...", 22 names): creation from scripts, sampling,
// the time range and rate, run-time curves, wrap mode, bounds, the clip's flags and its events.
// Main thread, when the managed runtime starts.

void RegisterAnimationBindings();
