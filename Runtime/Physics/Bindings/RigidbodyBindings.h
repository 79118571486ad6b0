#pragma once
// The Rigidbody family ("QueltEngine.Rigidbody::...", 70 names) and ConstantForce's
// ("QueltEngine.ConstantForce::...", 8 names): the physics module's second registrar. Main thread,
// when the managed runtime starts.

void RegisterRigidbodyBindings();
