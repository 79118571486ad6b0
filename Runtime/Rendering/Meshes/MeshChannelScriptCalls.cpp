// The "QueltEngine.Mesh" internal calls of the vertex channels: argument checks against the
// managed array lengths, then the mesh's own operations.
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/Scripting/ScriptComponentServices.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshBuffers.h"
#include "Runtime/Rendering/Meshes/MeshScriptCalls.h"
#include "Runtime/Rendering/Meshes/VertexDataConversion.h"

namespace
{
// Indexed by channel number, so the order must follow the vertex channel constants.
const char* const kChannelScriptCallNames[kVertexChannelCount] = {
    "vertices", "normals", "colors", "uv", "uv2", "uv3", "uv4", "tangents"};

// Raised before anything is touched: the managed side unwinds from here.
bool ChannelScriptCheckCount(const char* call, int32_t count, int32_t arrayLength)
{
    // The count may be smaller than the array: 5 of 10 elements pass, while 11 or -1 raise.
    if (count >= 0 && count <= arrayLength)
        return true;
    char message[192];
    std::snprintf(message, sizeof(message), "Mesh.%s: count %d is negative or larger than the array length %d", call,
        int(count), int(arrayLength));
    RaiseArgumentException(message);
    return false;
}

// Bytes of one managed element a channel reader writes, or 0 for a channel or dimension it
// does not read.
uint32_t ChannelScriptElementSize(int32_t channel, bool colorAsBytes, int32_t dimension)
{
    // Colours ignore `dimension`, so they are handled before the range test. For the other
    // channels the size is four bytes per component: dimension 3 gives 12, while 1 or 5 gives 0,
    // which callers treat as "not readable".
    if (channel == kVertexChannelColor)
        return colorAsBytes ? uint32_t(sizeof(ColorRGBA32)) : uint32_t(sizeof(ColorRGBAf));
    if (channel < 0 || channel >= kVertexChannelCount || dimension < 2 || dimension > 4)
        return 0;
    return uint32_t(sizeof(float)) * uint32_t(dimension);
}

// Fills one element per vertex (zeros for an absent channel); colours in r, g, b, a order.
void ChannelScriptReadOut(const Mesh& mesh, int32_t channel, bool colorAsBytes, int32_t dimension, void* out)
{
    const uint32_t count = mesh.GetVertexCount();
    // Clearing first lets the early return below stand for an absent channel. `out` must have room
    // for one element per vertex; both callers make sure of that before calling.
    std::memset(out, 0, size_t(count) * ChannelScriptElementSize(channel, colorAsBytes, dimension));
    const VertexData& source = mesh.GetVertexData();
    if (count == 0 || !source.HasChannel(channel) || source.GetDataPtr() == nullptr)
        return;
    if (channel == kVertexChannelColor)
    {
        if (colorAsBytes)
            mesh.GetColors32(static_cast<ColorRGBA32*>(out));
        else
            mesh.GetColors(static_cast<float*>(out));
        return;
    }
    // The view describes the caller's memory as a vertex buffer with a single float channel, so
    // the channel copy writes its result straight into `out` with no buffer in between.
    VertexData view;
    view.AttachExternalChannel(out, count, channel, kVertexFormatFloat, uint8_t(dimension));
    CopyVertexChannels(count, VertexChannelBit(channel), source, view);
}
} // namespace

void Mesh_SetArrayForChannelImpl(Mesh& mesh, int32_t channel, bool colorAsBytes, int32_t dimension,
    const void* firstElement, int32_t arrayLength, int32_t count)
{
    // A null array counts as length 0, so a null pointer passes only together with a count of 0.
    if (!ChannelScriptCheckCount("SetArrayForChannelImpl", count, firstElement != nullptr ? arrayLength : 0))
        return;
    const uint32_t n = uint32_t(count);
    switch (channel)
    {
    // Positions, normals, tangents and colours have a fixed element type, and `dimension` is
    // ignored for them. The managed array must really hold that type, since the pointer is cast
    // without a check.
    case kVertexChannelVertex:
        mesh.SetVertices(static_cast<const Vector3f*>(firstElement), n);
        break;
    case kVertexChannelNormal:
        mesh.SetNormals(static_cast<const Vector3f*>(firstElement), n);
        break;
    case kVertexChannelColor:
        if (colorAsBytes)
            mesh.SetColors32(static_cast<const ColorRGBA32*>(firstElement), n);
        else
            mesh.SetColors(static_cast<const ColorRGBAf*>(firstElement), n);
        break;
    case kVertexChannelTangent:
        mesh.SetTangents(static_cast<const Vector4f*>(firstElement), n);
        break;
    // The subtraction turns the channel into a UV set from 0 to 3, which relies on the four
    // constants being consecutive.
    case kVertexChannelTexCoord0:
    case kVertexChannelTexCoord1:
    case kVertexChannelTexCoord2:
    case kVertexChannelTexCoord3:
        // Another dimension is ignored without an exception, as is an unknown channel in the
        // default case.
        if (dimension >= 2 && dimension <= 4)
            mesh.SetUVs(channel - kVertexChannelTexCoord0, static_cast<const float*>(firstElement), dimension, n);
        break;
    default:
        break;
    }
}

