// The members of the composite collider that scripts call: its settings, its united paths read
// into script arrays, and its rebuild on request. A path index outside the paths answers 0, so a
// script's index never reaches the path list.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/Physics2D/ComponentPropertyBindings2D.h"
#include "artifacts/generated/common/runtime/Physics2D/Physics2DBindingFunctions.h"
#include "Runtime/2D/Physics/Colliders/CompositeCollider2D.h"

QUELT_COMPONENT2D_PROPERTY(CompositeCollider2D, geometryType, int32_t, GetGeometryType, SetGeometryType)
QUELT_COMPONENT2D_PROPERTY(CompositeCollider2D, generationType, int32_t, GetGenerationType, SetGenerationType)
QUELT_COMPONENT2D_PROPERTY(CompositeCollider2D, vertexDistance, float, GetVertexDistance, SetVertexDistance)
QUELT_COMPONENT2D_PROPERTY(CompositeCollider2D, edgeRadius, float, GetEdgeRadius, SetEdgeRadius)

int32_t CompositeCollider2D_get_pathCount(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(NativeOrRaise<CompositeCollider2D>(self).GetPathCount());
}

int32_t CompositeCollider2D_get_pointCount(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(NativeOrRaise<CompositeCollider2D>(self).GetPointCount());
}

int32_t CompositeCollider2D_Internal_GetPathPointCount(ScriptingObjectPtr self, int32_t index)
{
    return static_cast<int32_t>(NativeOrRaise<CompositeCollider2D>(self).GetPathPointCount(index));
}

int32_t CompositeCollider2D_Internal_GetPath(ScriptingObjectPtr self, int32_t index, ScriptingArrayPtr points)
{
    const CompositeCollider2D& composite = NativeOrRaise<CompositeCollider2D>(self);
    int32_t capacity = 0;
    Vector2f* elements = ScriptingArrayElements<Vector2f>(points, capacity);
    if (elements == nullptr || capacity <= 0)
        return 0;
    return static_cast<int32_t>(composite.GetPath(index, elements, static_cast<size_t>(capacity)));
}

void CompositeCollider2D_INTERNAL_CALL_GenerateGeometry(ScriptingObjectPtr self)
{
    NativeOrRaise<CompositeCollider2D>(self).GenerateGeometry();
}
