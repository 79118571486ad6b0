#pragma once
// Posing a hierarchy as a clip has it at one time, at once, with no component playing the clip:
// every editable curve is bound from scratch and written (rotation, Euler, position, scale, then
// float curves, so a later kind wins on the same property); object-reference curves are not
// sampled. Meant for single poses; per-frame playback keeps its bindings. Main thread.

#include <cstdint>

class AnimationClip;
class GameObject;

/// The quaternion length below which a sampled rotation becomes the identity.
constexpr float kSampledRotationMinLength = 0.00001f;
/// Degrees to radians as Euler curves are turned (one unit in the last place above pi/180).
constexpr float kEulerCurveDegreesToRadians = 0.0174532942f;

/// Samples `clip` on `gameObject`'s hierarchy at `time`, wrapped into the clip's range by
/// `wrapMode`. A clip that is not legacy is reported as an error, then sampled all the same. The
/// transform writes also flag `extraSystems` (the systems of animation that moves with physics,
/// for a component updated in the fixed step; 0 otherwise).
void SampleAnimation(GameObject& gameObject, AnimationClip& clip, int wrapMode, float time, uint64_t extraSystems = 0);
