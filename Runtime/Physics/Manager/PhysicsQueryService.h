#pragma once
// The physics query object other modules reach 3D physics through (particles, camera picking,
// lens flares): the closest and all-hits ray casts, the GameObject of a hit, the particle world
// collision with its forces and the particle trigger test, and the transform synchronisation. The slot is shared
// with 2D physics: when the 2D module published its object first, its half is forwarded to it and
// it gets the slot back at clean-up. Main thread.

/// Publishes the object (physics start-up).
void CreatePhysicsQueryService();
/// Withdraws it and puts back what it replaced (physics shutdown).
void DestroyPhysicsQueryService();
