// Editing the per-vertex data of a mesh: positions, the other channels, bone weights and bind
// poses, the draw buffers' stream count and a transformed copy of another mesh.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshBuffers.h"
#include "Runtime/Rendering/Meshes/VertexDataConversion.h"

namespace
{
// The meshes' vertex limit is 65535 (16-bit indices); the message has always named 65000.
constexpr uint32_t kChannelSetterMaxVertices = 65535;
// A transformed normal or tangent this short has no direction left.
constexpr float kChannelSetterMinVectorLength = 1e-5f;

// Indexed by channel number, so the order must follow the channel constants: SetUVs with index 2
// passes kVertexChannelTexCoord0 + 2, and the error has to name uv3 for it.
const char* const kChannelSetterScriptNames[kVertexChannelCount] = {
    "vertices", "normals", "colors", "uv", "uv2", "uv3", "uv4", "tangents"};

// Copies `count` elements of `elementSize` bytes into the channel, one per vertex.
void ChannelSetterCopyIn(VertexData& vertices, int channel, const void* source, uint32_t count, uint32_t elementSize)
{
    uint8_t* destination = vertices.GetChannelDataPtr(channel);
    if (destination == nullptr)
        return;
    // The source is packed tightly while the channel may be interleaved with others, so the two
    // sides step differently. With a stride of 32 and 12-byte elements, vertex 2 goes from source
    // byte 24 to byte 64 of the channel, and just 12 bytes are written so that neighbouring
    // channels survive.
    const uint32_t stride = vertices.GetChannelStride(channel);
    const uint8_t* from = static_cast<const uint8_t*>(source);
    for (uint32_t v = 0; v < count; ++v)
        std::memcpy(destination + size_t(v) * stride, from + size_t(v) * elementSize, elementSize);
}

// Normalises, or zeroes a vector too short to keep its direction.
Vector3f ChannelSetterNormalizeOrZero(const Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A NaN length fails the comparison too, so it gives the zero vector.
    return length > kChannelSetterMinVectorLength ? v / length : Vector3f(0, 0, 0);
}

// The first three floats of every vertex's value in the channel through the matrix, normalised
// (a tangent's w stays); nothing when the channel is absent.
void ChannelSetterTransformDirections(VertexData& vertices, int channel, const Matrix3x3f& matrix)
{
    uint8_t* value = vertices.GetChannelDataPtr(channel);
    if (value == nullptr)
        return;
    const uint32_t stride = vertices.GetChannelStride(channel);
    for (uint32_t v = 0; v < vertices.GetVertexCount(); ++v, value += stride)
    {
        Vector3f direction;
        // Reads the stored bytes as three floats, so the caller must have the channel in float
        // format with at least three components; CopyTransformed converts normals and tangents
        // first.
        std::memcpy(&direction, value, sizeof(direction));
        direction = ChannelSetterNormalizeOrZero(matrix.MultiplyVector3(direction));
        std::memcpy(value, &direction, sizeof(direction));
    }
}
// The shared shape of the channel setters: checks the count, adds the channel in (format,
// dimension) and copies the values in, or removes the channel for a null array or a count of 0.
// False when the count was refused.
bool ChannelSetterApply(Mesh& mesh, int channel, uint8_t format, uint8_t dimension, const void* values, uint32_t count)
{
    // Comes before the references into the geometry are taken, so that they and the writes below
    // refer to what the mesh holds after unsharing. It also runs for a call whose count is then
    // refused.
    mesh.UnshareGeometry();
    // Tested before the count comparison, so clearing a channel works on a mesh that has vertices.
    if (values == nullptr || count == 0)
    {
        mesh.RemoveChannel(channel);
        mesh.MarkDataChanged(VertexChannelBit(channel), false);
        return true;
    }
    if (count != mesh.GetVertexCount())
    {
        char message[256];
        std::snprintf(message, sizeof(message),
            "Mesh.%s is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.",
            kChannelSetterScriptNames[channel]);
        ReportFixedPlace(message, kLogModeError);
        return false;
    }
    const VertexData& current = mesh.GetVertexData();
    VertexChannelFormats formats = current.GetChannelFormats();
    const ChannelInfo& info = current.GetChannel(channel);
    const uint32_t bit = VertexChannelBit(channel);
    // && binds tighter than ?:, so the bit is set only for a channel that exists (dimension not 0)
    // in another format or dimension. Replacing a two-float uv set with a three-float one sets it;
    // adding a new channel, or rewriting one in the same shape, gives 0.
    const uint32_t reformat = info.dimension != 0 && (info.format != format || info.dimension != dimension) ? bit : 0u;
    formats.channels[channel] = {format, dimension};
    uint32_t streams[kMaxVertexStreams];
    mesh.GetStreamsLayout(streams);
    mesh.ResizeVertices(mesh.GetVertexCount(), current.GetChannelMask() | bit, reformat, formats, streams);
    ChannelSetterCopyIn(mesh.GetGeometry().m_VertexData, channel, values, count, GetVertexFormatSize(format) * dimension);
    mesh.MarkDataChanged(bit, false);
    return true;
}

// A sub-mesh's vertex range may stand for the whole mesh (set with the whole-mesh flag) and so
// pass a smaller vertex count; it is cut back to the vertices that remain. Ranges computed from
// the indices already lie below any count the indices allow.
void ChannelSetterClampSubMeshRanges(dynamic_array<SubMesh>& subMeshes, uint32_t vertexCount)
{
    for (SubMesh& subMesh : subMeshes)
    {
        // The start is clamped first so that the subtraction on the next line cannot wrap below
        // zero. Cut to 24 vertices, a range of 30 from vertex 10 becomes 14 from 10, and a range
        // starting at 30 becomes an empty one at 24.
        subMesh.firstVertex = std::min(subMesh.firstVertex, vertexCount);
        subMesh.vertexCount = std::min(subMesh.vertexCount, vertexCount - subMesh.firstVertex);
    }
}

// Drops the blend-shape deltas of vertices at or past `vertexCount`, frame by frame, keeping
// every channel, frame and full weight; each frame's records stay in vertex order. True when a
// delta was dropped.
bool ChannelSetterDropBlendShapeDeltasFrom(BlendShapeData& shapes, uint32_t vertexCount)
{
    bool anyPast = false;
    for (const BlendShapeVertex& record : shapes.vertices)
        anyPast = anyPast || record.index >= vertexCount;
    if (!anyPast)
        return false;
    dynamic_array<BlendShapeVertex> kept(shapes.vertices.GetMemoryLabel());
    kept.reserve(shapes.vertices.size());
    const size_t recordCount = shapes.vertices.size();
    for (MeshBlendShape& frame : shapes.shapes)
    {
        const size_t first = std::min<size_t>(frame.firstVertex, recordCount);
        const size_t end = std::min<size_t>(first + frame.vertexCount, recordCount);
        // The frame's new start is the number of records kept so far, taken before its own are
        // added. With a limit of 6, frames holding vertices 1, 5, 9 and 5, 9 become ranges (0, 2)
        // and (2, 1). A frame that loses every record stays, with a count of 0.
        frame.firstVertex = uint32_t(kept.size());
        for (size_t r = first; r < end; ++r)
            if (shapes.vertices[r].index < vertexCount)
                kept.push_back(shapes.vertices[r]);
        frame.vertexCount = uint32_t(kept.size()) - frame.firstVertex;
    }
    shapes.vertices.swap(kept);
    // Done after the swap because the rewritten ranges index the kept records.
    for (MeshBlendShape& frame : shapes.shapes)
        frame.UpdateFlags(shapes.vertices);
    return true;
}
} // namespace

