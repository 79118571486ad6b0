/*
 * Draws a system's particles as copies of meshes: it checks the meshes, cuts the copies into
 * ranges with 16-bit indices, and writes transformed vertices and rebased indices.
 * PlanParticleMeshBatches comes first and fills the ParticleMeshList with a counted reference on
 * each accepted mesh's geometry and the cumulative ends of the ranges. The generators then fill
 * the room those ends describe and pick a particle's mesh from its random seed just as the planner
 * did, so seeds and particle count must not change in between. ReleaseParticleMeshList gives the
 * references back once no generator reads the list any more.
 */
#include "Runtime/Particles/Geometry/ParticleMeshGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Particles/Geometry/ParticleBillboards.h"
#include "Runtime/Particles/Geometry/ParticleGeometryPreparation.h"
#include "Runtime/Particles/Geometry/ParticleMeshVertexWriter.h"
#include "Runtime/Particles/Random/ParticleRandom.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/Streams/ParticleVertexStreamWriter.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/VertexData.h"

namespace particle_mesh
{
// Any alignment other than these four takes the view case in BaseFrame.
constexpr int32_t kAlignWorld = 1;
constexpr int32_t kAlignLocal = 2;
constexpr int32_t kAlignFacing = 3;
constexpr int32_t kAlignVelocity = 4;
// The row block of one call stays on the stack up to this size.
constexpr size_t kRowStackBytes = 1984;
// Directions no longer than this have no usable heading; Normalized answers its fallback for them.
constexpr float kDirectionEpsilon = 1e-5f;
// What eight ranges hold, as the warning names it.
constexpr uint32_t kParticleMeshVertexLimit = 524280;

// The channels the writers read, each in the one form they read it.
struct ChannelForm
{
    // A channel may have more components than minDimension, since the bounds check covers just the
    // bytes of the minimum; the format must match exactly.
    int channel;
    uint8_t format;
    uint8_t minDimension;
    const char* what;
};
// These channels are optional: one of dimension 0 counts as absent and passes. Positions are
// mandatory and are checked apart in IsUsableParticleMesh.
const ChannelForm kChannelForms[] = {
    {kVertexChannelNormal, kVertexFormatFloat, 3, "its normals are not three floats"},
    {kVertexChannelColor, kVertexFormatColor, 4, "its colours are not four bytes"},
    {kVertexChannelTexCoord0, kVertexFormatFloat, 2, "a texture set is not two floats"},
    {kVertexChannelTexCoord1, kVertexFormatFloat, 2, "a texture set is not two floats"},
    {kVertexChannelTexCoord2, kVertexFormatFloat, 2, "a texture set is not two floats"},
    {kVertexChannelTexCoord3, kVertexFormatFloat, 2, "a texture set is not two floats"},
    {kVertexChannelTangent, kVertexFormatFloat, 4, "its tangents are not four floats"},
};

// Whether reading `bytesRead` bytes of the channel stays inside the vertex's stride and, for the
// last vertex, inside the data. With a stride of 32 and an offset of 24, 12 bytes would end at 36
// and are refused.
bool ChannelInsideVertices(const VertexData& data, int channel, uint32_t bytesRead)
{
    const ChannelInfo& info = data.GetChannel(channel);
    if (info.stream >= kMaxVertexStreams)
        return false;
    const StreamInfo& stream = data.GetStream(info.stream);
    if (uint32_t(info.offset) + bytesRead > stream.stride)
        return false;
    // Without vertices nothing is read, and count - 1 below would wrap.
    const uint64_t count = data.GetVertexCount();
    if (count == 0)
        return true;
    // The last vertex's element ends inside the bytes.
    const uint64_t end = uint64_t(stream.offset) + (count - 1) * stream.stride + info.offset + bytesRead;
    // Example: 3 vertices of stride 24 in a stream at 0, channel offset 12, 12 bytes read: 2 * 24
    // + 12 + 12 = 72, so 72 bytes of data are just enough.
    return end <= data.GetDataSize();
}

// The fallback is returned as it stands, so callers pass a unit vector. A NaN length fails the
// comparison and ends in the fallback too.
Vector3f Normalized(const Vector3f& v, const Vector3f& fallback)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > kDirectionEpsilon ? Vector3f(v.x / length, v.y / length, v.z / length) : fallback;
}

