#pragma once
// The light settings animation curves drive by path (binding kind 25 of the Light class). Each
// setter goes through the light's own operations, so an animated light behaves like one a script
// sets: its record is made its own first and derived values are recomputed where needed. Without
// an animation module nothing is registered. Main thread.
#include <cstdint>

class AnimatableFloatProperties;

/// The binding kind of the light's table.
constexpr int32_t kLightAnimationBinding = 25;

/// Makes and registers the table (class initialisation); nothing without the animation module.
void RegisterLightAnimatedProperties();
/// Withdraws and frees the table (class clean-up).
void CleanupLightAnimatedProperties();
/// The registered table; null before registration or without the animation module.
const AnimatableFloatProperties* GetLightAnimatedProperties();