// Replaces the positions and, unlike the other setters, may change the vertex count. The refusals
// come first and leave the mesh as it was; then the data is resized, the other channels, sub-mesh
// ranges and blend shapes are brought in line with the new count, and the positions are copied in.
void Mesh::SetVertices(const Vector3f* positions, uint32_t count)
{
    if (positions == nullptr)
        count = 0;
    if (count > kChannelSetterMaxVertices)
    {
        ReportFixedPlace("Mesh.vertices is too large. A mesh may not have more than 65000 vertices.", kLogModeError,
            "", 0, GetInstanceID());
        return;
    }
    const uint32_t oldCount = GetVertexCount();
    // Shrinking must not strand an index: with triangles using vertex 7, a count of 7 is refused
    // and 8 passes this test. Growing cannot break an index, so it is not tested.
    if (count < oldCount && !AreIndicesBelow(count))
    {
        ReportFixedPlace("Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced "
                         "by the triangles array.",
            kLogModeError, "", 0, GetInstanceID());
        return;
    }
    UnshareGeometry();
    const uint32_t vertexBit = VertexChannelBit(kVertexChannelVertex);
    const uint32_t mask = GetVertexData().GetChannelMask();
    const ChannelInfo& position = GetVertexData().GetChannel(kVertexChannelVertex);
    const bool reformat = position.dimension != 0 && (position.format != kVertexFormatFloat || position.dimension != 3);
    uint32_t streams[kMaxVertexStreams];
    GetStreamsLayout(streams);
    ResizeVertices(count, mask | vertexBit, reformat ? vertexBit : 0u, kDefaultChannelFormats, streams);
    VertexData& vertices = m_Geometry->m_VertexData;
    const uint32_t others = vertices.GetChannelMask() & ~vertexBit;
    // New vertices get default values in the other channels; going from 4 to 6 vertices fills two
    // from vertex 4. Positions are left out of the mask because the copy below overwrites them.
    if (count > oldCount && oldCount != 0 && others != 0)
        vertices.FillChannelDefaults(oldCount, count - oldCount, others);
    if (count < oldCount)
    {
        ChannelSetterClampSubMeshRanges(m_Geometry->m_SubMeshes, count);
        if (ChannelSetterDropBlendShapeDeltasFrom(m_Geometry->m_Shapes, count))
            ReportFixedPlace("Mesh.vertices is smaller than the blend shapes need. The blend-shape deltas of the removed "
                             "vertices were dropped.",
                kLogModeWarning, "", 0, GetInstanceID());
    }
    ChannelSetterCopyIn(vertices, kVertexChannelVertex, positions, count, sizeof(Vector3f));
    MarkDataChanged(vertexBit, false);
    // Follows the copy, since the bounds depend on the new positions.
    if (count != oldCount)
        RecalculateBounds();
}