// The three vectors become the images of the mesh's x, y and z axes; the fourth row and column
// stay those of the identity.
Matrix4x4f FrameOfColumns(const Vector3f& r, const Vector3f& u, const Vector3f& d)
{
    Matrix4x4f m = Matrix4x4f::identity;
    const Vector3f* columns[3] = {&r, &u, &d};
    for (int c = 0; c < 3; ++c)
    {
        m.Get(0, c) = columns[c]->x;
        m.Get(1, c) = columns[c]->y;
        m.Get(2, c) = columns[c]->z;
    }
    return m;
}

// The part of the orientation that all particles of a system share, so Generate computes it once.
// Facing and velocity depend on the particle: they get the identity here, and BuildMatrix replaces
// it.
Matrix4x4f BaseFrame(const ParticleMeshJob& job)
{
    Matrix4x4f frame = Matrix4x4f::identity;
    switch (job.alignment)
    {
    case kAlignWorld:
    case kAlignFacing:
    case kAlignVelocity: break;
    case kAlignLocal: frame = job.emitterRotation; break;
    default:
        // View: the camera's axes turned half about each, so the mesh faces back at the camera.
        frame = job.cameraToWorld;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                frame.Get(r, c) = -frame.Get(r, c);
        break;
    }
    // The frame must only turn; the particle's centre is put into this column later.
    for (int r = 0; r < 3; ++r)
        frame.Get(r, 3) = 0.0f;
    return frame;
}

