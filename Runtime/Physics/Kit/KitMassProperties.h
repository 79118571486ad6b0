#pragma once
// Mass, centre of mass and inertia of a kit body from the volumes of its shapes: each geometry's
// own volume integral, moved to the shape's local pose and summed, then turned to principal axes
// (the body's mass frame). Main thread.
#include <cstdint>

#include "Runtime/Physics/Kit/KitTypes.h"

class KitRigidDynamic;

/// The volume, centre and inertia of a shape or a group of shapes at unit density in one frame;
/// the tensor is about the centre, stored row by row.
struct KitMassProperties
{
    double volume = 0.0;
    double centre[3] = {0.0, 0.0, 0.0};
    double inertia[9] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
};

/// The unit-density properties of one geometry in its own frame (a convex mesh: the hull of its
/// scaled vertices); false for a geometry without a volume (a plane, a height field, a triangle
/// mesh, a flat hull).
bool ComputeGeometryMassProperties(const KitGeometry& geometry, KitMassProperties& out);

/// Distributes `mass` over the body's simulation shapes by their volumes and gives the body the
/// resulting centre of mass (or `massLocalPosition` when given, the tensor then taken about it),
/// principal axes and mass-space tensor. Trigger shapes count only with
/// `includeNonSimulationShapes`. Without any shape that counts the body gets the mass, the centre
/// (given or zero) and the tensor (mass, mass, mass). False (reported, nothing changed) for a mass
/// or position that is not finite, or a mass that is not positive.
bool KitSetMassAndUpdateInertia(KitRigidDynamic& body, float mass, const Vector3f* massLocalPosition = nullptr,
    bool includeNonSimulationShapes = false);

/// As KitSetMassAndUpdateInertia with the mass that `density` gives the counted shapes' volume.
/// False (reported, nothing changed) for a density that is not finite and positive, or when no
/// shape has a volume.
bool KitUpdateMassAndInertia(KitRigidDynamic& body, float density, const Vector3f* massLocalPosition = nullptr,
    bool includeNonSimulationShapes = false);
