/*
 * Turns a render mesh into plain triangle data for collision: positions, a 16-bit triangle list
 * and a remap from welding. Checks run from cheap to costly, and each one protects a later step:
 * the vertex count and readability before the copy, the byte range before indices are read, and
 * the index values before the weld. Triangle lists and strips from all submeshes end up in one
 * list. Every failure returns false, and all but the empty mesh also log an error tied to the
 * mesh.
 */
#include "Runtime/Physics/Cooking/CollisionMeshData.h"

#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Player/Geometry/VertexWeld.h"
#include "Runtime/Rendering/Core/TriangleStrips.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"

namespace
{
// The 16-bit numbering of the welded vertices and of the remap holds this many.
constexpr uint32_t kMaxCollisionVertices = 65535;

// Appends the mesh's description, when there is one, after a space, and attaches the instance id
// to the log entry.
void ReportMeshError(const Mesh& mesh, const core::string& message)
{
    core::string text = message;
    const core::string description = mesh.DescribeForLog();
    if (!description.empty())
    {
        text += " ";
        text += description;
    }
    ReportLogEntry(text.c_str(), 0, "", 0, kLogModeError, mesh.GetInstanceID());
}

// Eight exponent bits all set: an infinity or a NaN.
bool IsNonFinite(float value)
{
    // Testing the bits keeps working under fast-math options, where a compiler may assume NaN
    // never occurs and drop a float comparison. For 1.0 the bits are 0x3F800000, which the mask
    // leaves short of 0x7F800000; the sign bit is masked off, so negative infinity is caught too.
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return (bits & 0x7F800000u) == 0x7F800000u;
}

// Used for the error text; a number outside the known topologies still gets a printable name.
const char* TopologyName(int32_t topology)
{
    switch (topology)
    {
        case kPrimitiveTriangles: return "Triangles";
        case kPrimitiveTriangleStrip: return "TriangleStrip";
        case kPrimitiveQuads: return "Quads";
        case kPrimitiveLines: return "Lines";
        case kPrimitiveLineStrip: return "LineStrip";
        case kPrimitivePoints: return "Points";
        default: return "Unknown type";
    }
}
} // namespace

// The outputs are usable only when this returns true. A failure in the first three checks leaves
// them untouched, but a later one may leave vertices overwritten and indices partly filled. The
// remap is written by the weld alone.
bool ExtractCollisionMeshData(const Mesh& mesh, dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>& indices,
    dynamic_array<uint16_t>& remap)
{
    const uint32_t vertexCount = mesh.GetVertexCount();
    // An empty mesh is refused without a log entry, unlike the failures below.
    if (vertexCount == 0)
        return false;
    if (!mesh.IsReadable())
    {
        ReportMeshError(mesh, "CollisionMeshData couldn't be created because the mesh has been marked as non-accessible.");
        return false;
    }
    if (vertexCount > kMaxCollisionVertices)
    {
        ReportMeshError(mesh, FormatString("Failed extracting collision mesh because the mesh has %u vertices: collision meshes take at most %u.",
                                  vertexCount, kMaxCollisionVertices));
        return false;
    }
    // The new elements hold no defined values until GetVertices fills them, so nothing may read
    // them in between.
    vertices.resize_uninitialized(vertexCount);
    mesh.GetVertices(vertices.data());
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        const Vector3f& v = vertices[i];
        if (IsNonFinite(v.x) || IsNonFinite(v.y) || IsNonFinite(v.z))
        {
            ReportMeshError(mesh, FormatString("Failed extracting collision mesh because vertex at index %i contains a non-finite value (%f, %f, %f).",
                                      static_cast<int>(i), v.x, v.y, v.z));
            return false;
        }
    }
    // Submeshes are appended one after another, so whatever the caller left in the list must go
    // first.
    indices.clear();
    const size_t bufferBytes = mesh.GetGeometry().m_IndexBuffer.size();
    for (size_t i = 0; i < mesh.GetSubMeshCount(); ++i)
    {
        const SubMesh& subMesh = mesh.GetSubMesh(i);
        const uint16_t* first = mesh.GetSubMeshIndexPointer(i);
        if (first == nullptr)
        {
            ReportMeshError(mesh, FormatString("Failed getting triangles. Submesh %u has no indices.", static_cast<unsigned>(i)));
            return false;
        }
        // Loaded data may name more indices than the buffer holds.
        if (static_cast<uint64_t>(subMesh.firstByte) + static_cast<uint64_t>(subMesh.indexCount) * 2u > bufferBytes)
        {
            ReportMeshError(mesh, FormatString("Failed getting triangles. Submesh %u names %u indices past the end of the index buffer.",
                                      static_cast<unsigned>(i), subMesh.indexCount));
            return false;
        }
        if (subMesh.topology == kPrimitiveTriangles)
        {
            const size_t start = indices.size();
            indices.resize_uninitialized(start + subMesh.indexCount);
            if (subMesh.indexCount > 0)
                std::memcpy(indices.data() + start, first, subMesh.indexCount * sizeof(uint16_t));
        }
        else if (subMesh.topology == kPrimitiveTriangleStrip)
        {
            // The count sizes the room that StripToTriangleList then fills, three indices for each
            // triangle, so both calls must get the same strip and length.
            const size_t triangles = CountStripTriangles(first, subMesh.indexCount);
            const size_t start = indices.size();
            indices.resize_uninitialized(start + triangles * 3);
            StripToTriangleList(first, subMesh.indexCount, indices.data() + start);
        }
        else
        {
            core::string message = FormatString("Failed to extract collision data: Submesh %u uses unsupported primitive type \"%s\". Please use either \"%s\" or \"%s\".",
                static_cast<unsigned>(i), TopologyName(subMesh.topology), "TriangleStrip", "Triangles");
            if (subMesh.topology == kPrimitiveQuads)
                message += " Please make sure you have unchecked \"Keep Quads\" on your model's Import Settings.";
            ReportMeshError(mesh, message);
            return false;
        }
    }
    // The weld takes these indices together with the vertices, so each must name an existing one:
    // with 100 vertices, 99 passes and 100 fails. The position reported counts through the joined
    // list, after strips are expanded, not within a submesh.
    for (size_t i = 0; i < indices.size(); ++i)
        if (indices[i] >= vertexCount)
        {
            ReportMeshError(mesh, FormatString("Failed getting triangles. Index %u of the triangle list names vertex %u of %u.",
                                      static_cast<unsigned>(i), indices[i], vertexCount));
            return false;
        }
    // Works on vertices and indices in place, so numbers from the source mesh no longer have to
    // match them afterwards; remap is filled alongside.
    WeldVertexPositions(vertices, indices, remap);
    return true;
}