// Turns one particle into its mesh-to-world matrix. `matrix` ends up scaled and placed at the
// centre, `rotation` holds the same orientation without any scale, and `pivotOffset` is in units
// of the particle's size, without the emitter's scale.
void BuildMatrix(const ParticleMeshJob& job, const Matrix4x4f& baseFrame, const ParticleSystemParticles& p, uint32_t i,
    Matrix4x4f& matrix, Matrix3x3f& rotation, Vector3f& pivotOffset)
{
    const Vector3f centre = job.simulationToWorld.MultiplyPoint3(Vector3f(p.position.x[i], p.position.y[i], p.position.z[i]));
    // Without 3D sizes just the x array is read, and it serves all three axes.
    const ParticleFloat3Arrays& sizes = p.UsesCurrentSize() ? p.currentSize : p.size;
    Vector3f s(sizes.x[i], sizes.x[i], sizes.x[i]);
    if (p.UsesSize3D())
        s = Vector3f(sizes.x[i], sizes.y[i], sizes.z[i]);
    // A particle past its life (the kill pass keeps exactly 100) collapses onto its centre; its
    // indices are still written.
    if (p.agePercent[i] >= 100.0f)
        s = Vector3f(0.0f, 0.0f, 0.0f);
    // The pivot's y and z trade places and z changes sign: pivot (0, 1, 0) at size 2 gives (0, 0,
    // 2). It is computed after the collapse above, so an expired particle has no offset either.
    pivotOffset = Vector3f(job.pivot.x * s.x, -job.pivot.z * s.y, job.pivot.y * s.z);

    Matrix4x4f frame = baseFrame;
    if (job.alignment == kAlignFacing)
    {
        // The z axis points from the camera to the particle. A particle right at the camera looks
        // along world z, and one in line with the camera's up vector takes world x as its side
        // axis.
        const Vector3f cameraPosition(job.cameraToWorld.Get(0, 3), job.cameraToWorld.Get(1, 3), job.cameraToWorld.Get(2, 3));
        const Vector3f up(job.cameraToWorld.Get(0, 1), job.cameraToWorld.Get(1, 1), job.cameraToWorld.Get(2, 1));
        const Vector3f d = Normalized(centre - cameraPosition, Vector3f(0.0f, 0.0f, 1.0f));
        const Vector3f r = Normalized(Cross(up, d), Vector3f(1.0f, 0.0f, 0.0f));
        frame = FrameOfColumns(r, Cross(d, r), d);
    }
    else if (job.alignment == kAlignVelocity)
    {
        // The heading is the particle's own velocity plus what the modules add, turned into world
        // space. A particle at rest falls back to d = (0, 0, 1), so r = (1, 0, 0) and Cross(d, r)
        // = (0, 1, 0): the identity frame.
        const Vector3f v(p.velocity.x[i] + p.moduleVelocity.x[i], p.velocity.y[i] + p.moduleVelocity.y[i],
            p.velocity.z[i] + p.moduleVelocity.z[i]);
        const Vector3f d = Normalized(job.simulationToWorld.MultiplyVector3(v), Vector3f(0.0f, 0.0f, 1.0f));
        const Vector3f r = Normalized(Cross(Vector3f(0.0f, 1.0f, 0.0f), d), Vector3f(1.0f, 0.0f, 0.0f));
        frame = FrameOfColumns(r, Cross(d, r), d);
    }

    Quaternionf q;
    if (p.UsesRotation3D())
    {
        Vector3f e(p.rotation.x[i], p.rotation.y[i], p.rotation.z[i]);
        if (job.negateRotation3D)
            e = Vector3f(-e.x, -e.y, -e.z);
        q = EulerToQuaternion(e, kOrderZXY);
    }
    else
    {
        // One angle, in radians and kept in rotation.z, turns the mesh about the particle's axis,
        // or about y when the axis is missing or near zero. An angle of pi gives half = pi / 2 and
        // the quaternion (0, 1, 0, 0), a half turn about y.
        Vector3f axis(0.0f, 0.0f, 0.0f);
        if (p.UsesRotationAxis())
            axis = Vector3f(p.rotationAxis.x[i], p.rotationAxis.y[i], p.rotationAxis.z[i]);
        axis = Normalized(axis, Vector3f(0.0f, 1.0f, 0.0f));
        const float half = p.rotation.z[i] * 0.5f;
        const float sine = std::sin(half);
        q = Quaternionf(axis.x * sine, axis.y * sine, axis.z * sine, std::cos(half));
    }
    // The particle's own rotation acts on the mesh first and the alignment frame second; swapping
    // the factors would spin the mesh about the frame's outer axes instead.
    matrix = frame * QuaternionToMatrix4x4(q);
    matrix.Get(0, 3) = centre.x;
    matrix.Get(1, 3) = centre.y;
    matrix.Get(2, 3) = centre.z;
    matrix.Get(3, 3) = 1.0f;
    // Must be taken before the scaling below, or the size and the emitter scale would leak into
    // the rotation.
    rotation.FromMatrix4x4(matrix);
    // Scaling column c stretches the mesh along its own axis c before it is turned. Size 2 with an
    // emitter scale of (1, 3, 1) multiplies the columns by 2, 6 and 2; the translation column is
    // left alone.
    const float scale[3] = {s.x * job.emitterScale.x, s.y * job.emitterScale.y, s.z * job.emitterScale.z};
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            matrix.Get(r, c) *= scale[c];
}

void ReportMeshWarning(const char* message, int32_t instanceID)
{
    ReportFixedPlace(message, kLogModeWarning, "", 0, instanceID);
}

