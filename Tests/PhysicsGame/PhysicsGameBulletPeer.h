#pragma once
// The physics game's compared bodies stepped by Bullet driven directly, as the reference the
// player's poses are checked against: the floor's triangles, each compared body with its shape,
// mass, starting velocity and material (Multiply materials, which Bullet's own product rule
// reproduces), the joints as six-axis constraints to the world, and the values the physics
// manager steps with (6 solver iterations, bounce threshold 2, sleep threshold 0.005, the spin cap
// of 7 rad/s, no damping). The analytic bodies and the trigger are left out unless asked for
// (nothing they do reaches the compared bodies; their Minimum and Maximum materials are beyond
// Bullet's product rule, so only a benchmark, which times them, asks). Main thread.
#include <memory>
#include <string>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "Tests/PhysicsGame/PhysicsGameScene.h"

/// A joint as the constraint gets it: its frames in the body's and the world's space, each axis's
/// limits (lower above upper: free; equal: locked; linear x, y, z, then angular x, y, z) and the
/// angular x position drive (none when its stiffness is 0).
struct PhysicsGamePeerJoint
{
    int32_t body = 0;
    btTransform bodyFrame;
    btTransform worldFrame;
    float lower[6] = {};
    float upper[6] = {};
    float driveStiffness = 0.0f;
    float driveDamping = 0.0f;
    /// Radians.
    float driveTarget = 0.0f;
};

class PhysicsGameNativeScene;

/// What the peer takes from the engine's own making of the scene: each body's principal inertia in
/// its own axes, by the scene's body index (the layer integrates a capsule's exactly, Bullet
/// approximates it by a box), and each joint's constraint as the engine gave it to its kit joint.
/// False, with the reason in `error`, when a body has no kit actor or its principal axes are not
/// its own, or a joint has no kit joint.
bool ReadPhysicsGamePeerInputs(const PhysicsGameNativeScene& native, std::vector<btVector3>& inertias,
    std::vector<PhysicsGamePeerJoint>& joints, std::string& error);

class PhysicsGameBulletPeer
{
public:
    /// `inertias` and `joints` as ReadPhysicsGamePeerInputs gives them; `everyBody` adds the
    /// analytic bodies and the trigger.
    PhysicsGameBulletPeer(const PhysicsGameScene& scene, const std::vector<btVector3>& inertias,
        const std::vector<PhysicsGamePeerJoint>& joints, bool everyBody = false);
    ~PhysicsGameBulletPeer();
    PhysicsGameBulletPeer(const PhysicsGameBulletPeer&) = delete;
    PhysicsGameBulletPeer& operator=(const PhysicsGameBulletPeer&) = delete;

    void Step();
    /// The compared body's pose; false for a body the peer leaves out.
    bool Pose(size_t body, btTransform& pose) const;

private:
    struct World;
    const PhysicsGameScene& m_Scene;
    std::unique_ptr<World> m_World;
};
