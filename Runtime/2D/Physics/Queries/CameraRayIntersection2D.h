#pragma once
// The nearest 2D collider a 3D ray meets, in the record core code reads: what the camera's mouse
// events and lens flares ask of 2D physics, through the module interface or the physics query
// object. Reads the world only (automatic synchronisation is the caller's business), so job
// threads may ask while the main thread waits.
#include <cstdint>

struct PhysicsRayHit;

namespace Physics2DQueries
{
/// The ray from `origin` along `direction` over `length` (+infinity: 100,000 units) against the
/// colliders on `layerMask`; the hit's point lies on the collider's depth plane, its distance is
/// the ray parameter there. False (hit untouched) when nothing is met.
bool GetCameraRayIntersection(const float origin[3], const float direction[3], uint32_t layerMask, float length,
    PhysicsRayHit& hit);
} // namespace Physics2DQueries