// Writes the copies range by range, in `job.order` if there is one and in storage order otherwise.
// `vertices` and `indices` must have room up to the last range's ends. kMulti picks the mesh by
// seed; without it mesh 0 serves all particles.
template<bool kMulti>
void Generate(const ParticleMeshList& list, const ParticleMeshJob& job, const ParticleSystemParticles& p, uint8_t* vertices,
    uint16_t* indices)
{
    // The cap keeps the rounding up to a multiple of 4 below from wrapping to 0.
    const uint32_t count = uint32_t(std::min<size_t>(p.GetParticleCount(), UINT32_MAX - 3u));
    // Without custom streams a row counts as one byte here, while the vertex writer is told 0.
    // Example with 40-byte rows: 5 particles round up to 8 and need 320 bytes, which fit the
    // stack; 50 round up to 52 and need 2080, which are allocated.
    const uint32_t rowBytes = job.customStreams ? job.rowBytes : 1u;
    const size_t blockBytes = size_t((count + 3u) & ~3u) * rowBytes;
    alignas(16) uint8_t stack[kRowStackBytes];
    uint8_t* rows = nullptr;
    if (blockBytes != 0)
    {
        rows = blockBytes <= sizeof(stack) ? stack : static_cast<uint8_t*>(AllocateMemory(blockBytes, 16, kMemTempAlloc));
        if (rows == nullptr)
            return;
    }
    ParticleStreamDestinations destinations;
    const float frameCount = job.sheet != nullptr ? job.sheet->frameCount : 0.0f;
    WriteParticleVertexStreams(job.streams, rows, rowBytes, p.UsesRotation3D(), frameCount, p,
        job.sheet != nullptr ? job.sheet->frames : nullptr, destinations);
    // The sheet reaches the vertex writer only if it has frames and one of the low six mask bits
    // is set; the row writer above gets the frame data regardless of the mask.
    const bool sheetAnimated =
        job.sheet != nullptr && job.sheet->frames != nullptr && (uint32_t(job.sheet->uvChannelMask) & 0x3Fu) != 0;
    // The choice holds for the whole call, so it is made once, outside the particle loop.
    const ParticleMeshVertexWriter writer = SelectMeshVertexWriter(sheetAnimated, destinations);
    const uint32_t stride = job.vertexStride;

    ParticleMeshVertexInput input;
    input.customStreams = job.customStreams;
    input.texCoordSets = job.texCoordSets;
    input.particles = &p;
    input.rowBytes = job.customStreams ? job.rowBytes : 0u;
    input.destinations = &destinations;
    input.sheet = sheetAnimated ? job.sheet : nullptr;
    const Matrix4x4f baseFrame = BaseFrame(job);
    ParticleMeshChannels channels[kMaxParticleMeshes];
    // Prepared once per mesh rather than per copy; the particle loop picks the entry by the same
    // index as the mesh.
    for (uint32_t k = 0; k < list.meshCount && k < kMaxParticleMeshes; ++k)
    {
        if (list.meshes[k].vertices != nullptr)
            PrepareMeshParticleChannels(*list.meshes[k].vertices, channels[k]);
    }

    // The range being filled and how much of it is used.
    uint32_t range = 0;
    // Both counters are relative to the start of the current range and go back to 0 whenever the
    // range advances.
    uint32_t usedVertices = 0;
    uint32_t usedIndices = 0;
    // Blanks what a range has left over, because its planned room may be drawn in full. With room
    // for 300 vertices and 200 used, vertices 200 to 299 become zero bytes; spare indices become
    // 0, and triangles made of them have no area.
    auto closeRange = [&](uint32_t k) {
        const uint32_t vertexRoom = list.rangeVertexEnds[k] - list.GetRangeFirstVertex(k);
        const uint32_t indexRoom = list.rangeIndexEnds[k] - list.GetRangeFirstIndex(k);
        if (vertexRoom > usedVertices)
            std::memset(vertices + (size_t(list.GetRangeFirstVertex(k)) + usedVertices) * stride, 0,
                size_t(vertexRoom - usedVertices) * stride);
        if (indexRoom > usedIndices)
            std::fill_n(indices + list.GetRangeFirstIndex(k) + usedIndices, indexRoom - usedIndices, uint16_t(0));
    };
    bool full = list.rangeCount == 0;
    for (uint32_t n = 0; n < count && !full; ++n)
    {
        // Order entries are bounded by the count, as the index goes straight into the particle
        // arrays.
        const uint32_t i = job.order != nullptr ? job.order[n].index : n;
        if (i >= count)
            continue;
        // Must agree with the planner's choice for the same seed, since the ranges were sized from
        // it.
        const uint32_t choice = kMulti ? ChooseParticleMesh(p.randomSeed[i], list.meshCount) : 0u;
        const ParticleMeshRecord& mesh = list.meshes[choice];
        // The planner reserved no room for a mesh that is not drawable, so its particles are
        // skipped without using any.
        if (!mesh.drawable || mesh.vertices == nullptr)
            continue;
        // The first range after the current one with room for the copy (storage order fits exactly
        // where the planner cut; a drawing order may leave a range short).
        while (usedVertices + mesh.vertexCount > list.rangeVertexEnds[range] - list.GetRangeFirstVertex(range) ||
            usedIndices + mesh.indexCount > list.rangeIndexEnds[range] - list.GetRangeFirstIndex(range))
        {
            // A range that is left is closed at once and never revisited, even if a smaller mesh
            // would still fit. When the last one is left, the remaining particles are dropped.
            closeRange(range);
            usedVertices = 0;
            usedIndices = 0;
            if (++range == list.rangeCount)
            {
                full = true;
                break;
            }
        }
        if (full)
            break;

        // Only the per-particle fields change here; the rest of `input` was set before the loop
        // and holds for all copies.
        BuildMatrix(job, baseFrame, p, i, input.matrix, input.rotation, input.pivotOffset);
        input.mesh = mesh.vertices;
        input.channels = &channels[choice];
        input.particleIndex = i;
        input.color = job.colors != nullptr ? job.colors[i] : p.color[i].ToPacked();
        float* cursor = reinterpret_cast<float*>(vertices + (size_t(list.GetRangeFirstVertex(range)) + usedVertices) * stride);
        writer(input, cursor);

        uint16_t* out = indices + list.GetRangeFirstIndex(range) + usedIndices;
        // Indices count from the range's first vertex, not from the start of the buffer, which
        // keeps them within 16 bits. The third copy of a 24-vertex mesh in a range has base 48, so
        // mesh index 5 becomes 53.
        const uint16_t base = uint16_t(usedVertices);
        uint32_t k = 0;
        for (; k + 2 < mesh.indexCount; k += 3)
        {
            out[k] = uint16_t(mesh.indices[k] + base);
            out[k + 1] = uint16_t(mesh.indices[k + 1] + base);
            out[k + 2] = uint16_t(mesh.indices[k + 2] + base);
        }
        // The slots of an unfinished triangle point at the copy's first vertex: no area, nothing stale.
        for (; k < mesh.indexCount; ++k)
            out[k] = base;
        usedVertices += mesh.vertexCount;
        usedIndices += mesh.indexCount;
    }
    // Closes the range in progress and blanks those never reached. If the ranges ran out above,
    // `range` already equals the count and nothing is left to do.
    for (; range < list.rangeCount; ++range)
    {
        closeRange(range);
        usedVertices = 0;
        usedIndices = 0;
    }
    if (rows != nullptr && rows != stack)
        FreeMemory(rows, kMemTempAlloc);
}
} // namespace particle_mesh

