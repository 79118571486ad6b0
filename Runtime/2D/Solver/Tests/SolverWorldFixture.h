/*
 * Gives each test a world with normal gravity whose contact events land in a recorder, plus
 * helpers that add bodies and shapes and step it. During RunStep the world calls the recorder,
 * which stores the event and then runs the test's hook. The world owns the bodies and fixtures, so
 * pointers to them end with it, whereas the body owners and the recorder belong to the test object
 * and must outlive the world.
 */
#pragma once
// A world in one line for the solver's tests, with a test owner for dynamic bodies and a receiver
// that records every contact event.
#include <memory>
#include <vector>

#include "Runtime/2D/Solver/Dynamics/ContactEvents.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"
#include "Runtime/2D/Solver/Dynamics/PairContact.h"
#include "Runtime/2D/Solver/Dynamics/PhysicsWorld.h"
#include "Runtime/2D/Solver/Shapes/CircleShape.h"
#include "Runtime/2D/Solver/Shapes/PolygonShape.h"
#include "Runtime/2D/Solver/Tests/SolverTestFixture.h"
#include "Runtime/2D/Solver/TestSupport/TestBodyOwner.h"

namespace solver2d
{
/// Records every event in order; an optional hook runs inside each.
class RecordingContactEvents : public b2ContactEvents
{
public:
    enum Kind
    {
        kBegin,
        kEnd,
        kBefore,
        kAfter,
    };
    struct Event
    {
        Kind kind;
        // Not owned: once the world has destroyed the contact, this may be compared but not
        // followed.
        b2PairContact* contact;
        // A copy, so it stays readable after the callback; only kAfter events fill it in.
        b2PairImpulseReport report;
    };

    void OnTouchBegin(b2PairContact* contact) override { Record(kBegin, contact, nullptr); }
    void OnTouchEnd(b2PairContact* contact) override { Record(kEnd, contact, nullptr); }
    void BeforeSolve(b2PairContact* contact, const b2ContactManifold*) override { Record(kBefore, contact, nullptr); }
    void AfterSolve(b2PairContact* contact, const b2PairImpulseReport* report) override
    {
        Record(kAfter, contact, report);
    }

    int32_t Count(Kind kind) const
    {
        int32_t count = 0;
        for (const Event& event : events)
            count += event.kind == kind ? 1 : 0;
        return count;
    }

    // Grows over all steps, as the recorder never clears it.
    std::vector<Event> events;
    /// Runs inside every event, after it is recorded.
    void (*hook)(RecordingContactEvents* self, Kind kind, b2PairContact* contact) = nullptr;
    // Not touched by the recorder. The hook is a plain function pointer and can't capture, so a
    // test can pass it state here, reached through self.
    void* user = nullptr;

private:
    void Record(Kind kind, b2PairContact* contact, const b2PairImpulseReport* report)
    {
        Event event = {kind, contact, {}};
        if (report != nullptr)
            event.report = *report;
        // Stored before the hook runs, so the hook finds its own event at events.back(). The push
        // may move the vector, so references to earlier events don't last.
        events.push_back(event);
        if (hook != nullptr)
            hook(this, kind, contact);
    }
};

class SolverWorldTest : public SolverTest
{
protected:
    void SetUp() override
    {
        // Runs first because it expects zero live Physics2D bytes, which the new world would
        // upset.
        SolverTest::SetUp();
        world = std::make_unique<b2PhysicsWorld>(b2Vec2{0.0f, -9.81f});
        world->SetContactEvents(&events);
    }
    void TearDown() override
    {
        // The world must be gone before the base class checks for leaks.
        world.reset();
        SolverTest::TearDown();
    }

    static b2BodyDef BodyDef(b2BodyType type, b2Vec2 position, float angle = 0.0f)
    {
        b2BodyDef def = {};
        def.type = type;
        def.position = position;
        def.angle = angle;
        def.allowSleep = true;
        def.awake = true;
        def.active = true;
        def.gravityScale = 1.0f;
        return def;
    }

    b2Body* AddBody(b2BodyType type, b2Vec2 position, float angle = 0.0f)
    {
        b2BodyDef def = BodyDef(type, position, angle);
        if (type == kDynamicBody)
        {
            // Held by pointer, so an owner's address stays valid when the vector grows.
            owners.push_back(std::make_unique<TestBodyOwner>());
            def.owner = owners.back().get();
        }
        return world->CreateBody(def);
    }

    static b2FixtureDef FixtureDef(const b2Shape* shape, float density, float friction = 0.2f)
    {
        b2FixtureDef def = {};
        def.shape = shape;
        def.density = density;
        def.friction = friction;
        return def;
    }

    // Takes half extents: 1 and 0.1 give a plank 2 long and 0.2 high. The shape is a local, so the
    // fixture must not hold on to the pointer in its definition.
    b2Fixture* AddBox(b2Body* body, float hx, float hy, float density = 1.0f, float friction = 0.2f)
    {
        b2PolygonShape box;
        box.SetRectangle(hx, hy);
        return body->CreateFixture(FixtureDef(&box, density, friction), true);
    }

    b2Fixture* AddCircle(b2Body* body, float radius, float density = 1.0f, bool sensor = false)
    {
        b2CircleShape circle;
        circle.m_radius = radius;
        b2FixtureDef def = FixtureDef(&circle, density);
        def.isSensor = sensor;
        return body->CreateFixture(def, true);
    }

    // At the default time step, Step(50) simulates one second.
    void Step(int32_t count = 1, float dt = 0.02f)
    {
        for (int32_t i = 0; i < count; ++i)
            world->RunStep(dt, 8, 3);
    }

    // The cast is unchecked: use it only on bodies whose owner is a TestBodyOwner, such as the
    // dynamic ones from AddBody.
    static TestBodyOwner* OwnerOf(b2Body* body) { return static_cast<TestBodyOwner*>(body->m_Owner); }

    RecordingContactEvents events;
    std::vector<std::unique_ptr<TestBodyOwner>> owners;
    // Declared last, so it is destroyed before the owners and the recorder it points to, even if
    // TearDown has not reset it.
    std::unique_ptr<b2PhysicsWorld> world;
};
} // namespace solver2d
