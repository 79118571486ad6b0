// Building and reading a mesh's blend-shape frames while the program runs. Every error raises the
// script argument exception before anything changes; without a scripting runtime the raise only
// reports, so each one is followed by a return.
#include <cstdio>
#include <cstring>

#include "Runtime/Memory/Hashing/PropertyNameId.h"
#include "Runtime/Objects/Scripting/ScriptComponentServices.h"
#include "Runtime/Rendering/Meshes/Mesh.h"

namespace
{
// Valid channels run from 0 to the channel count less one: with 3 channels, 2 passes while 3 and
// -1 raise. Callers index `channels` straight after a true result.
bool BlendShapeDeltaCheckChannel(const BlendShapeData& shapes, int32_t channel)
{
    if (channel < 0 || size_t(channel) >= shapes.channels.size())
    {
        RaiseArgumentException("Blend shape index out of range.");
        return false;
    }
    return true;
}

// The frame's shape index, or -1 after raising.
int32_t BlendShapeDeltaFindShape(const BlendShapeData& shapes, int32_t channel, int32_t frame)
{
    if (!BlendShapeDeltaCheckChannel(shapes, channel))
        return -1;
    const MeshBlendShapeChannel& record = shapes.channels[channel];
    // Frames of all channels lie in one array, and a channel owns the run that starts at its
    // frameIndex. With frameIndex 4 and frameCount 3, frame 2 is shape 6, while frame 3 raises
    // even if shape 7 exists, since that would belong to another channel. The sum is taken in 64
    // bits so that it cannot overflow before the range test. Both arrays are tested because
    // callers use the result to index either `shapes` or `fullWeights`.
    const int64_t shape = int64_t(record.frameIndex) + frame;
    if (frame < 0 || frame >= record.frameCount || shape < 0 || uint64_t(shape) >= shapes.shapes.size() ||
        uint64_t(shape) >= shapes.fullWeights.size())
    {
        RaiseArgumentException("Blend shape frame index out of range.");
        return -1;
    }
    return int32_t(shape);
}

// A null optional array passes as "not given". A null required array counts as length 0, so it
// passes only on a mesh without vertices. An array that is given but empty is compared like any
// other and differs as soon as the mesh has a vertex.
template<class Element>
bool BlendShapeDeltaLengthDiffers(std::span<Element> array, uint32_t vertexCount, bool required)
{
    if (array.data() == nullptr && !required)
        return false;
    return array.size() != vertexCount;
}
}