uint32_t ChooseParticleMesh(uint32_t seed, uint32_t meshCount)
{
    if (meshCount <= 1)
        return 0;
    const float r = GetParticleRandomValue(seed, kParticleMeshChoiceOffset);
    const float step = 1.0f / float(meshCount);
    for (uint32_t k = 0; k < meshCount; ++k)
    {
        // Both ends are inclusive, so a value on a border goes to the lower mesh: 0.5 with 2
        // meshes picks mesh 0. A value outside all the slices ends at mesh 0 below.
        if (float(k) * step <= r && r <= float(k + 1) * step)
            return k;
    }
    return 0;
}

// Checks all that the generators will read without further tests. `reason` is set only when the
// answer is false. The order matters: the index bytes must be known to lie in the buffer before
// the indices themselves are read.
bool IsUsableParticleMesh(const Mesh& mesh, const char*& reason)
{
    const VertexData& data = mesh.GetVertexData();
    if (data.GetDataPtr() == nullptr)
    {
        reason = "it keeps no vertex data";
        return false;
    }
    const ChannelInfo& position = data.GetChannel(kVertexChannelVertex);
    if (position.dimension < 3 || position.format != kVertexFormatFloat || !particle_mesh::ChannelInsideVertices(data, kVertexChannelVertex, 12))
    {
        reason = "it has no position channel of three floats";
        return false;
    }
    for (const particle_mesh::ChannelForm& form : particle_mesh::kChannelForms)
    {
        const ChannelInfo& info = data.GetChannel(form.channel);
        if (info.dimension == 0)
            continue;
        // The bytes a writer reads per vertex: 4 for a packed colour, 8 for two floats, 16 for
        // four.
        const uint32_t bytes = form.format == kVertexFormatColor ? 4u : 4u * form.minDimension;
        if (info.format != form.format || info.dimension < form.minDimension || !particle_mesh::ChannelInsideVertices(data, form.channel, bytes))
        {
            reason = form.what;
            return false;
        }
    }
    if (mesh.GetSubMeshCount() == 0)
    {
        reason = "it has no triangles";
        return false;
    }
    const SubMesh& sub = mesh.GetSubMesh(0);
    if (sub.topology != kPrimitiveTriangles)
    {
        reason = "its first sub-mesh is not a triangle list";
        return false;
    }
    const size_t bufferBytes = mesh.GetGeometry().m_IndexBuffer.size();
    // The sum is taken in 64 bits so that it cannot wrap, and an odd start would misalign the
    // 16-bit indices. An empty sub-mesh passes, and no pointer is asked for it.
    if (sub.indexCount != 0 && (uint64_t(sub.firstByte) + uint64_t(sub.indexCount) * 2u > bufferBytes || (sub.firstByte & 1u) != 0))
    {
        reason = "its indices lie outside the index buffer";
        return false;
    }
    const uint16_t* indices = sub.indexCount != 0 ? mesh.GetSubMeshIndexPointer(0) : nullptr;
    // Walks the whole first sub-mesh, so the cost grows with its index count each time a batch is
    // planned.
    for (uint32_t k = 0; k < sub.indexCount; ++k)
    {
        if (indices[k] >= data.GetVertexCount())
        {
            reason = "an index is not below its vertex count";
            return false;
        }
    }
    return true;
}

