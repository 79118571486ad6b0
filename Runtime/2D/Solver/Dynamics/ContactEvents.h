#pragma once
// The two interfaces through which a world asks whether two fixtures may collide and reports what
// its contacts do. The 2D physics manager implements both and installs them in its world; a world
// without them uses the default filter (Fixture.h's rule) and a receiver that does nothing.
// Events are raised from inside the step, on the main thread, while the world is locked.
#include <cstdint>

namespace solver2d
{
class b2Fixture;
class b2PairContact;
struct b2ContactManifold;

class b2PairFilter
{
public:
    virtual ~b2PairFilter() = default;
    virtual bool AllowPair(b2Fixture* fixtureA, b2Fixture* fixtureB);
};

/// The impulses the solver applied at a contact's points in one solve.
struct b2PairImpulseReport
{
    float normalImpulses[2];
    float tangentImpulses[2];
    int32_t count;
};

class b2ContactEvents
{
public:
    virtual ~b2ContactEvents() = default;
    virtual void OnTouchBegin(b2PairContact* contact) {}
    virtual void OnTouchEnd(b2PairContact* contact) {}
    /// May clear the contact's enabled bit (and set keep-disabled) to keep it out of the solve.
    virtual void BeforeSolve(b2PairContact* contact, const b2ContactManifold* previousManifold) {}
    virtual void AfterSolve(b2PairContact* contact, const b2PairImpulseReport* report) {}
};

/// The process-wide defaults a new pair manager starts with.
b2PairFilter* GetDefaultPairFilter();
b2ContactEvents* GetDefaultContactEvents();
} // namespace solver2d
