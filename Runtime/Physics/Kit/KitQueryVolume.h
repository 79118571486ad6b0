#pragma once
// Private to the kit layer's sources: a sphere, box, capsule or convex mesh geometry as a Bullet
// convex shape of the caller's own (no allocation but for a convex mesh's points), for the volumes
// that queries move or place.
#include <algorithm>
#include <cmath>
#include <optional>

#include "Runtime/Physics/Kit/KitBullet.h"
#include "Runtime/Physics/Kit/KitMeshes.h"

struct KitQueryVolume
{
    btSphereShape sphere{1.0f};
    btBoxShape box{btVector3(1.0f, 1.0f, 1.0f)};
    btCapsuleShapeX capsule{1.0f, 1.0f};
    std::optional<btConvexHullShape> hull;
    btConvexShape* shape = nullptr;

    /// False for another geometry (a triangle mesh, a plane, a height field) or sizes that are not
    /// finite and not negative. `sharpBox` gives a box no margin (sharp corners for casts and
    /// overlaps); without it a box keeps Bullet's margin (fitted to thin boxes), which its
    /// penetration solver needs.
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
        else if (geometry.type == kKitGeometryConvexMesh && geometry.convexMesh != nullptr && IsFiniteVector(geometry.meshScale) &&
                 geometry.convexMesh->GetNbVertices() > 0)
        {
            // As the shape itself is built: the hull's points under the mesh scale, its inflation as margin.
            const KitConvexMesh& mesh = *geometry.convexMesh;
            hull.emplace(&mesh.GetVertices()[0].x, static_cast<int>(mesh.GetNbVertices()), static_cast<int>(sizeof(Vector3f)));
            hull->setLocalScaling(ToBullet(geometry.meshScale));
            hull->setMargin(mesh.GetInflation());
            shape = &*hull;
        }
        return shape != nullptr;
    }
};
