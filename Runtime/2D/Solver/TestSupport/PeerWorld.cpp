// The one file that includes the peer solver's header (see PeerWorld.h).
#include "Runtime/2D/Solver/TestSupport/PeerWorld.h"

#include <box2d/b2_distance.h>
#include <box2d/box2d.h>

#include <vector>

namespace solverpeer
{
// Keeps the peer's types out of the header. The world owns the bodies; the vector holds plain
// pointers in creation order, and a position in it is the index callers use. Nothing here removes
// a body, so indices and pointers stay valid for the world's lifetime.
struct PeerWorld::Impl
{
    explicit Impl(float gx, float gy) : world(b2Vec2(gx, gy)) {}
    b2World world;
    std::vector<b2Body*> bodies;
};

PeerWorld::PeerWorld(float gravityX, float gravityY) : m_Impl(std::make_unique<Impl>(gravityX, gravityY))
{
    m_Impl->world.SetAllowSleeping(true);
}

// Defaulted here rather than in the header because unique_ptr needs the complete Impl to delete
// it.
PeerWorld::~PeerWorld() = default;

int32_t PeerWorld::AddBody(int32_t type, float x, float y, float angle, bool bullet, bool allowSleep)
{
    b2BodyDef def;
    // Any value other than 0 and 1 makes a dynamic body.
    def.type = type == 0 ? b2_staticBody : (type == 1 ? b2_kinematicBody : b2_dynamicBody);
    def.position.Set(x, y);
    def.angle = angle;
    def.bullet = bullet;
    def.allowSleep = allowSleep;
    m_Impl->bodies.push_back(m_Impl->world.CreateBody(&def));
    return static_cast<int32_t>(m_Impl->bodies.size()) - 1;
}

// The index is not range-checked, here or in the other methods that take one. The peer ignores a
// velocity set on a static body.
void PeerWorld::SetVelocity(int32_t body, float vx, float vy, float w)
{
    m_Impl->bodies[static_cast<size_t>(body)]->SetLinearVelocity(b2Vec2(vx, vy));
    m_Impl->bodies[static_cast<size_t>(body)]->SetAngularVelocity(w);
}

void PeerWorld::AddBox(int32_t body, float hx, float hy, float cx, float cy, float angle, float density,
    float friction, float restitution)
{
    b2PolygonShape box;
    box.SetAsBox(hx, hy, b2Vec2(cx, cy), angle);
    b2FixtureDef def;
    // The definition may point at a local shape because CreateFixture clones it.
    def.shape = &box;
    def.density = density;
    def.friction = friction;
    def.restitution = restitution;
    m_Impl->bodies[static_cast<size_t>(body)]->CreateFixture(&def);
}

void PeerWorld::AddCircle(int32_t body, float radius, float cx, float cy, float density, float friction,
    float restitution)
{
    b2CircleShape circle;
    circle.m_radius = radius;
    circle.m_p.Set(cx, cy);
    b2FixtureDef def;
    def.shape = &circle;
    def.density = density;
    def.friction = friction;
    def.restitution = restitution;
    m_Impl->bodies[static_cast<size_t>(body)]->CreateFixture(&def);
}

void PeerWorld::AddEdge(int32_t body, float x1, float y1, float x2, float y2, float friction)
{
    b2EdgeShape edge;
    edge.SetTwoSided(b2Vec2(x1, y1), b2Vec2(x2, y2));
    // Density stays at the definition's default of 0, so the edge adds no mass to its body.
    b2FixtureDef def;
    def.shape = &edge;
    def.friction = friction;
    m_Impl->bodies[static_cast<size_t>(body)]->CreateFixture(&def);
}

// Fewer than two points add no fixture. The winding is settled first, since the neighbour points
// of an open chain are worked out from the final order.
void PeerWorld::AddChain(int32_t body, const float* xy, int32_t count, bool loop, float friction, bool facingOut)
{
    std::vector<b2Vec2> points;
    for (int32_t i = 0; i < count; ++i)
        points.emplace_back(xy[2 * i], xy[2 * i + 1]);
    if (points.size() < 2)
        return;
    // A segment's normal is to the right of its direction.
    bool reverse;
    if (loop)
    {
        float area = 0.0f;
        for (size_t i = 0; i < points.size(); ++i)
        {
            const b2Vec2& a = points[i];
            const b2Vec2& b = points[(i + 1) % points.size()];
            // Sums to twice the signed area. The unit square (0, 0), (1, 0), (1, 1), (0, 1) gives
            // 2, so it runs counter-clockwise; with facingOut false it is reversed, which turns
            // its right-hand normals inwards.
            area += a.x * b.y - a.y * b.x;
        }
        reverse = (area > 0.0f) != facingOut; // counter-clockwise: its right side is the outside
    }
    else
    {
        // The first segment decides for the whole open chain. From (0, 0) to (1, 0) the right
        // normal is (0, -1), so the points are reversed; a vertical first segment keeps its order.
        b2Vec2 d = points[1] - points[0];
        reverse = -d.x < 0.0f; // the right normal (d.y, -d.x) must point up
    }
    if (reverse)
        points = std::vector<b2Vec2>(points.rbegin(), points.rend());

    b2ChainShape chain;
    if (loop)
    {
        chain.CreateLoop(points.data(), static_cast<int32>(points.size()));
    }
    else
    {
        // The peer wants a neighbour point beyond each end to smooth collisions there. Each end
        // segment is extended straight on: (0, 0), (1, 0) yields (-1, 0) and (2, 0).
        b2Vec2 prev = points[0] + (points[0] - points[1]);
        b2Vec2 next = points.back() + (points.back() - points[points.size() - 2]);
        chain.CreateChain(points.data(), static_cast<int32>(points.size()), prev, next);
    }
    b2FixtureDef def;
    def.shape = &chain;
    def.friction = friction;
    m_Impl->bodies[static_cast<size_t>(body)]->CreateFixture(&def);
}

void PeerWorld::AddJoint(PeerJointKind kind, int32_t bodyA, int32_t bodyB, float x, float y, float axisX,
    float axisY)
{
    b2Body* a = m_Impl->bodies[static_cast<size_t>(bodyA)];
    b2Body* b = m_Impl->bodies[static_cast<size_t>(bodyB)];
    b2Vec2 anchor(x, y);
    // Read by the wheel and prismatic cases; the other two ignore it.
    b2Vec2 axis(axisX, axisY);
    axis.Normalize();
    switch (kind)
    {
    case PeerJointKind::kRevolute:
    {
        b2RevoluteJointDef def;
        def.Initialize(a, b, anchor);
        m_Impl->world.CreateJoint(&def);
        break;
    }
    case PeerJointKind::kWeld:
    {
        b2WeldJointDef def;
        def.Initialize(a, b, anchor);
        m_Impl->world.CreateJoint(&def);
        break;
    }
    case PeerJointKind::kWheel:
    {
        b2WheelJointDef def;
        def.Initialize(a, b, anchor, axis);
        // Zero stiffness switches the suspension spring off, leaving the wheel free to slide along
        // the axis.
        def.stiffness = 0.0f;
        def.damping = 0.0f;
        m_Impl->world.CreateJoint(&def);
        break;
    }
    case PeerJointKind::kPrismatic:
    {
        b2PrismaticJointDef def;
        def.Initialize(a, b, anchor, axis);
        m_Impl->world.CreateJoint(&def);
        break;
    }
    }
}

void PeerWorld::SetContinuous(bool on)
{
    m_Impl->world.SetContinuousPhysics(on);
}

void PeerWorld::Step(float dt, int32_t velocityIterations, int32_t positionIterations)
{
    m_Impl->world.Step(dt, velocityIterations, positionIterations);
}

int32_t PeerWorld::GetBodyCount() const
{
    return static_cast<int32_t>(m_Impl->bodies.size());
}

void PeerWorld::GetPose(int32_t body, float* x, float* y, float* angle) const
{
    const b2Body* b = m_Impl->bodies[static_cast<size_t>(body)];
    *x = b->GetPosition().x;
    *y = b->GetPosition().y;
    *angle = b->GetAngle();
}

bool PeerWorld::IsAwake(int32_t body) const
{
    return m_Impl->bodies[static_cast<size_t>(body)]->IsAwake();
}

namespace
{
// Keeps the closest hit of a cast. Returning the fraction clips the ray there, so a later report
// can only be nearer and simply overwrites the last: hits at 0.7 and then 0.3 leave 0.3.
class ClosestRayCallback : public b2RayCastCallback
{
public:
    float ReportFixture(b2Fixture*, const b2Vec2&, const b2Vec2& normal, float fraction) override
    {
        hit = true;
        closest = fraction;
        closestNormal = normal;
        return fraction;
    }
    bool hit = false;
    float closest = 1.0f;
    b2Vec2 closestNormal = b2Vec2(0.0f, 0.0f);
};

class CountQueryCallback : public b2QueryCallback
{
public:
    bool ReportFixture(b2Fixture*) override
    {
        ++count;
        // True tells the peer to continue the query; false would end it at the first fixture.
        return true;
    }
    int32_t count = 0;
};
// Narrows the tree's candidates down to shapes that really touch the box. The tree stores enlarged
// boxes, so a candidate may still lie clear of it.
class OverlapQueryCallback : public b2QueryCallback
{
public:
    bool ReportFixture(b2Fixture* fixture) override
    {
        const b2Shape* shape = fixture->GetShape();
        for (int32_t child = 0; child < shape->GetChildCount(); ++child)
        {
            if (b2TestOverlap(&box, 0, shape, child, b2Transform(b2Vec2(0.0f, 0.0f), b2Rot(0.0f)),
                    fixture->GetBody()->GetTransform()))
            {
                ++count;
                // One touching child is enough, so a single report adds at most one.
                break;
            }
        }
        return true;
    }
    // Holds world coordinates, which is why it is tested under an identity transform. It must be
    // set before the query starts.
    b2PolygonShape box;
    int32_t count = 0;
};
} // namespace

// On a miss the fraction is 1 and the normal (0, 0).
bool PeerWorld::RayCastClosest(float x1, float y1, float x2, float y2, float* fraction, float* normal) const
{
    ClosestRayCallback callback;
    m_Impl->world.RayCast(&callback, b2Vec2(x1, y1), b2Vec2(x2, y2));
    *fraction = callback.closest;
    if (normal != nullptr)
    {
        normal[0] = callback.closestNormal.x;
        normal[1] = callback.closestNormal.y;
    }
    return callback.hit;
}

// Both bodies need at least one fixture. The peer puts new fixtures at the head of its list, so on
// a body with several this measures the one added last, and for a chain just its first segment.
float PeerWorld::FirstFixtureDistance(int32_t bodyA, int32_t bodyB, float* pointA, float* pointB) const
{
    const b2Body* a = m_Impl->bodies[size_t(bodyA)];
    const b2Body* b = m_Impl->bodies[size_t(bodyB)];
    b2DistanceInput input;
    input.proxyA.Set(a->GetFixtureList()->GetShape(), 0);
    input.proxyB.Set(b->GetFixtureList()->GetShape(), 0);
    input.transformA = a->GetTransform();
    input.transformB = b->GetTransform();
    input.useRadii = true;
    b2SimplexCache cache;
    // b2Distance reads the cache as a starting guess, so its count must be zeroed for a first
    // call.
    cache.count = 0;
    b2DistanceOutput output;
    b2Distance(&output, &cache, &input);
    pointA[0] = output.pointA.x;
    pointA[1] = output.pointA.y;
    pointB[0] = output.pointB.x;
    pointB[1] = output.pointB.y;
    return output.distance;
}

int32_t PeerWorld::QueryBoxCount(float lowerX, float lowerY, float upperX, float upperY) const
{
    CountQueryCallback callback;
    b2AABB box;
    box.lowerBound.Set(lowerX, lowerY);
    box.upperBound.Set(upperX, upperY);
    m_Impl->world.QueryAABB(&callback, box);
    return callback.count;
}
int32_t PeerWorld::QueryBoxOverlapCount(float cx, float cy, float hx, float hy) const
{
    OverlapQueryCallback callback;
    // The exact shape and the tree box below describe the same region; the tree box picks the
    // candidates, the shape decides.
    callback.box.SetAsBox(hx, hy, b2Vec2(cx, cy), 0.0f);
    b2AABB box;
    box.lowerBound.Set(cx - hx, cy - hy);
    box.upperBound.Set(cx + hx, cy + hy);
    m_Impl->world.QueryAABB(&callback, box);
    return callback.count;
}
} // namespace solverpeer
