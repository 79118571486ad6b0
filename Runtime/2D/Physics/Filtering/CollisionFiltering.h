#pragma once
// The script-facing operations that change which colliders collide, and that make the contacts
// that exist already obey the change at the next step: pairs ignored by name, and the layer
// collision matrix of the 2D physics settings. All work on the installed manager and settings and
// do nothing without them. Main thread.
#include <cstdint>

class Collider2D;

/// Ignores (or stops ignoring) the pair in either argument order, then both colliders re-filter
/// their fixtures and wake their bodies. Nothing for a null collider or the same one twice.
void Physics2DIgnoreCollision(Collider2D* a, Collider2D* b, bool ignore);
/// False for a null collider or the same one twice.
bool Physics2DGetIgnoreCollision(const Collider2D* a, const Collider2D* b);
/// The settings' matrix first (which refuses layers outside 0-31), then every fixture of every
/// body whose Rigidbody2D's GameObject is on one of the two layers re-filters.
void Physics2DIgnoreLayerCollision(int32_t layerA, int32_t layerB, bool ignore);
bool Physics2DGetIgnoreLayerCollision(int32_t layerA, int32_t layerB);
/// Only pairs made after the change obey it.
void Physics2DSetLayerCollisionMask(int32_t layer, uint32_t mask);
uint32_t Physics2DGetLayerCollisionMask(int32_t layer);
