#include "Runtime/Physics/Kit/KitMassProperties.h"

#include <algorithm>
#include <cmath>

#include <LinearMath/btConvexHullComputer.h>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitBullet.h"
#include "Runtime/Physics/Kit/KitMeshes.h"
#include "Runtime/Physics/Kit/KitPhysics.h"
#include "Runtime/Physics/Kit/KitShape.h"

namespace
{
constexpr double kPi = 3.14159265358979323846;

void SetDiagonal(KitMassProperties& out, double x, double y, double z)
{
    std::fill(out.inertia, out.inertia + 9, 0.0);
    out.inertia[0] = x;
    out.inertia[4] = y;
    out.inertia[8] = z;
}

// The shape's properties in the actor frame: the tensor turned by the pose's rotation (R I Rt),
// the centre moved with the pose.
KitMassProperties ToActorFrame(const KitMassProperties& local, const KitTransform& pose)
{
    const btMatrix3x3 rotation(ToBullet(pose.q));
    double r[9];
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            r[row * 3 + column] = rotation[row][column];
    KitMassProperties out;
    out.volume = local.volume;
    for (int row = 0; row < 3; ++row)
    {
        double c = pose.p[row];
        for (int k = 0; k < 3; ++k)
            c += r[row * 3 + k] * local.centre[k];
        out.centre[row] = c;
        for (int column = 0; column < 3; ++column)
        {
            double sum = 0.0;
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b)
                    sum += r[row * 3 + a] * local.inertia[a * 3 + b] * r[column * 3 + b];
            out.inertia[row * 3 + column] = sum;
        }
    }
    return out;
}

// Adds the tensor of `part` about `point` (its own tensor plus the parallel-axis term).
void AddInertiaAbout(const KitMassProperties& part, const double point[3], double inertia[9])
{
    const double d[3] = {part.centre[0] - point[0], part.centre[1] - point[1], part.centre[2] - point[2]};
    const double d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            inertia[row * 3 + column] +=
                part.inertia[row * 3 + column] + part.volume * ((row == column ? d2 : 0.0) - d[row] * d[column]);
}

bool CountsForMass(const KitShape& shape, bool includeNonSimulationShapes)
{
    if (includeNonSimulationShapes)
        return true;
    return (shape.GetFlags() & (kKitShapeSimulation | kKitShapeTrigger)) == kKitShapeSimulation;
}

// The unit-density properties of the body's counted shapes in the actor frame, the tensor about
// `about` when given, else about their centre.
KitMassProperties SumShapes(const KitRigidDynamic& body, const Vector3f* about, bool includeNonSimulationShapes)
{
    KitMassProperties sum;
    double weighted[3] = {0.0, 0.0, 0.0};
    // Two passes (centre, then tensor) without keeping every shape's record: the second pass
    // computes each shape again, which costs less than a list for the few shapes a body has.
    for (int pass = 0; pass < 2; ++pass)
    {
        for (uint32_t i = 0; i < body.GetNbShapes(); ++i)
        {
            const KitShape& shape = *body.GetShape(i);
            KitMassProperties local;
            if (!CountsForMass(shape, includeNonSimulationShapes) || !ComputeGeometryMassProperties(shape.GetGeometry(), local))
                continue;
            const KitMassProperties part = ToActorFrame(local, shape.GetLocalPose());
            if (pass == 0)
            {
                sum.volume += part.volume;
                for (int axis = 0; axis < 3; ++axis)
                    weighted[axis] += part.volume * part.centre[axis];
            }
            else
                AddInertiaAbout(part, sum.centre, sum.inertia);
        }
        if (pass == 0)
        {
            for (int axis = 0; axis < 3; ++axis)
                sum.centre[axis] = about != nullptr ? (*about)[axis] : (sum.volume > 0.0 ? weighted[axis] / sum.volume : 0.0);
        }
    }
    return sum;
}

