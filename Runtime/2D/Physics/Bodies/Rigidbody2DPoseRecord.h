#pragma once
// The pose history of one rigid body, embedded in its Rigidbody2D: the two last stepped poses
// that interpolation blends, the pose last exchanged with the Transform, and the velocities a
// MovePosition or MoveRotation keeps aside while it drives the body for exactly one step.
// Main thread, except that the transform-change collectors write the synced pose of their own
// bodies from job threads.
#include "Runtime/2D/Physics/Manager/Physics2DList.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

class Rigidbody2D;

struct Rigidbody2DPose
{
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf rotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
};

class Rigidbody2DPoseRecord
{
public:
    explicit Rigidbody2DPoseRecord(Rigidbody2D* owner) : link(this), owner(owner) {}

    /// Clears historyValid; with `reset` both stepped poses become the synced pose.
    void ResetHistory(bool reset);
    /// The last stepped pose becomes the previous one; the history may be blended from now on.
    void AdvanceHistory();

    /// Drives the body onto `target` within the next step (the fixed step length): its own
    /// velocity and linear damping are set aside until EndMovePosition. Nothing without a body.
    void BeginMovePosition(const Vector2f& target);
    /// The same for the angle (radians), turning the short way round.
    void BeginMoveRotation(float targetAngle);
    /// Gives the body its saved velocity and the component's drag back; only while pending.
    void EndMovePosition();
    void EndMoveRotation();

    Physics2DListNode<Rigidbody2DPoseRecord> link;
    Rigidbody2D* owner;
    Rigidbody2DPose previousPose;
    Rigidbody2DPose syncedPose;
    Rigidbody2DPose currentPose;
    Vector2f savedVelocity = Vector2f(0.0f, 0.0f);
    /// Radians per second.
    float savedAngularVelocity = 0.0f;
    bool historyValid = false;
    bool movePositionPending = false;
    bool moveRotationPending = false;
};
