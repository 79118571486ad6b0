#include "Runtime/Rendering/Meshes/MeshStreamAccess.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Rendering/Meshes/Mesh.h"

namespace
{
constexpr uint32_t kStreamAccessMaxStream = 3;

void StreamAccessReport(const char* message, const Mesh* context)
{
    ReportFixedPlace(message, kLogModeError, "", 0, context != nullptr ? context->GetInstanceID() : 0);
}

// The stride check both directions share: the element must be one vertex of the stream.
bool StreamAccessCheckElementSize(const char* call, size_t elementSize, uint32_t stride)
{
    if (elementSize == stride)
        return true;
    char message[160];
    std::snprintf(message, sizeof(message), "Array in %s() has wrong element size. Got %zu but expected %d.", call,
        elementSize, int(stride));
    StreamAccessReport(message, nullptr);
    return false;
}
} // namespace

bool GetVertexData(Mesh& mesh, void* destination, size_t elementSize, size_t count, uint32_t stream)
{
    if (stream > kStreamAccessMaxStream)
    {
        StreamAccessReport("Invalid stream index in GetVertexData", &mesh);
        return false;
    }
    const StreamInfo& info = mesh.GetVertexData().GetStream(int(stream));
    if (!StreamAccessCheckElementSize("GetVertexData", elementSize, info.stride))
        return false;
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
    if (data != nullptr && count != 0)
        std::memcpy(destination, data + info.offset, count * info.stride);
    // The caller may write through what it got, so the stream counts as changed.
    mesh.MarkDataChanged(info.channelMask, false);
    return true;
}

bool SetVertexData(Mesh& mesh, const void* source, size_t elementSize, size_t count, size_t destinationOffset,
    uint32_t stream)
{
    if (stream > kStreamAccessMaxStream)
    {
        StreamAccessReport("Invalid stream index in SetVertexData", &mesh);
        return false;
    }
    const StreamInfo& info = mesh.GetVertexData().GetStream(int(stream));
    if (!StreamAccessCheckElementSize("SetVertexData", elementSize, info.stride))
        return false;
    const size_t vertexCount = mesh.GetVertexCount();
    if (destinationOffset > vertexCount)
    {
        StreamAccessReport("Invalid destOffset in SetVertexDataRange()", &mesh);
        return false;
    }
    if (count > vertexCount - destinationOffset)
    {
        StreamAccessReport("Invalid count in SetVertexDataRange()", &mesh);
        return false;
    }
    mesh.UnshareGeometry();
    const StreamInfo& written = mesh.GetVertexData().GetStream(int(stream));
    uint8_t* data = mesh.GetGeometry().m_VertexData.GetDataPtr();
    if (data != nullptr && count != 0)
        std::memcpy(data + written.offset + destinationOffset * written.stride, source, count * written.stride);
    mesh.MarkDataChanged(written.channelMask, false);
    return true;
}
