// The internal calls of the managed GeometryUtility class: a box tested against a script's planes,
// the six frustum planes of a matrix written into a script's array, and the bounds of transformed
// points. The plane array that receives the frustum must hold six planes; a shorter or null one is
// refused before anything is written.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Math/Geometry/Intersection.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingTypes.h"

namespace
{
static_assert(sizeof(Plane) == 16, "a managed Plane is a normal and a distance");
static_assert(sizeof(AABB) == 24, "a managed Bounds is a centre and extents");
static_assert(sizeof(Matrix4x4f) == 64, "a managed Matrix4x4 is 16 floats");

constexpr const char* kExtractPlanesMessage = "Planes array must have at least 6 elements.";

bool GeometryUtility_INTERNAL_CALL_TestPlanesAABB(ScriptingArrayPtr planes, const AABB* bounds)
{
    RaiseArgumentNullIfNull(bounds, "bounds");
    int32_t count = 0;
    const Plane* elements = ScriptingArrayElements<Plane>(planes, count);
    return TestPlanesAABB(elements, count, *bounds);
}

void GeometryUtility_INTERNAL_CALL_Internal_ExtractPlanes(ScriptingArrayPtr planes, const Matrix4x4f* matrix)
{
    RaiseArgumentNullIfNull(matrix, "worldToProjectionMatrix");
    if (planes == nullptr || GetScriptingArrayLength(planes) < kFrustumPlaneCount)
        RaiseArgumentException("%s", kExtractPlanesMessage);
    int32_t count = 0;
    ExtractProjectionPlanes(*matrix, ScriptingArrayElements<Plane>(planes, count));
}

void GeometryUtility_INTERNAL_CALL_Internal_CalculateBounds(ScriptingArrayPtr positions, const Matrix4x4f* matrix,
    AABB* bounds)
{
    RaiseArgumentNullIfNull(matrix, "transform");
    RaiseArgumentNullIfNull(bounds, "bounds");
    int32_t count = 0;
    const Vector3f* points = ScriptingArrayElements<Vector3f>(positions, count);
    CalculateBoundsOfPoints(*bounds, *matrix, points, size_t(count));
}
} // namespace

#include "GeometryUtilityBindings.gen.h"