// Gives the body its mass frame and tensor from unit-density properties scaled to `mass`.
void ApplyMassProperties(KitRigidDynamic& body, float mass, const KitMassProperties& unit)
{
    KitTransform frame;
    frame.p = Vector3f(static_cast<float>(unit.centre[0]), static_cast<float>(unit.centre[1]), static_cast<float>(unit.centre[2]));
    Vector3f diagonal(mass, mass, mass);
    if (unit.volume > 0.0)
    {
        const double density = mass / unit.volume;
        btMatrix3x3 tensor;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                tensor[row][column] = static_cast<btScalar>(unit.inertia[row * 3 + column] * density);
        // The principal axes: rotation * diagonal * rotation^T gives the tensor back.
        btMatrix3x3 rotation;
        rotation.setIdentity();
        tensor.diagonalize(rotation, 1e-9f, 24);
        btQuaternion q;
        rotation.getRotation(q);
        q.normalize();
        frame.q = FromBullet(q);
        for (int axis = 0; axis < 3; ++axis)
            diagonal[axis] = std::max(0.0f, static_cast<float>(tensor[axis][axis]));
    }
    body.SetMass(mass);
    body.SetCMassLocalPose(frame);
    body.SetMassSpaceInertiaTensor(diagonal);
}
// The hull of the scaled points cut into tetrahedra from their mean: volume, centre and tensor
// summed from each one's exact integrals. A hull cooked inflated weighs as its core.
bool ComputeHullMassProperties(const KitConvexMesh& mesh, const Vector3f& scale, KitMassProperties& out)
{
    const uint32_t count = mesh.GetNbVertices();
    if (count < 4)
        return false;
    dynamic_array<double> points(kMemTempAlloc);
    points.resize_uninitialized(size_t(count) * 3);
    double mean[3] = {0.0, 0.0, 0.0};
    for (uint32_t i = 0; i < count; ++i)
        for (int axis = 0; axis < 3; ++axis)
        {
            points[i * 3 + axis] = double(mesh.GetVertices()[i][axis]) * scale[axis];
            mean[axis] += points[i * 3 + axis] / count;
        }
    btConvexHullComputer hull;
    hull.compute(points.data(), int(3 * sizeof(double)), int(count), 0.0f, 0.0f);
    // The integral of x xᵀ over a tetrahedron with a corner at the origin and edges a, b, c is
    // det[a b c] · A · K · Aᵀ, K = (1 + δij) / 120.
    double volume = 0.0;
    double first[3] = {0.0, 0.0, 0.0};
    double second[9] = {};
    for (int face = 0; face < hull.faces.size(); ++face)
    {
        const btConvexHullComputer::Edge* start = &hull.edges[hull.faces[face]];
        const btConvexHullComputer::Edge* edge = start->getNextEdgeOfFace();
        const btVector3& anchor = hull.vertices[start->getSourceVertex()];
        for (; edge->getNextEdgeOfFace() != start; edge = edge->getNextEdgeOfFace())
        {
            const btVector3& p1 = hull.vertices[edge->getSourceVertex()];
            const btVector3& p2 = hull.vertices[edge->getTargetVertex()];
            const double a[3] = {anchor.x() - mean[0], anchor.y() - mean[1], anchor.z() - mean[2]};
            const double b[3] = {p1.x() - mean[0], p1.y() - mean[1], p1.z() - mean[2]};
            const double c[3] = {p2.x() - mean[0], p2.y() - mean[1], p2.z() - mean[2]};
            const double det = a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
            volume += det / 6.0;
            for (int row = 0; row < 3; ++row)
            {
                first[row] += det / 24.0 * (a[row] + b[row] + c[row]);
                for (int column = 0; column < 3; ++column)
                    second[row * 3 + column] += det / 120.0 *
                        (a[row] * a[column] + b[row] * b[column] + c[row] * c[column] +
                            (a[row] + b[row] + c[row]) * (a[column] + b[column] + c[column]));
            }
        }
    }
    // The faces wind one way throughout: a negative sum is the same hull turned inside out.
    if (volume < 0.0)
    {
        volume = -volume;
        for (double& value : first)
            value = -value;
        for (double& value : second)
            value = -value;
    }
    if (!(volume > 0.0) || !std::isfinite(volume))
        return false;
    out.volume = volume;
    double centre[3];
    for (int axis = 0; axis < 3; ++axis)
    {
        centre[axis] = first[axis] / volume;
        out.centre[axis] = centre[axis] + mean[axis];
    }
    // The second moment about the centre, then the tensor: trace · 1 − moment.
    double moment[9];
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            moment[row * 3 + column] = second[row * 3 + column] - volume * centre[row] * centre[column];
    const double trace = moment[0] + moment[4] + moment[8];
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            out.inertia[row * 3 + column] = (row == column ? trace : 0.0) - moment[row * 3 + column];
    return true;
}
} // namespace

