#pragma once
// What the 2D physics manager lends the rest of 2D physics: the solver world it owns and its
// clean-up of contacts while the simulation is stopped. The manager installs them when it creates
// its world and withdraws them when it destroys it; until then there is no world, so the settings
// only store their gravity and nothing clears contacts. Main thread.
namespace solver2d
{
class b2PhysicsWorld;
}

struct Physics2DWorldServices
{
    /// The manager's world (null while it has none).
    solver2d::b2PhysicsWorld* (*getWorld)();
    /// Drops the contacts a stopped simulation keeps, once the settings were applied.
    void (*clearContactsWhileStopped)();
};

/// The installer keeps `services` alive while installed; null withdraws them.
void SetPhysics2DWorldServices(const Physics2DWorldServices* services);
/// The installed manager's world; null without one.
solver2d::b2PhysicsWorld* GetPhysics2DWorld();
/// Nothing while no manager is installed.
void ClearContactsWhileStopped();
