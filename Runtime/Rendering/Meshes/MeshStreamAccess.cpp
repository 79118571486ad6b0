/*
 * Copies whole vertices between a caller's array and one stream of a mesh. Both directions pass
 * through one check of stream index and element size, then apply their own count rules, and
 * nothing is copied or marked changed until all of them pass. Reading works on the geometry as it
 * stands, while writing first makes it the mesh's own.
 */
#include "Runtime/Rendering/Meshes/MeshStreamAccess.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Rendering/Meshes/Mesh.h"

namespace
{
// Highest index accepted, so streams 0 to 3 pass.
constexpr uint32_t kStreamAccessMaxStream = 3;

void StreamAccessReport(const char* message, const Mesh* context)
{
    ReportFixedPlace(message, kLogModeError, "", 0, context != nullptr ? context->GetInstanceID() : 0);
}

// The checks both directions begin with: the stream index, then an element of one vertex of the
// stream. Null after the report.
const StreamInfo* StreamAccessCheckStream(const Mesh& mesh, const char* call, size_t elementSize, uint32_t stream)
{
    char message[160];
    // Tested before GetStream, which is handed the index as an int.
    if (stream > kStreamAccessMaxStream)
    {
        std::snprintf(message, sizeof(message), "Invalid stream index in %s", call);
        StreamAccessReport(message, &mesh);
        return nullptr;
    }
    const StreamInfo& info = mesh.GetVertexData().GetStream(int(stream));
    // The sizes must be equal: with a stride of 24, an element of 12 bytes is refused though two
    // would fill a vertex.
    if (elementSize == info.stride)
        return &info;
    std::snprintf(message, sizeof(message), "Array in %s() has wrong element size. Got %zu but expected %d.", call,
        elementSize, int(info.stride));
    StreamAccessReport(message, nullptr);
    return nullptr;
}
} // namespace

bool GetVertexData(Mesh& mesh, void* destination, size_t elementSize, size_t count, uint32_t stream)
{
    const StreamInfo* checked = StreamAccessCheckStream(mesh, "GetVertexData", elementSize, stream);
    if (checked == nullptr)
        return false;
    const StreamInfo& info = *checked;
    const size_t vertexCount = mesh.GetVertexCount();
    if (count != vertexCount)
    {
        char message[160];
        std::snprintf(message, sizeof(message), "Array in GetVertexData() has wrong size. Got %zu but expected %zu.",
            count, vertexCount);
        StreamAccessReport(message, nullptr);
        return false;
    }
    const uint8_t* data = mesh.GetVertexData().GetDataPtr();
    // With no vertex memory or no vertices nothing is copied, yet the call still succeeds.
    if (data != nullptr && count != 0)
        std::memcpy(destination, data + info.offset, count * info.stride);
    // The caller may write through what it got, so the stream counts as changed.
    mesh.MarkDataChanged(info.channelMask, false);
    return true;
}

bool SetVertexData(Mesh& mesh, const void* source, size_t elementSize, size_t count, size_t destinationOffset,
    uint32_t stream)
{
    if (StreamAccessCheckStream(mesh, "SetVertexData", elementSize, stream) == nullptr)
        return false;
    const size_t vertexCount = mesh.GetVertexCount();
    if (destinationOffset > vertexCount)
    {
        StreamAccessReport("Invalid destOffset in SetVertexDataRange()", &mesh);
        return false;
    }
    // Subtracting cannot wrap, as the offset was bounded above; adding offset and count could.
    // With 10 vertices and offset 8, a count of 3 exceeds the 2 left.
    if (count > vertexCount - destinationOffset)
    {
        StreamAccessReport("Invalid count in SetVertexDataRange()", &mesh);
        return false;
    }
    mesh.UnshareGeometry();
    // Looked up again after unsharing, since the stream description checked earlier may belong to
    // the geometry just given up.
    const StreamInfo& written = mesh.GetVertexData().GetStream(int(stream));
    uint8_t* data = mesh.GetGeometry().m_VertexData.GetDataPtr();
    if (data != nullptr && count != 0)
        std::memcpy(data + written.offset + destinationOffset * written.stride, source, count * written.stride);
    mesh.MarkDataChanged(written.channelMask, false);
    return true;
}
