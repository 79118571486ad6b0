#pragma once
// The wheel family ("QueltEngine.WheelCollider::...", 30 names), registered apart from the
// physics module's own families by the vehicles module's script-binding entry. Main thread, when
// the managed runtime starts.

void RegisterWheelColliderBindings();