// Collects the meshes and cuts the particles, in storage order, into ranges. The first empty or
// unusable slot ends the list: with slots A, null, B only A is used. If no mesh is left, the range
// count stays as the reset below set it.
void PlanParticleMeshBatches(const Mesh* const* meshes, uint32_t meshSlots, const ParticleSystemParticles& particles,
    ParticleMeshList& list, int32_t instanceID)
{
    // Overwrites the records without releasing them, so a list that still holds references must go
    // through ReleaseParticleMeshList first.
    list = ParticleMeshList();
    for (uint32_t slot = 0; slot < std::min(meshSlots, kMaxParticleMeshes); ++slot)
    {
        const Mesh* mesh = meshes[slot];
        if (mesh == nullptr)
            break;
        const char* reason = "";
        if (!IsUsableParticleMesh(*mesh, reason))
        {
            // Only a mesh that has no copy in memory is passed over quietly: it simply has no vertices here.
            if (mesh->GetVertexData().GetDataPtr() != nullptr)
            {
                char message[256];
                std::snprintf(message, sizeof(message), "Mesh '%s' cannot be drawn as particles: %s", mesh->GetName(), reason);
                particle_mesh::ReportMeshWarning(message, instanceID);
            }
            break;
        }
        ParticleMeshRecord& record = list.meshes[list.meshCount++];
        // The matching Release is in ReleaseParticleMeshList. The vertex and index pointers taken
        // below point into this geometry and are valid only while the reference is held.
        record.geometry = const_cast<Mesh*>(mesh)->AcquireSharedGeometry();
        record.vertices = &record.geometry->m_VertexData;
        record.vertexCount = record.vertices->GetVertexCount();
        const SubMesh& sub = record.geometry->m_SubMeshes[0];
        record.indexCount = sub.indexCount;
        record.indices = sub.indexCount != 0
            ? reinterpret_cast<const uint16_t*>(record.geometry->m_IndexBuffer.data() + sub.firstByte)
            : nullptr;
        // An oversized mesh keeps its place in the list, so the seeds of the other particles still
        // choose the same meshes; its own particles just draw nothing.
        record.drawable = record.vertexCount <= kMaxParticleMeshVertices;
        if (!record.drawable)
        {
            char message[256];
            std::snprintf(message, sizeof(message), "Mesh '%s' has too many vertices for mesh particles (%d, at most %d)",
                mesh->GetName(), int(std::min<uint32_t>(record.vertexCount, INT32_MAX)), int(kMaxParticleMeshVertices));
            particle_mesh::ReportMeshWarning(message, instanceID);
        }
        list.largestVertexCount = std::max(list.largestVertexCount, record.vertexCount);
    }
    if (list.meshCount == 0)
        return;

    const size_t count = particles.GetParticleCount();
    uint64_t rangeVertices = 0;
    uint64_t totalVertices = 0;
    uint32_t vertexEnd = 0;
    uint32_t indexEnd = 0;
    uint32_t cuts = 0;
    bool stopped = false;
    // After the last range is full the loop runs on merely to add up totalVertices for the
    // warning.
    for (size_t n = 0; n < count; ++n)
    {
        const uint32_t choice = list.meshCount > 1 ? ChooseParticleMesh(particles.randomSeed[n], list.meshCount) : 0u;
        const ParticleMeshRecord& mesh = list.meshes[choice];
        totalVertices += mesh.vertexCount;
        if (stopped)
            continue;
        // A copy is never split: particle n, which no longer fits, becomes the first of the next
        // range. The ends are exclusive and run on from range to range, so a range starts where
        // the previous one ends.
        if (rangeVertices + mesh.vertexCount > kParticleMeshRangeVertices)
        {
            list.rangeEnds[cuts] = uint32_t(n);
            list.rangeVertexEnds[cuts] = vertexEnd;
            list.rangeIndexEnds[cuts] = indexEnd;
            if (++cuts == kMaxParticleMeshRanges)
            {
                stopped = true;
                continue;
            }
            rangeVertices = 0;
        }
        rangeVertices += mesh.vertexCount;
        // Only drawable meshes take up buffer room, though the others still count towards the
        // range limit above.
        if (mesh.drawable)
        {
            vertexEnd += mesh.vertexCount;
            indexEnd += mesh.indexCount;
        }
    }
    if (stopped)
    {
        list.rangeCount = uint16_t(kMaxParticleMeshRanges);
        char message[160];
        std::snprintf(message, sizeof(message),
            "Mesh particle system has too many vertices - some particles will be ignored (%zu exceeds limit of %d)",
            size_t(totalVertices), int(particle_mesh::kParticleMeshVertexLimit));
        particle_mesh::ReportMeshWarning(message, instanceID);
        return;
    }
    // Closes the range still open. Here cuts is below the maximum, so the slot exists. With no
    // particles this leaves one range whose ends are all 0.
    list.rangeEnds[cuts] = uint32_t(count);
    list.rangeVertexEnds[cuts] = vertexEnd;
    list.rangeIndexEnds[cuts] = indexEnd;
    list.rangeCount = uint16_t(cuts + 1u);
}

