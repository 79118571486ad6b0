// The 2D solver: a world of up to 64 bodies of every type with fixtures of every shape type (finite
// coordinates within +-1,000,000, as the colliders pass them), stepped with dt from {0, 0.02, 1/60},
// then 16 ray casts and 16 box queries. Promise: no crash, no read outside an array, no hang, and
// once the world is gone every block is returned ("Physics2D" back to 0).
//
// A world steps 120 times while it holds at most 8 bodies, and fewer the more it holds, so that
// bodies times steps stays within 960: a crowded world's faults (pair and pool growth, contacts
// of every shape pair) show in its first steps, a sparse one's (sleep after half a second, fast
// bodies' time of impact, long drifts to huge coordinates) need the long run. A world of 64 bodies
// steps 15 times; one of 24, 40 times, about the half second of rest after which a body sleeps.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "Fuzz/FuzzByteReader.h"
#include "Fuzz/FuzzCheck.h"
#include "Runtime/2D/Solver/Common/SolverSettings.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"
#include "Runtime/2D/Solver/Dynamics/PhysicsWorld.h"
#include "Runtime/2D/Solver/Shapes/CapsuleShape.h"
#include "Runtime/2D/Solver/Shapes/ChainShape.h"
#include "Runtime/2D/Solver/Shapes/CircleShape.h"
#include "Runtime/2D/Solver/Shapes/EdgeShape.h"
#include "Runtime/2D/Solver/Shapes/PolygonShape.h"
#include "Runtime/Memory/Allocation.h"

