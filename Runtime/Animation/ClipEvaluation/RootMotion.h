#pragma once
// Root motion of one clip between two evaluations: the clip time of a normalized play time, the
// motion and root transforms read from the clip's sampled curves, the motion frame (from motion
// curves, or from the root projected to its yaw with the clip's bake-into-pose options), the root
// and feet in motion space, the delta across loop ends, velocities and foot speeds. Reads the muscle
// clip and the two sampled value arrays (indices trusted: the muscle clip passed its validation),
// writes the output it is given, allocates nothing. Any thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/Animation/Blobs/ClipMuscleConstant.h"
#include "Runtime/Animation/Blobs/Xform.h"

struct ClipEvaluationInput
{
    /// Normalized play times (1 = one clip length).
    float time = 0.0f;
    float previousTime = 0.0f;
    /// Its sign bit plays the clip backwards; its magnitude scales the delta time.
    float speed = 1.0f;
    bool mirror = false;
    float cycleOffset = 0.0f;
    /// The motion transform includes every completed loop.
    bool accumulateLoops = false;
    /// The motion transforms relative to the motion at the clip start.
    bool relativeToStart = false;
};

struct RootMotionOutput
{
    /// Seconds, in the first lane (the others 0).
    BlobFloat4 deltaTime;
    BlobFloat4 velocity;
    BlobFloat4 angularVelocity;
    Xform rootX;
    Xform motionX;
    Xform motionStartX;
    Xform motionStopX;
    Xform leftFootX;
    Xform rightFootX;
    Xform leftFootDeltaX;
    Xform rightFootDeltaX;
    float leftFootSpeed;
    float leftFootAngularSpeed;
    float rightFootSpeed;
    float rightFootAngularSpeed;
    float verticalWeight;
    float horizontalWeight;
    Xform spareX;
};
static_assert(sizeof(RootMotionOutput) == 512 && offsetof(RootMotionOutput, rootX) == 48 &&
                  offsetof(RootMotionOutput, leftFootSpeed) == 432 && offsetof(RootMotionOutput, spareX) == 464,
    "the root motion record's layout");

/// Times, speeds and weights 0, every transform identity.
void RootMotionOutputClear(RootMotionOutput& output);

/// The clip time in seconds of a normalized time; `position` gets the position in the clip (0..1)
/// and `cycles` the whole loops. Looping, the cycle offset applies and a `negative` current time
/// moves the position up by one; otherwise the time is clamped. A speed with its sign bit set
/// (−0 too) samples at 1 − position.
float ComputeClipTime(bool loop, float& position, float& cycles, bool negative, float time, float startTime,
    float stopTime, float cycleOffset, float speed);

/// The transform of the seven slots from `first` (t, then q, normalised; absent: 0, w 1; scale 1)
/// in sampled values, or in the clip's start or stop values.
Xform ReadCurveXform(const ClipMuscleConstant& constant, const float* values, uint32_t first);
Xform ReadDeltaStartXform(const ClipMuscleConstant& constant, uint32_t first);
Xform ReadDeltaStopXform(const ClipMuscleConstant& constant, uint32_t first);

/// The yaw of a rotation alone: the shortest arc that brings its up axis back to vertical, applied first.
BlobFloat4 ProjectToYaw(const BlobFloat4& q);
/// The rotation about the vertical by a clip's orientation offset in degrees (wrapped into a turn).
BlobFloat4 ClipOrientationOffset(float degrees);

/// `x` moved by |n| start-to-stop steps (stop-to-start when the speed's and n's signs differ).
Xform AccumulateLoops(const Xform& x, const Xform& start, const Xform& stop, float n, float speed);

/// Root motion between the values sampled at the previous and at the current clip time.
void EvaluateRootMotion(const ClipMuscleConstant& constant, const ClipEvaluationInput& input, const float* previousValues,
    const float* currentValues, RootMotionOutput& output, bool human);
/// The same on SSE registers, one transform's lanes at a time: the same bits, fewer instructions.
void EvaluateRootMotion4(const ClipMuscleConstant& constant, const ClipEvaluationInput& input,
    const float* previousValues, const float* currentValues, RootMotionOutput& output, bool human);
