// The members of the polygon collider that scripts call: its paths read and replaced whole or one
// at a time, its primitive shapes and its tiling. Path indices from scripts are checked before any
// path is touched.
#include <algorithm>
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/Physics2D/ComponentPropertyBindings2D.h"
#include "artifacts/generated/common/runtime/Physics2D/Physics2DBindingFunctions.h"
#include "Runtime/2D/Physics/Colliders/PolygonCollider2D.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
// GetPath and SetPath share this text so that both refuse a negative index in the same words. Its
// one %d takes the index as a 32-bit integer.
constexpr const char* kNegativePathIndexMessage = "Path %d does not exist; negative path index is invalid.";

// The script gets an array of its own, so changing its elements does not move the collider's
// points until the array is assigned back. A count of 0 may come with a null pointer, as
// get_points does for a polygon without paths.
ScriptingArrayPtr NewScriptVector2Array(const Vector2f* points, size_t count)
{
    ScriptingClassPtr vector2 = GetCoreScriptingClasses().Class(kCoreRowVector2);
    return NewScriptingArrayFrom(vector2, points, static_cast<int32_t>(count));
}

Polygon2D::Path CopyScriptPoints(ScriptingArrayPtr array)
{
    int32_t count = 0;
    const Vector2f* points = ScriptingArrayElements<Vector2f>(array, count);
    Polygon2D::Path path(kMemDynamicArray);
    // The elements are left uninitialized because the copy overwrites each of them. If the resize
    // fails, the copy is skipped and not run into missing storage.
    if (count > 0 && path.resize_uninitialized(static_cast<size_t>(count)))
        std::copy(points, points + count, path.data());
    return path;
}

// Refusals are logged as errors rather than raised, so the calling script carries on with its
// collider unchanged.
void ReportPrimitiveRefusal(const char* message)
{
    ReportLogEntry(message, 0, "", 0, kLogModeError, 0);
}
} // namespace

QUELT_COMPONENT2D_BOOL_PROPERTY(PolygonCollider2D, autoTiling, GetAutoTiling, SetAutoTiling)

int32_t PolygonCollider2D_get_pathCount(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(NativeOrRaise<PolygonCollider2D>(self).GetPoints().GetPathCount());
}

void PolygonCollider2D_set_pathCount(ScriptingObjectPtr self, int32_t value)
{
    PolygonCollider2D& polygon = NativeOrRaise<PolygonCollider2D>(self);
    // A negative count would read as a size of billions of paths.
    if (value < 0)
        RaiseArgumentException("Path count %d is negative.", value);
    polygon.GetPoints().SetPathCount(static_cast<size_t>(value));
    // GetPoints hands out the stored paths for editing, and RefreshPoints is how the collider
    // learns of the edit. It must come last here and in the other two setters.
    polygon.RefreshPoints();
}

// Only the first path is returned. A polygon with three paths of 4 points gives 4 points here,
// while GetTotalPointCount answers 12.
ScriptingArrayPtr PolygonCollider2D_get_points(ScriptingObjectPtr self)
{
    const Polygon2D& paths = NativeOrRaise<PolygonCollider2D>(self).GetPoints();
    if (paths.GetPathCount() == 0)
        return NewScriptVector2Array(nullptr, 0);
    const Polygon2D::Path& first = paths.GetPath(0);
    return NewScriptVector2Array(first.data(), first.size());
}

// Whatever paths existed are replaced by one made of these points.
void PolygonCollider2D_set_points(ScriptingObjectPtr self, ScriptingArrayPtr value)
{
    PolygonCollider2D& polygon = NativeOrRaise<PolygonCollider2D>(self);
    int32_t count = 0;
    const Vector2f* points = ScriptingArrayElements<Vector2f>(value, count);
    polygon.GetPoints().SetOnePath(points, count > 0 ? static_cast<size_t>(count) : 0u);
    polygon.RefreshPoints();
}

int32_t PolygonCollider2D_GetTotalPointCount(ScriptingObjectPtr self)
{
    const Polygon2D& paths = NativeOrRaise<PolygonCollider2D>(self).GetPoints();
    size_t total = 0;
    for (size_t p = 0; p < paths.GetPathCount(); ++p)
        total += paths.GetPath(p).size();
    return static_cast<int32_t>(total);
}

ScriptingArrayPtr PolygonCollider2D_GetPath(ScriptingObjectPtr self, int32_t index)
{
    const Polygon2D& paths = NativeOrRaise<PolygonCollider2D>(self).GetPoints();
    // This test must come before the cast below. As an unsigned size, -1 becomes a huge number and
    // would be refused as a path that is too high, with the less exact message.
    if (index < 0)
        RaiseArgumentException(kNegativePathIndexMessage, index);
    if (static_cast<size_t>(index) >= paths.GetPathCount())
        RaiseArgumentException("Path %d does not exist.", index);
    const Polygon2D::Path& path = paths.GetPath(static_cast<size_t>(index));
    return NewScriptVector2Array(path.data(), path.size());
}

void PolygonCollider2D_SetPath(ScriptingObjectPtr self, int32_t index, ScriptingArrayPtr points)
{
    // The index is checked before the collider is resolved, the opposite of GetPath, so a negative
    // index is reported first even if the collider is gone.
    if (index < 0)
        RaiseArgumentException(kNegativePathIndexMessage, index);
    PolygonCollider2D& polygon = NativeOrRaise<PolygonCollider2D>(self);
    const Polygon2D::Path path = CopyScriptPoints(points);
    polygon.GetPoints().SetPath(index, path);
    polygon.RefreshPoints();
}

void PolygonCollider2D_INTERNAL_CALL_CreatePrimitive(ScriptingObjectPtr self, int32_t sides, const Vector2f* scale, const Vector2f* offset)
{
    // Three sides is the smallest count accepted. The arguments are checked before the collider is
    // resolved, so a refused call never reaches it.
    if (sides < 3)
    {
        ReportPrimitiveRefusal("Cannot create a 2D polygon primitive collider with less than two sides.");
        return;
    }
    if (scale->x <= 0.0f || scale->y <= 0.0f)
    {
        ReportPrimitiveRefusal("Cannot create a 2D polygon primitive collider with an axis scale less than or equal to zero.");
        return;
    }
    NativeOrRaise<PolygonCollider2D>(self).CreatePrimitive(sides, *scale, *offset, true);
}