// Adds a frame to the last channel when `name` is that channel's name, or opens a new channel when
// the name is unknown. The work runs in three steps: check the input, find the slot of the new
// frame, then store the deltas and update the channel. The checks that can fail all come before
// the arrays grow, so a false result leaves no half-written frame.
bool Mesh::AddBlendShapeFrame(const char* name, float weight, std::span<const Vector3f> deltaVertices,
    std::span<const Vector3f> deltaNormals, std::span<const Vector3f> deltaTangents)
{
    const uint32_t vertexCount = GetVertexCount();
    if (BlendShapeDeltaLengthDiffers(deltaVertices, vertexCount, true) ||
        BlendShapeDeltaLengthDiffers(deltaNormals, vertexCount, false) ||
        BlendShapeDeltaLengthDiffers(deltaTangents, vertexCount, false))
    {
        RaiseArgumentException("AddBlendShape() input arrays size must match mesh vertex count");
        return false;
    }
    if (name == nullptr)
    {
        RaiseArgumentException("AddBlendShapeFrame: the blend shape name is null");
        return false;
    }
    // Comes before the reference to m_Shapes is taken, because the edit must go to the geometry
    // this mesh holds after the call.
    UnshareGeometry();
    BlendShapeData& shapes = m_Geometry->m_Shapes;
    int32_t found = -1;
    for (size_t c = 0; c < shapes.channels.size() && found < 0; ++c)
        if (std::strcmp(shapes.channels[c].name.c_str(), name) == 0)
            found = int32_t(c);
    size_t target = 0;
    uint32_t shape = 0;
    if (found >= 0)
    {
        // Only the last channel can take another frame, because a channel's frames must stay
        // contiguous. If "A" owns shapes 0 and 1 and "B" owns shape 2, a new frame for "B" becomes
        // shape 3, whereas one for "A" would have to push in before "B" and raises instead.
        if (size_t(found) + 1 != shapes.channels.size())
        {
            RaiseArgumentException("Blend shape name already exists");
            return false;
        }
        const MeshBlendShapeChannel& last = shapes.channels[size_t(found)];
        shape = uint32_t(last.frameIndex + last.frameCount);
        // Weights must rise strictly within a channel: after 50, a frame at 100 is accepted and
        // another at 50 raises. The tests on `shape` come first because they keep the index `shape
        // - 1` inside the array. Writing the comparison as a negated "less than" also turns away a
        // NaN weight.
        if (shape == 0 || shape > shapes.fullWeights.size() || !(shapes.fullWeights[shape - 1] < weight))
        {
            RaiseArgumentException("Blend shape frame weight must be greather than previous frame weight");
            return false;
        }
        target = size_t(found);
    }
    else if (!shapes.channels.empty())
    {
        // A new channel begins right after the last channel's frames. On a mesh without channels
        // both `shape` and `target` stay 0.
        const MeshBlendShapeChannel& last = shapes.channels.back();
        shape = uint32_t(last.frameIndex + last.frameCount);
        target = shapes.channels.size();
    }

    // Both arrays are sized to exactly shape + 1, so they stay parallel and the new frame is the
    // last entry in each.
    shapes.shapes.resize_initialized(size_t(shape) + 1);
    shapes.fullWeights.resize_initialized(size_t(shape) + 1, 0.0f);
    MeshBlendShape& frame = shapes.shapes[shape];
    // The slot may already have existed, and the flags below are built up with ||, so the record
    // is reset before use.
    frame = MeshBlendShape();
    // The frame's deltas form one run that starts at the present end of the shared vertex array;
    // the run's length is set after the loop.
    frame.firstVertex = uint32_t(shapes.vertices.size());
    shapes.vertices.reserve(shapes.vertices.size() + vertexCount);
    const bool normalsGiven = deltaNormals.data() != nullptr;
    const bool tangentsGiven = deltaTangents.data() != nullptr;
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        // The "given" test must come first, since a null array has no element i to read.
        const bool normal = normalsGiven && IsMeaningfulBlendShapeDelta(deltaNormals[i]);
        const bool tangent = tangentsGiven && IsMeaningfulBlendShapeDelta(deltaTangents[i]);
        frame.hasNormals = frame.hasNormals || normal;
        frame.hasTangents = frame.hasTangents || tangent;
        // Storage is sparse: a vertex without a meaningful delta gets no record. If only vertex 2
        // of 4 moves, the frame holds one record with index 2, and reading it back gives zero for
        // the other three.
        if (!IsMeaningfulBlendShapeDelta(deltaVertices[i]) && !normal && !tangent)
            continue;
        BlendShapeVertex record;
        // Once a vertex is kept, the deltas given for it are stored as they are, including one
        // that would not have been meaningful alone.
        record.vertex = deltaVertices[i];
        record.normal = normalsGiven ? deltaNormals[i] : Vector3f(0, 0, 0);
        record.tangent = tangentsGiven ? deltaTangents[i] : Vector3f(0, 0, 0);
        record.index = i;
        shapes.vertices.push_back(record);
    }
    frame.vertexCount = uint32_t(shapes.vertices.size()) - frame.firstVertex;
    shapes.fullWeights[shape] = weight;

    if (target == shapes.channels.size())
    {
        shapes.channels.resize_initialized(target + 1);
        MeshBlendShapeChannel& added = shapes.channels[target];
        added.frameIndex = int32_t(shape);
        added.frameCount = 1;
    }
    else
        shapes.channels[target].frameCount = found >= 0 ? shapes.channels[target].frameCount + 1 : 1;
    MeshBlendShapeChannel& channel = shapes.channels[target];
    channel.name = name;
    // The hash is derived from the name and has to be set along with it. The lookups in this code
    // compare the text instead.
    channel.nameHash = Crc32OfText(name);
    return true;
}

int32_t Mesh::GetBlendShapeCount() const
{
    return int32_t(m_Geometry->m_Shapes.channels.size());
}

