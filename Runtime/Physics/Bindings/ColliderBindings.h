#pragma once
// The collider family ("QueltEngine.Collider::...", 15 names, then the box's, the sphere's, the
// capsule's and the mesh collider's: 39 in all): the physics module's third registrar. Main
// thread, when the managed runtime starts.

void RegisterColliderBindings();