// The first mesh alone decides which normals, tangents and texture sets the vertices of the whole
// system carry. `streams` needs room for kParticleVertexStreamListBytes bytes.
void BuildDefaultMeshParticleLayout(const VertexData& firstMesh, uint8_t* streams, ParticleVertexStreamLayout& layout)
{
    layout = ParticleVertexStreamLayout();
    // Filling the list with end markers first leaves it terminated however many streams are added.
    std::memset(streams, kParticleVertexStreamEnd, kParticleVertexStreamListBytes);
    const bool normal = firstMesh.GetChannel(kVertexChannelNormal).dimension != 0;
    const bool tangent = firstMesh.GetChannel(kVertexChannelTangent).dimension != 0;
    int32_t n = 0;
    streams[n++] = kParticleStreamPosition;
    if (normal)
        streams[n++] = kParticleStreamNormal;
    streams[n++] = kParticleStreamColor;
    if (tangent)
        streams[n++] = kParticleStreamTangent;
    // Counts up to the highest set present, gaps included: a mesh with only set 2 gets 3 sets, and
    // sets 0 and 1 are described as well.
    uint32_t sets = 0;
    for (uint32_t s = 0; s < kMaxMeshParticleTexCoordSets; ++s)
    {
        if (firstMesh.GetChannel(kVertexChannelTexCoord0 + int(s)).dimension != 0)
            sets = s + 1;
    }
    auto describe = [&](int channel, uint8_t format, uint8_t dimension) {
        layout.channelMask |= VertexChannelBit(channel);
        layout.formats.channels[channel] = VertexChannelFormat{format, dimension};
    };
    describe(kVertexChannelVertex, kVertexFormatFloat, 3);
    if (normal)
        describe(kVertexChannelNormal, kVertexFormatFloat, 3);
    // Colour is described even if the mesh has none, as the particle brings its own.
    describe(kVertexChannelColor, kVertexFormatColor, 4);
    for (uint32_t s = 0; s < sets; ++s)
        describe(kVertexChannelTexCoord0 + int(s), kVertexFormatFloat, s == 1 ? 4 : 2);
    if (tangent)
        describe(kVertexChannelTangent, kVertexFormatFloat, 4);
    layout.texCoordSetCount = uint16_t(sets);
    // Takes the same switches as the descriptions above; the two must change together, or vertices
    // would be written at another spacing than the layout declares.
    layout.vertexStride = uint16_t(GetMeshParticleVertexStride(normal, true, tangent, sets, false, 0));
}