bool ComputeGeometryMassProperties(const KitGeometry& geometry, KitMassProperties& out)
{
    out = KitMassProperties();
    if (geometry.type == kKitGeometrySphere)
    {
        const double r = geometry.radius;
        out.volume = 4.0 / 3.0 * kPi * r * r * r;
        const double i = 0.4 * out.volume * r * r;
        SetDiagonal(out, i, i, i);
        return true;
    }
    if (geometry.type == kKitGeometryBox)
    {
        const double x = geometry.halfExtents.x, y = geometry.halfExtents.y, z = geometry.halfExtents.z;
        out.volume = 8.0 * x * y * z;
        SetDiagonal(out, out.volume * (y * y + z * z) / 3.0, out.volume * (x * x + z * z) / 3.0, out.volume * (x * x + y * y) / 3.0);
        return true;
    }
    if (geometry.type == kKitGeometryCapsule)
    {
        // A cylinder along X and two half balls, each half ball's tensor moved from its own
        // centroid (3r/8 from its flat face) to the capsule's centre.
        const double r = geometry.radius, h = geometry.halfHeight;
        const double cylinder = kPi * r * r * 2.0 * h;
        const double balls = 4.0 / 3.0 * kPi * r * r * r;
        out.volume = cylinder + balls;
        const double along = cylinder * r * r * 0.5 + balls * 0.4 * r * r;
        const double across = cylinder * (r * r * 0.25 + h * h / 3.0) + balls * (0.4 * r * r + h * h + 0.75 * h * r);
        SetDiagonal(out, along, across, across);
        return true;
    }
    if (geometry.type == kKitGeometryConvexMesh && geometry.convexMesh != nullptr)
        return ComputeHullMassProperties(*geometry.convexMesh, geometry.meshScale, out);
    return false;
}

bool KitSetMassAndUpdateInertia(KitRigidDynamic& body, float mass, const Vector3f* massLocalPosition, bool includeNonSimulationShapes)
{
    MutexAutoLock lock(KitLock());
    if (!std::isfinite(mass) || !(mass > 0.0f) || (massLocalPosition != nullptr && !IsFiniteVector(*massLocalPosition)))
    {
        if (KitPhysics* physics = KitPhysics::Get())
            physics->ReportError(kKitErrorInvalidParameter, "KitSetMassAndUpdateInertia: the mass must be finite and positive and the position finite", __FILE__, __LINE__);
        return false;
    }
    ApplyMassProperties(body, mass, SumShapes(body, massLocalPosition, includeNonSimulationShapes));
    return true;
}

bool KitUpdateMassAndInertia(KitRigidDynamic& body, float density, const Vector3f* massLocalPosition, bool includeNonSimulationShapes)
{
    MutexAutoLock lock(KitLock());
    KitPhysics* physics = KitPhysics::Get();
    if (!std::isfinite(density) || !(density > 0.0f) || (massLocalPosition != nullptr && !IsFiniteVector(*massLocalPosition)))
    {
        if (physics != nullptr)
            physics->ReportError(kKitErrorInvalidParameter, "KitUpdateMassAndInertia: the density must be finite and positive and the position finite", __FILE__, __LINE__);
        return false;
    }
    const KitMassProperties unit = SumShapes(body, massLocalPosition, includeNonSimulationShapes);
    const double mass = unit.volume * density;
    if (!(mass > 0.0) || !std::isfinite(static_cast<float>(mass)))
    {
        if (physics != nullptr)
            physics->ReportError(kKitErrorInvalidParameter, "KitUpdateMassAndInertia: the shapes give no finite positive mass", __FILE__, __LINE__);
        return false;
    }
    ApplyMassProperties(body, static_cast<float>(mass), unit);
    return true;
}
