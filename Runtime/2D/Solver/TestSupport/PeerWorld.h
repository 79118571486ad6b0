#pragma once
// A neutral window onto the independent peer solver that the tests and benchmarks step beside the
// engine's own: plain numbers in, plain numbers out, so that nothing but PeerWorld.cpp sees the
// peer's headers (its classes carry the same short names as the engine's solver types).
#include <cstdint>
#include <memory>

namespace solverpeer
{
enum class PeerJointKind
{
    kRevolute,
    kWeld,
    kWheel,
    kPrismatic,
};

class PeerWorld
{
public:
    PeerWorld(float gravityX, float gravityY);
    ~PeerWorld();
    PeerWorld(const PeerWorld&) = delete;
    PeerWorld& operator=(const PeerWorld&) = delete;

    /// Type 0 static, 1 kinematic, 2 dynamic; answers the body's index.
    int32_t AddBody(int32_t type, float x, float y, float angle, bool bullet, bool allowSleep = true);
    void SetVelocity(int32_t body, float vx, float vy, float w);
    /// A box of half extents (hx, hy) centred at (cx, cy) in the body, turned by angle.
    void AddBox(int32_t body, float hx, float hy, float cx, float cy, float angle, float density, float friction,
        float restitution);
    void AddCircle(int32_t body, float radius, float cx, float cy, float density, float friction, float restitution);
    /// A two-sided segment.
    void AddEdge(int32_t body, float x1, float y1, float x2, float y2, float friction);
    /// A chain through count points (xy pairs). The peer's chain segments collide only on the side
    /// their normal faces, so the adapter winds them: a loop so its normals face inwards (outwards
    /// with `facingOut`, for bodies resting on it), an open chain so they face up (+y), where the
    /// scenes put the bodies.
    void AddChain(int32_t body, const float* xy, int32_t count, bool loop, float friction, bool facingOut = false);

    /// Joins two bodies at a world point: rigid (no limit, motor or spring); wheel and prismatic
    /// joints slide along the world axis.
    void AddJoint(PeerJointKind kind, int32_t bodyA, int32_t bodyB, float x, float y, float axisX, float axisY);

    void SetContinuous(bool on);
    void Step(float dt, int32_t velocityIterations, int32_t positionIterations);

    int32_t GetBodyCount() const;
    void GetPose(int32_t body, float* x, float* y, float* angle) const;
    bool IsAwake(int32_t body) const;

    /// Closest-hit ray cast over all fixtures; answers whether anything was hit. `normal` (two
    /// floats, may be null) receives the hit's surface normal.
    bool RayCastClosest(float x1, float y1, float x2, float y2, float* fraction, float* normal = nullptr) const;
    /// The distance between the first fixtures of two bodies, radii included (0 when they
    /// overlap), with the closest point on each (two floats each).
    float FirstFixtureDistance(int32_t bodyA, int32_t bodyB, float* pointA, float* pointB) const;
    /// The number of fixtures whose tree boxes overlap the box.
    int32_t QueryBoxCount(float lowerX, float lowerY, float upperX, float upperY) const;
    /// The number of fixtures the axis-aligned box of half extents (hx, hy) at (cx, cy) overlaps,
    /// shapes tested exactly after the tree's boxes.
    int32_t QueryBoxOverlapCount(float cx, float cy, float hx, float hy) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_Impl;
};
} // namespace solverpeer