void Mesh::SetNormals(const Vector3f* normals, uint32_t count)
{
    ChannelSetterApply(*this, kVertexChannelNormal, kVertexFormatFloat, 3, normals, count);
}

void Mesh::SetTangents(const Vector4f* tangents, uint32_t count)
{
    ChannelSetterApply(*this, kVertexChannelTangent, kVertexFormatFloat, 4, tangents, count);
}

void Mesh::SetColors(const ColorRGBAf* colors, uint32_t count)
{
    // A refused call leaves the old colours in place, so the flag for their byte order has to stay
    // too.
    if (ChannelSetterApply(*this, kVertexChannelColor, kVertexFormatFloat, 4, colors, count))
        m_Flags &= uint8_t(~kMeshColorsSwizzled);
}

void Mesh::SetColors32(const ColorRGBA32* colors, uint32_t count)
{
    if (!ChannelSetterApply(*this, kVertexChannelColor, kVertexFormatColor, 4, colors, count))
        return;
    // The bytes just copied are in r, g, b, a order, whatever the previous colours were, so the
    // flag is cleared before deciding whether to exchange them.
    m_Flags &= uint8_t(~kMeshColorsSwizzled);
    if (colors == nullptr || count == 0 || !GetGpuCapabilities().swapRedBlueInColors)
        return;
    // The device reads b, g, r, a; the readers undo the exchange while the flag is set.
    uint8_t* bytes = m_Geometry->m_VertexData.GetChannelDataPtr(kVertexChannelColor);
    const uint32_t stride = GetVertexData().GetChannelStride(kVertexChannelColor);
    for (uint32_t v = 0; v < count; ++v)
        std::swap(bytes[size_t(v) * stride], bytes[size_t(v) * stride + 2]);
    m_Flags |= kMeshColorsSwizzled;
}

void Mesh::SetUVs(int32_t uvIndex, const float* values, int32_t dimension, uint32_t count)
{
    // The upper limit matters: the channel after the fourth uv set is the tangent one, so an index
    // of 4 would overwrite tangents. Bad arguments are dropped without a message.
    if (uvIndex < 0 || uvIndex > 3 || dimension < 1 || dimension > 4)
        return;
    ChannelSetterApply(*this, kVertexChannelTexCoord0 + uvIndex, kVertexFormatFloat, uint8_t(dimension),
        values, count);
}

void Mesh::SetUVs(int32_t uvIndex, const Vector2f* values, uint32_t count)
{
    SetUVs(uvIndex, reinterpret_cast<const float*>(values), 2, count);
}

// Does not mark the data as changed itself; ChannelSetterApply does that after calling it. An
// absent channel or a number out of range changes nothing.
void Mesh::RemoveChannel(int channel)
{
    if (channel < 0 || channel >= kVertexChannelCount || !GetVertexData().HasChannel(channel))
        return;
    uint32_t streams[kMaxVertexStreams];
    GetStreamsLayout(streams);
    ResizeVertices(GetVertexCount(), GetVertexData().GetChannelMask() & ~VertexChannelBit(channel), 0,
        kDefaultChannelFormats, streams);
    // Left set, the flag would make readers exchange red and blue in a colour channel added later.
    if (channel == kVertexChannelColor)
        m_Flags &= uint8_t(~kMeshColorsSwizzled);
}

