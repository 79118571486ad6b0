// The "QueltEngine.Mesh" internal calls of blend shapes: managed Vector3 arrays arrive as their
// first element (null for a null array) and their length.
#include <cstdio>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/Scripting/ScriptComponentServices.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshScriptCalls.h"

namespace
{
// Turns a first-element pointer and a length into a span. A null pointer with length 0 gives an
// empty span whose data() is null, which the mesh code reads as "array not given". A negative
// length, or a null pointer with a length such as 5, raises and returns false with `out` left as
// it was.
template<class Element>
bool BlendShapeDeltaScriptSpan(Element* first, int32_t length, const char* call, std::span<Element>& out)
{
    if (length < 0 || (first == nullptr && length != 0))
    {
        char message[160];
        std::snprintf(message, sizeof(message), "%s: invalid array length %d", call, int(length));
        RaiseArgumentException(message);
        return false;
    }
    // Past the check above a null pointer can only come with length 0, so the span never claims
    // elements behind a null pointer.
    out = std::span<Element>(first, first != nullptr ? size_t(length) : 0);
    return true;
}
}

void Mesh_AddBlendShapeFrame(Mesh& mesh, const char* name, float weight, const Vector3f* deltaVertices,
    int32_t deltaVerticesLength, const Vector3f* deltaNormals, int32_t deltaNormalsLength,
    const Vector3f* deltaTangents, int32_t deltaTangentsLength)
{
    std::span<const Vector3f> vertices, normals, tangents;
    // The || stops at the first bad array, so one call raises at most one length error here and
    // the mesh is not touched. Whether the lengths fit the vertex count is checked later, by the
    // mesh.
    if (!BlendShapeDeltaScriptSpan(deltaVertices, deltaVerticesLength, "Mesh.AddBlendShapeFrame", vertices) ||
        !BlendShapeDeltaScriptSpan(deltaNormals, deltaNormalsLength, "Mesh.AddBlendShapeFrame", normals) ||
        !BlendShapeDeltaScriptSpan(deltaTangents, deltaTangentsLength, "Mesh.AddBlendShapeFrame", tangents))
        return;
    // The bool result can be dropped because the mesh has already raised on each path that returns
    // false.
    mesh.AddBlendShapeFrame(name, weight, vertices, normals, tangents);
}

int32_t Mesh_get_blendShapeCount(const Mesh& mesh)
{
    return mesh.GetBlendShapeCount();
}

// For an index out of range the mesh raises and hands back null; `out` then keeps its old content
// and the result is false.
bool Mesh_GetBlendShapeName(Mesh& mesh, int32_t channel, core::string& out)
{
    const char* name = mesh.GetBlendShapeName(channel);
    if (name == nullptr)
        return false;
    out = name;
    return true;
}

// An unknown or null name gives -1 without an exception, unlike the calls that take a channel
// index.
int32_t Mesh_GetBlendShapeIndex(const Mesh& mesh, const char* name)
{
    return mesh.GetBlendShapeIndex(name);
}

int32_t Mesh_GetBlendShapeFrameCount(Mesh& mesh, int32_t channel)
{
    return mesh.GetBlendShapeFrameCount(channel);
}

// Gives 0 after raising for a bad channel or frame, so 0 alone does not tell a failure from a
// frame stored with weight 0.
float Mesh_GetBlendShapeFrameWeight(Mesh& mesh, int32_t channel, int32_t frame)
{
    return mesh.GetBlendShapeFrameWeight(channel, frame);
}

void Mesh_GetBlendShapeFrameVertices(Mesh& mesh, int32_t channel, int32_t frame, Vector3f* deltaVertices,
    int32_t deltaVerticesLength, Vector3f* deltaNormals, int32_t deltaNormalsLength, Vector3f* deltaTangents,
    int32_t deltaTangentsLength)
{
    std::span<Vector3f> vertices, normals, tangents;
    if (!BlendShapeDeltaScriptSpan(deltaVertices, deltaVerticesLength, "Mesh.GetBlendShapeFrameVertices", vertices) ||
        !BlendShapeDeltaScriptSpan(deltaNormals, deltaNormalsLength, "Mesh.GetBlendShapeFrameVertices", normals) ||
        !BlendShapeDeltaScriptSpan(deltaTangents, deltaTangentsLength, "Mesh.GetBlendShapeFrameVertices", tangents))
        return;
    // Null normal or tangent arrays may be passed on and are skipped, while the vertex array has
    // to match the vertex count.
    mesh.GetBlendShapeFrameVertices(channel, frame, vertices, normals, tangents);
}

void Mesh_ClearBlendShapes(Mesh& mesh)
{
    mesh.ClearBlendShapes();
}