namespace solver2d
{
namespace
{
constexpr int32_t kMostSteps = 120;
constexpr int32_t kBodyStepBudget = 960;

class FuzzBodyOwner final : public b2BodyOwner
{
public:
    bool UsesAutoMass() const override { return autoMass; }
    float GetOwnerMass() const override { return mass; }
    void SetOwnerMass(float value) override { mass = value; }
    bool GetScriptInertia(float*) const override { return false; }
    bool GetScriptCenterOfMass(b2Vec2*) const override { return false; }
    void OnMassChanged(bool) override {}
    bool autoMass = true;
    float mass = 1.0f;
};

// A finite coordinate within +-1,000,000, mostly small.
float FuzzCoordinate(FuzzByteReader& in)
{
    static const float kScales[4] = {1.0f, 10.0f, 1000.0f, 1000000.0f};
    float scale = kScales[in.Byte() & 3];
    return static_cast<float>(in.I32()) / 2147483648.0f * scale;
}

float FuzzUnit(FuzzByteReader& in)
{
    return static_cast<float>(in.Byte()) / 255.0f;
}

b2Vec2 FuzzPoint(FuzzByteReader& in)
{
    float x = FuzzCoordinate(in);
    float y = FuzzCoordinate(in);
    return {x, y};
}

void AddFuzzFixture(FuzzByteReader& in, b2Body* body)
{
    b2FixtureDef def = {};
    def.density = FuzzUnit(in) * 10.0f;
    def.friction = FuzzUnit(in);
    def.restitution = FuzzUnit(in);
    def.isSensor = (in.Byte() & 7) == 0;
    def.filter.groupIndex = static_cast<int16_t>(static_cast<int8_t>(in.Byte()) % 3);

    b2CircleShape circle;
    b2EdgeShape edge;
    b2PolygonShape polygon;
    b2ChainShape chain;
    b2CapsuleShape capsule;
    float radius = FuzzUnit(in) * (in.Byte() & 1 ? 1.0f : 0.05f);
    switch (in.Below(5))
    {
    case 0:
        circle.m_p = FuzzPoint(in);
        circle.m_radius = radius;
        def.shape = &circle;
        break;
    case 1:
    {
        b2Vec2 a = FuzzPoint(in);
        b2Vec2 b = FuzzPoint(in);
        edge.Set(a, b);
        if (in.Byte() & 1)
        {
            edge.m_hasVertex0 = true;
            edge.m_vertex0 = FuzzPoint(in);
        }
        if (in.Byte() & 1)
        {
            edge.m_hasVertex3 = true;
            edge.m_vertex3 = FuzzPoint(in);
        }
        edge.m_radius = radius;
        def.shape = &edge;
        break;
    }
    case 2:
    {
        b2Vec2 points[12];
        int32_t count = static_cast<int32_t>(in.Below(13));
        for (int32_t i = 0; i < count; ++i)
            points[i] = FuzzPoint(in);
        polygon.Set(points, count);
        polygon.m_radius = in.Byte() & 1 ? radius : b2DefaultContactOffset;
        def.shape = &polygon;
        break;
    }
    case 3:
    {
        b2Vec2 points[20];
        int32_t count = static_cast<int32_t>(in.Below(21));
        for (int32_t i = 0; i < count; ++i)
            points[i] = FuzzPoint(in);
        if (in.Byte() & 1)
            chain.CreateClosedChain(points, count);
        else
            chain.CreateChain(points, count);
        chain.m_radius = in.Byte() & 1 ? radius : b2DefaultContactOffset;
        def.shape = &chain;
        break;
    }
    default:
    {
        b2Vec2 a = FuzzPoint(in);
        b2Vec2 b = FuzzPoint(in);
        capsule.Set(a, b, radius);
        def.shape = &capsule;
        break;
    }
    }
    body->CreateFixture(def, true);
}

class CountingRayReceiver final : public b2RayCastReceiver
{
public:
    explicit CountingRayReceiver(uint8_t mode) : m_Mode(mode) {}
    float ReportHit(b2Fixture* fixture, const b2Vec2&, const b2Vec2&, float fraction) override
    {
        QUELT_FUZZ_CHECK(fixture != nullptr && fixture->GetBody() != nullptr, "a ray hit names no fixture");
        switch (m_Mode % 4)
        {
        case 0: return fraction;
        case 1: return 1.0f;
        case 2: return 0.0f;
        default: return -1.0f;
        }
    }

private:
    uint8_t m_Mode;
};

class CountingQueryReceiver final : public b2FixtureQueryReceiver
{
public:
    bool ReportFixture(b2Fixture* fixture) override
    {
        QUELT_FUZZ_CHECK(fixture != nullptr && fixture->GetBody() != nullptr, "a query names no fixture");
        return ++m_Count < 1000;
    }

private:
    int32_t m_Count = 0;
};
void RunSolverFuzzInput(const uint8_t* data, size_t size)
{
    FuzzByteReader in(data, size);
    {
        std::vector<std::unique_ptr<FuzzBodyOwner>> owners;
        auto world = std::make_unique<b2PhysicsWorld>(b2Vec2{0.0f, -9.81f});
        int32_t bodyCount = static_cast<int32_t>(in.Below(65));
        for (int32_t i = 0; i < bodyCount; ++i)
        {
            b2BodyDef def = {};
            def.type = static_cast<b2BodyType>(in.Below(3));
            def.position = FuzzPoint(in);
            def.angle = FuzzCoordinate(in);
            def.linearVelocity = FuzzPoint(in);
            def.angularVelocity = FuzzCoordinate(in);
            def.allowSleep = (in.Byte() & 1) != 0;
            def.awake = true;
            def.bullet = (in.Byte() & 1) != 0;
            def.active = (in.Byte() & 15) != 0;
            def.gravityScale = 1.0f;
            def.fixedRotation = (in.Byte() & 7) == 0;
            if (def.type == kDynamicBody)
            {
                owners.push_back(std::make_unique<FuzzBodyOwner>());
                owners.back()->autoMass = (in.Byte() & 3) != 0;
                owners.back()->mass = 0.5f + FuzzUnit(in) * 10.0f;
                def.owner = owners.back().get();
            }
            b2Body* body = world->CreateBody(def);
            int32_t fixtureCount = 1 + static_cast<int32_t>(in.Below(3));
            for (int32_t f = 0; f < fixtureCount; ++f)
                AddFuzzFixture(in, body);
        }

        static const float kSteps[3] = {0.0f, 0.02f, 1.0f / 60.0f};
        const int32_t steps = std::min(kMostSteps, kBodyStepBudget / std::max(bodyCount, int32_t(1)));
        for (int32_t step = 0; step < steps; ++step)
            world->RunStep(kSteps[in.Below(3)], 8, 3);

        for (int32_t i = 0; i < 16; ++i)
        {
            CountingRayReceiver receiver(in.Byte());
            b2Vec2 p1 = FuzzPoint(in);
            b2Vec2 p2 = FuzzPoint(in);
            world->CastRay(&receiver, p1, p2);
        }
        for (int32_t i = 0; i < 16; ++i)
        {
            CountingQueryReceiver receiver;
            b2Vec2 a = FuzzPoint(in);
            b2Vec2 b = FuzzPoint(in);
            world->QueryBounds(&receiver, {Min(a, b), Max(a, b)});
        }
    }
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemPhysics2D) == 0, "the world left Physics2D blocks behind");
}
} // namespace
} // namespace solver2d

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    solver2d::RunSolverFuzzInput(data, size);
    return 0;
}