// Clearing the records and counts makes a second call harmless, and a generator handed the emptied
// list finds no range to fill.
void ReleaseParticleMeshList(ParticleMeshList& list)
{
    for (uint32_t k = 0; k < list.meshCount; ++k)
    {
        if (list.meshes[k].geometry != nullptr)
            list.meshes[k].geometry->Release();
        list.meshes[k] = ParticleMeshRecord();
    }
    list.meshCount = 0;
    list.rangeCount = 0;
}

// The matrices Generate would use for particle `i`, for a single particle; the base frame is
// worked out anew on each call.
void BuildMeshParticleMatrix(const ParticleMeshJob& job, const ParticleSystemParticles& particles, uint32_t i,
    Matrix4x4f& matrix, Matrix3x3f& rotation, Vector3f& pivotOffset)
{
    particle_mesh::BuildMatrix(job, particle_mesh::BaseFrame(job), particles, i, matrix, rotation, pivotOffset);
}

// For lists with one mesh. With more, the planner sized the ranges by seed while this would draw
// mesh 0 throughout, so those need GenerateMultiMeshParticles.
void GenerateMeshParticles(const ParticleMeshList& list, const ParticleMeshJob& job, const ParticleSystemParticles& particles,
    uint8_t* vertices, uint16_t* indices)
{
    particle_mesh::Generate<false>(list, job, particles, vertices, indices);
}

void GenerateMultiMeshParticles(const ParticleMeshList& list, const ParticleMeshJob& job,
    const ParticleSystemParticles& particles, uint8_t* vertices, uint16_t* indices)
{
    particle_mesh::Generate<true>(list, job, particles, vertices, indices);
}