// The pointer leads into the channel's own string, so use it before the channels are next changed.
// It is null after raising for a bad index.
const char* Mesh::GetBlendShapeName(int32_t channel)
{
    if (!BlendShapeDeltaCheckChannel(m_Geometry->m_Shapes, channel))
        return nullptr;
    return m_Geometry->m_Shapes.channels[channel].name.c_str();
}

int32_t Mesh::GetBlendShapeIndex(const char* name) const
{
    if (name == nullptr)
        return -1;
    // The comparison is exact and case-sensitive, and the first match wins, the same rule
    // AddBlendShapeFrame uses to find a channel.
    for (size_t c = 0; c < m_Geometry->m_Shapes.channels.size(); ++c)
        if (std::strcmp(m_Geometry->m_Shapes.channels[c].name.c_str(), name) == 0)
            return int32_t(c);
    return -1;
}

int32_t Mesh::GetBlendShapeFrameCount(int32_t channel)
{
    if (!BlendShapeDeltaCheckChannel(m_Geometry->m_Shapes, channel))
        return 0;
    return m_Geometry->m_Shapes.channels[channel].frameCount;
}

float Mesh::GetBlendShapeFrameWeight(int32_t channel, int32_t frame)
{
    const int32_t shape = BlendShapeDeltaFindShape(m_Geometry->m_Shapes, channel, frame);
    return shape < 0 ? 0.0f : m_Geometry->m_Shapes.fullWeights[size_t(shape)];
}

// Expands the sparse records of one frame into dense arrays with one element per vertex. The shape
// and the array lengths are checked before the first write, so a failing call leaves the caller's
// arrays unchanged.
bool Mesh::GetBlendShapeFrameVertices(int32_t channel, int32_t frame, std::span<Vector3f> deltaVertices,
    std::span<Vector3f> deltaNormals, std::span<Vector3f> deltaTangents)
{
    const int32_t shape = BlendShapeDeltaFindShape(m_Geometry->m_Shapes, channel, frame);
    if (shape < 0)
        return false;
    const uint32_t vertexCount = GetVertexCount();
    if (BlendShapeDeltaLengthDiffers(deltaVertices, vertexCount, true) ||
        BlendShapeDeltaLengthDiffers(deltaNormals, vertexCount, false) ||
        BlendShapeDeltaLengthDiffers(deltaTangents, vertexCount, false))
    {
        RaiseArgumentException("GetBlendShapeFrameVertices() output arrays size must match mesh vertex count");
        return false;
    }
    // The arrays are cleared first because vertices without a record are not visited below. A null
    // optional array is an empty span, so its loop does nothing.
    for (std::span<Vector3f> array : {deltaVertices, deltaNormals, deltaTangents})
        for (Vector3f& value : array)
            value = Vector3f(0, 0, 0);
    const MeshBlendShape& record = m_Geometry->m_Shapes.shapes[size_t(shape)];
    // When the frame has no meaningful normals or tangents, the zeros written above are already
    // the answer.
    const bool normals = deltaNormals.data() != nullptr && record.hasNormals;
    const bool tangents = deltaTangents.data() != nullptr && record.hasTangents;
    // The end is computed in 64 bits so that it cannot wrap, and the loop also stops at the real
    // size of the vertex array.
    const uint64_t end = uint64_t(record.firstVertex) + record.vertexCount;
    for (uint64_t v = record.firstVertex; v < end && v < m_Geometry->m_Shapes.vertices.size(); ++v)
    {
        const BlendShapeVertex& delta = m_Geometry->m_Shapes.vertices[size_t(v)];
        // A record whose index lies beyond the present vertex count has no place in the output
        // arrays and is passed over.
        if (delta.index >= vertexCount)
            continue;
        deltaVertices[delta.index] = delta.vertex;
        if (normals)
            deltaNormals[delta.index] = delta.normal;
        if (tangents)
            deltaTangents[delta.index] = delta.tangent;
    }
    return true;
}

void Mesh::ClearBlendShapes()
{
    // Comes before m_Geometry is read, so the shapes are cleared on the geometry the mesh holds
    // after this call.
    UnshareGeometry();
    m_Geometry->m_Shapes.Clear();
}
