#pragma once
// Private to the kit layer's sources: a sphere, box or capsule geometry as a Bullet convex shape of
// the caller's own (no allocation), for the volumes that queries move or place.
#include <algorithm>
#include <cmath>

#include "Runtime/Physics/Kit/KitBullet.h"

struct KitQueryVolume
{
    btSphereShape sphere{1.0f};
    btBoxShape box{btVector3(1.0f, 1.0f, 1.0f)};
    btCapsuleShapeX capsule{1.0f, 1.0f};
    btConvexShape* shape = nullptr;

    /// False for another geometry or sizes that are not finite and not negative. `sharpBox` gives
    /// a box no margin (sharp corners for casts and overlaps); without it a box keeps Bullet's
    /// margin (fitted to thin boxes), which its penetration solver needs.
    bool Set(const KitGeometry& geometry, bool sharpBox = true)
    {
        shape = nullptr;
        if (geometry.type == kKitGeometrySphere && std::isfinite(geometry.radius) && geometry.radius >= 0.0f)
        {
            sphere.setUnscaledRadius(geometry.radius);
            shape = &sphere;
        }
        else if (geometry.type == kKitGeometryBox && IsFiniteVector(geometry.halfExtents) && geometry.halfExtents.x >= 0.0f &&
                 geometry.halfExtents.y >= 0.0f && geometry.halfExtents.z >= 0.0f)
        {
            const Vector3f& h = geometry.halfExtents;
            box = btBoxShape(ToBullet(h));
            // Bullet rounds a box's corners by its margin.
            const float smallest = std::min(h.x, std::min(h.y, h.z));
            if (sharpBox)
                box.setMargin(0.0f);
            else if (smallest * 0.2f < box.getMargin())
                box.setMargin(smallest * 0.2f);
            shape = &box;
        }
        else if (geometry.type == kKitGeometryCapsule && std::isfinite(geometry.radius) && std::isfinite(geometry.halfHeight) &&
                 geometry.radius >= 0.0f && geometry.halfHeight >= 0.0f)
        {
            capsule = btCapsuleShapeX(geometry.radius, 2.0f * geometry.halfHeight);
            shape = &capsule;
        }
        return shape != nullptr;
    }
};
