#pragma once
// The capsule collider's part of primitive creation: the physics module installs an object that
// sets a capsule collider's height and hands every other step to the object installed before it
// (the rendering layer's), which it puts back at clean-up. Main thread.

/// Installs the object (physics module start-up); nothing when it is installed already.
void InstallCapsulePrimitiveServices();
/// Puts back what it replaced (physics module clean-up).
void RemoveCapsulePrimitiveServices();
