#pragma once
// The joint family ("QueltEngine.Joint::...", 24 names, then the spring, hinge, character and
// configurable joints': 130 in all): the physics module's last registrar. Main thread, when the
// managed runtime starts.

void RegisterJointBindings();
