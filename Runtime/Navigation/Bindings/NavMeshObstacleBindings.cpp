// The internal calls of NavMeshObstacle: thin conversions over the obstacle's setters, which clamp
// and report bad values themselves. Each call finds its obstacle (or raises) before it does anything.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Navigation/Bindings/NavMeshObstacleBindings.h"
#include "Runtime/Navigation/Components/NavMeshObstacle.h"

namespace
{
// Returning a reference leaves the callers no null to test: a wrapper without a live obstacle does
// not get past this call, so the conversions below can use the result directly.
NavMeshObstacle& ObstacleOrRaise(ScriptingObjectPtr self)
{
    return NativeOrRaise<NavMeshObstacle>(self);
}

// The height is the full height, the stored extent half of it.
float NavMeshObstacle_get_height(ScriptingObjectPtr self)
{
    return ObstacleOrRaise(self).GetExtents().y * 2.0f;
}

// Passes the full height on unhalved, unlike INTERNAL_set_size, which halves before it calls its
// setter.
void NavMeshObstacle_set_height(ScriptingObjectPtr self, float value)
{
    ObstacleOrRaise(self).SetHeight(value);
}

// The x extent is the radius itself and is not doubled: extents of (0.5, 1, 0.5) read as radius
// 0.5, height 2 and size (1, 2, 1).
float NavMeshObstacle_get_radius(ScriptingObjectPtr self)
{
    return ObstacleOrRaise(self).GetExtents().x;
}

void NavMeshObstacle_set_radius(ScriptingObjectPtr self, float value)
{
    ObstacleOrRaise(self).SetRadius(value);
}

// Vectors travel by pointer rather than as return values. When the look-up raises, nothing has
// been written to the caller's vector.
void NavMeshObstacle_INTERNAL_get_velocity(ScriptingObjectPtr self, Vector3f* value)
{
    *value = ObstacleOrRaise(self).GetVelocity();
}

void NavMeshObstacle_INTERNAL_set_velocity(ScriptingObjectPtr self, const Vector3f* value)
{
    ObstacleOrRaise(self).SetVelocity(*value);
}

bool NavMeshObstacle_get_carving(ScriptingObjectPtr self)
{
    return ObstacleOrRaise(self).GetCarving();
}

// The flag arrives as a byte, and any value but 0 counts as true, so 2 turns carving on just as 1
// does. The comparison makes a proper C++ bool of it.
void NavMeshObstacle_set_carving(ScriptingObjectPtr self, uint8_t value)
{
    ObstacleOrRaise(self).SetCarving(value != 0);
}

bool NavMeshObstacle_get_carveOnlyStationary(ScriptingObjectPtr self)
{
    return ObstacleOrRaise(self).GetCarveOnlyStationary();
}

void NavMeshObstacle_set_carveOnlyStationary(ScriptingObjectPtr self, uint8_t value)
{
    ObstacleOrRaise(self).SetCarveOnlyStationary(value != 0);
}

float NavMeshObstacle_get_carvingMoveThreshold(ScriptingObjectPtr self)
{
    return ObstacleOrRaise(self).GetMoveThreshold();
}

void NavMeshObstacle_set_carvingMoveThreshold(ScriptingObjectPtr self, float value)
{
    ObstacleOrRaise(self).SetMoveThreshold(value);
}

float NavMeshObstacle_get_carvingTimeToStationary(ScriptingObjectPtr self)
{
    return ObstacleOrRaise(self).GetTimeToStationary();
}

void NavMeshObstacle_set_carvingTimeToStationary(ScriptingObjectPtr self, float value)
{
    ObstacleOrRaise(self).SetTimeToStationary(value);
}

int32_t NavMeshObstacle_get_shape(ScriptingObjectPtr self)
{
    return ObstacleOrRaise(self).GetShape();
}

// The shape crosses as a plain number, with no range check on this side; SetShape receives
// whatever the script passed.
void NavMeshObstacle_set_shape(ScriptingObjectPtr self, int32_t value)
{
    ObstacleOrRaise(self).SetShape(value);
}

void NavMeshObstacle_INTERNAL_get_center(ScriptingObjectPtr self, Vector3f* value)
{
    *value = ObstacleOrRaise(self).GetCenter();
}

void NavMeshObstacle_INTERNAL_set_center(ScriptingObjectPtr self, const Vector3f* value)
{
    ObstacleOrRaise(self).SetCenter(*value);
}

// Scripts see the full size; the obstacle keeps half extents.
void NavMeshObstacle_INTERNAL_get_size(ScriptingObjectPtr self, Vector3f* value)
{
    *value = ObstacleOrRaise(self).GetExtents() * 2.0f;
}

void NavMeshObstacle_INTERNAL_set_size(ScriptingObjectPtr self, const Vector3f* value)
{
    // A size of (2, 4, 2) is handed on as extents (1, 2, 1). A negative size stays negative
    // through the halving and reaches the setter that way.
    ObstacleOrRaise(self).SetExtents(*value * 0.5f);
}

void NavMeshObstacle_FitExtents(ScriptingObjectPtr self)
{
    ObstacleOrRaise(self).FitExtents();
}
} // namespace

#include "NavMeshObstacleBindings.gen.h"
