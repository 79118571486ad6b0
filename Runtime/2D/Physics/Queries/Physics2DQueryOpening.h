#pragma once
// What opens every 2D query: a world without colliders answers nothing, and pending Transform
// changes reach the solver first when automatic synchronisation is on.
namespace solver2d
{
class b2PhysicsWorld;
}

/// The world to search, after the automatic synchronisation; null when it holds nothing but a
/// bare ground body (or there is none).
solver2d::b2PhysicsWorld* OpenPhysics2DQuery();
/// The same test without the synchronisation (ray intersections from job threads).
solver2d::b2PhysicsWorld* GetPhysics2DQueryWorld();