bool Mesh_GetAllocArrayFromChannelImpl(const Mesh& mesh, int32_t channel, bool colorAsBytes, int32_t dimension,
    dynamic_array<uint8_t>& out)
{
    const uint32_t elementSize = ChannelScriptElementSize(channel, colorAsBytes, dimension);
    // Cleared before the check, so a false result comes with an empty array. A mesh without
    // vertices also gives an empty array, but returns true.
    out.clear();
    if (elementSize == 0)
        return false;
    // The bytes can stay uninitialized because the read-out clears all of them first. For 100
    // vertices and a UV channel of dimension 2 this is 800 bytes.
    out.resize_uninitialized(size_t(mesh.GetVertexCount()) * elementSize);
    ChannelScriptReadOut(mesh, channel, colorAsBytes, dimension, out.data());
    return true;
}

// Reads into an array the caller already has. It may be longer than the vertex count, and the
// elements past that count are left alone. A channel or dimension that cannot be read returns
// without an exception and without writing.
void Mesh_GetArrayFromChannelImpl(const Mesh& mesh, int32_t channel, bool colorAsBytes, int32_t dimension,
    void* firstElement, int32_t arrayLength)
{
    if (ChannelScriptElementSize(channel, colorAsBytes, dimension) == 0)
        return;
    const uint32_t vertexCount = mesh.GetVertexCount();
    // The sign is tested before the cast, because -1 as an unsigned number would be 4294967295 and
    // pass as long enough.
    if (firstElement == nullptr || arrayLength < 0 || uint32_t(arrayLength) < vertexCount)
    {
        char message[192];
        std::snprintf(message, sizeof(message),
            "Mesh.GetArrayFromChannelImpl: the array holds %d elements but the mesh has %u vertices",
            firstElement != nullptr ? int(arrayLength) : 0, vertexCount);
        RaiseArgumentException(message);
        return;
    }
    ChannelScriptReadOut(mesh, channel, colorAsBytes, dimension, firstElement);
}

void Mesh_PrintErrorCantAccessChannel(const Mesh& mesh, int32_t channel)
{
    // The range test keeps a bad channel from indexing past the table; the error is still
    // reported, with the mesh name.
    const char* name = channel >= 0 && channel < kVertexChannelCount ? kChannelScriptCallNames[channel] : "";
    char message[384];
    std::snprintf(message, sizeof(message),
        "Not allowed to access %s on mesh '%s' (isReadable is false; Read/Write must be enabled in import settings)",
        name, mesh.GetName());
    ReportFixedPlace(message, kLogModeError);
}

bool Mesh_get_isReadable(const Mesh& mesh)
{
    return mesh.IsReadable();
}

bool Mesh_get_canAccess(const Mesh& mesh)
{
    // Answers from the same flag as Mesh_get_isReadable, so the two properties agree.
    return mesh.IsReadable();
}

int32_t Mesh_get_vertexCount(const Mesh& mesh)
{
    return int32_t(mesh.GetVertexCount());
}

void Mesh_set_boneWeights(Mesh& mesh, const BoneWeights4* weights, int32_t arrayLength)
{
    // A null array or a length of zero or less reaches the mesh as a count of 0, so a negative
    // length cannot turn into a huge unsigned one.
    mesh.SetBoneWeights(weights, weights != nullptr && arrayLength > 0 ? uint32_t(arrayLength) : 0u);
}

void Mesh_set_bindposes(Mesh& mesh, const Matrix4x4f* poses, int32_t arrayLength)
{
    mesh.SetBindposes(poses, poses != nullptr && arrayLength > 0 ? uint32_t(arrayLength) : 0u);
}

// Without a graphics device there are no buffers to count, so the result is 0.
int32_t Mesh_get_vertexBufferCount(Mesh& mesh)
{
    GfxDevice* device = GetGfxDevice();
    return device != nullptr ? int32_t(mesh.GetVertexBufferCount(*device)) : 0;
}

void* Mesh_GetNativeVertexBufferPtr(Mesh& mesh, int32_t index)
{
    GfxDevice* device = GetGfxDevice();
    // With no device the count is 0 and any index raises, so `device` is known to be set once the
    // check below has passed.
    const int32_t count = device != nullptr ? int32_t(mesh.GetVertexBufferCount(*device)) : 0;
    if (index < 0 || index >= count)
    {
        char message[128];
        std::snprintf(message, sizeof(message), "Invalid buffer index - got %i, should be [0,%i)", int(index), int(count));
        RaiseArgumentException(message);
        return nullptr;
    }
    GfxBuffer* buffer = mesh.GetMeshBuffers().m_Streams[index].buffer;
    // A stream inside the range may still have no buffer, and that gives null without an
    // exception.
    return buffer != nullptr ? device->GetNativeVertexBufferPointer(buffer) : nullptr;
}

void* Mesh_GetNativeIndexBufferPtr(Mesh& mesh)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return nullptr;
    // The returned count is not needed here. The call is kept ahead of GetMeshBuffers, the same
    // order as in Mesh_GetNativeVertexBufferPtr.
    mesh.GetVertexBufferCount(*device);
    GfxBuffer* buffer = mesh.GetMeshBuffers().m_IndexBuffer;
    return buffer != nullptr ? device->GetNativeIndexBufferPointer(buffer) : nullptr;
}
