#pragma once
// The Physics family ("QueltEngine.Physics::...", 56 names, then "QueltEngine.RaycastHit::..." and
// "QueltEngine.ContactPoint::...", one each): the first registrar the physics module runs. Main
// thread, when the managed runtime starts.

void RegisterPhysicsBindings();