bool Mesh::SetBoneWeights(const BoneWeights4* weights, uint32_t count)
{
    UnshareGeometry();
    // Released before the count is checked, so the derived data goes even when the new weights are
    // refused.
    ReleaseDerivedSkinData();
    if (weights == nullptr)
        count = 0;
    if (count != 0)
    {
        if (count != GetVertexCount())
        {
            ReportFixedPlace("Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the "
                             "Mesh.vertices array.",
                kLogModeError, "", 0, GetInstanceID());
            return false;
        }
        m_Geometry->m_Skin.resize_uninitialized(count);
        std::memcpy(m_Geometry->m_Skin.data(), weights, sizeof(BoneWeights4) * count);
        MarkDataChanged(0, false);
    }
    else
    {
        m_Geometry->m_Skin.clear();
        m_Geometry->m_Skin.shrink_to_fit();
    }
    ConvertVertexFormatsForDevice();
    return true;
}

void Mesh::SetBindposes(const Matrix4x4f* poses, uint32_t count)
{
    UnshareGeometry();
    if (poses == nullptr)
        count = 0;
    m_Geometry->m_BindPoses.resize_uninitialized(count);
    // Skipped for a count of 0, when poses may be null: memcpy must not be given a null pointer
    // even for zero bytes.
    if (count != 0)
        std::memcpy(m_Geometry->m_BindPoses.data(), poses, sizeof(Matrix4x4f) * count);
}

uint32_t Mesh::GetVertexBufferCount(GfxDevice& device)
{
    if ((m_Flags & (kMeshVertexDataChanged | kMeshIndicesChanged)) != 0 && (m_IsReadable || m_KeepVertices))
        UpdateDeviceBuffers(device);
    // The answer is the highest stream with a buffer plus one, not the number of buffers: buffers
    // in streams 0 and 2 give 3.
    uint32_t count = 0;
    for (int stream = 0; stream < kMaxVertexStreams; ++stream)
        if (m_Buffers->m_Streams[stream].buffer != nullptr)
            count = uint32_t(stream) + 1;
    return count;
}

// The source may be this mesh itself. The reference to its vertex data is taken after
// UnshareGeometry, the converted copy is built apart and swapped in when complete, and the
// reference is not read after that.
void Mesh::CopyTransformed(const Mesh& source, const Matrix4x4f& matrix)
{
    UnshareGeometry();
    const VertexData& from = source.GetVertexData();
    const uint32_t channels = from.GetChannelMask();
    uint32_t streams[kMaxVertexStreams];
    from.GetStreamMasks(streams);
    // Positions, normals and tangents are transformed as floats; every other channel keeps the
    // source's format.
    VertexChannelFormats formats = from.GetChannelFormats();
    formats.channels[kVertexChannelVertex] = {kVertexFormatFloat, 3};
    formats.channels[kVertexChannelNormal] = {kVertexFormatFloat, 3};
    formats.channels[kVertexChannelTangent] = {kVertexFormatFloat, 4};
    {
        VertexData copy(from, channels, streams, formats, m_Geometry->m_VertexData.GetOwnerLabel());
        m_Geometry->m_VertexData.Swap(copy);
    }
    VertexData& vertices = m_Geometry->m_VertexData;
    const uint32_t count = vertices.GetVertexCount();
    // Normals take the inverse transpose so that they stay perpendicular to the surface under
    // uneven scale. Scaling x by 2 takes the normal (1, 1, 0) to (0.5, 1, 0) and the surface
    // direction (1, -1, 0) to (2, -1, 0), whose dot product is still 0. Tangents lie in the
    // surface and take the matrix itself.
    Matrix3x3f normalMatrix(matrix);
    normalMatrix.InvertTranspose();
    const Matrix3x3f upper(matrix);
    if (uint8_t* p = vertices.GetChannelDataPtr(kVertexChannelVertex))
    {
        const uint32_t stride = vertices.GetChannelStride(kVertexChannelVertex);
        for (uint32_t v = 0; v < count; ++v, p += stride)
        {
            Vector3f value;
            std::memcpy(&value, p, sizeof(value));
            value = matrix.MultiplyPoint3(value);
            std::memcpy(p, &value, sizeof(value));
        }
    }
    ChannelSetterTransformDirections(vertices, kVertexChannelNormal, normalMatrix);
    ChannelSetterTransformDirections(vertices, kVertexChannelTangent, upper);
    if (&source != this)
    {
        m_Geometry->m_IndexBuffer = source.GetGeometry().m_IndexBuffer;
        m_Geometry->m_SubMeshes = source.GetGeometry().m_SubMeshes;
        m_Geometry->m_Skin = source.GetGeometry().m_Skin;
    }
    // Colours were copied in the source's byte order, so the flag describing that order comes from
    // the source while this mesh's other flags stay.
    m_Flags = uint8_t((m_Flags & ~kMeshColorsSwizzled) | (source.m_Flags & kMeshColorsSwizzled));
    m_LocalAABB = source.m_LocalAABB;
    MarkDataChanged(channels, true);
    ReleaseDerivedSkinData();
}
