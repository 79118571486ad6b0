#include "Runtime/Particles/Geometry/ParticleMeshVertexWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Particles/Geometry/ParticleBillboards.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/Streams/ParticleVertexStreamWriter.h"
#include "Runtime/Rendering/Meshes/VertexData.h"

namespace particle_mesh_writer
{
// What an absent channel reads, vertex after vertex (stride 0).
const float kZeroFloats[4] = {0.0f, 0.0f, 0.0f, 0.0f};
const uint8_t kWhiteBytes[4] = {255, 255, 255, 255};

struct ChannelCursor
{
    const uint8_t* data;
    uint32_t stride;
};

ChannelCursor MeshChannel(const VertexData& mesh, int channel, const void* fallback)
{
    const ChannelInfo& info = mesh.GetChannel(channel);
    const uint8_t* bytes = mesh.GetDataPtr();
    if (info.dimension == 0 || bytes == nullptr || info.stream >= kMaxVertexStreams)
        return {static_cast<const uint8_t*>(fallback), 0};
    const StreamInfo& stream = mesh.GetStream(info.stream);
    return {bytes + stream.offset + info.offset, stream.stride};
}

Vector3f ReadFloat3(const uint8_t* p)
{
    Vector3f v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

void Put(float*& out, const void* value, size_t bytes)
{
    std::memcpy(out, value, bytes);
    out += bytes / sizeof(float);
}

Vector3f Rotate(const Matrix3x3f& n, const Vector3f& v)
{
    return Vector3f(n.Get(0, 0) * v.x + n.Get(0, 1) * v.y + n.Get(0, 2) * v.z,
        n.Get(1, 0) * v.x + n.Get(1, 1) * v.y + n.Get(1, 2) * v.z,
        n.Get(2, 0) * v.x + n.Get(2, 1) * v.y + n.Get(2, 2) * v.z);
}

// The sheet mapping of one set: set 0 shows the particle's frame, every later set the frame after
// it (the shader blends towards it). Sprite frames stop at the last sprite; grid frames do not wrap,
// so past the last cell the next lies below the sheet.
struct SheetCell
{
    bool mapped = false;
    float scaleU = 1.0f, offsetU = 0.0f, scaleV = 1.0f, offsetV = 0.0f;
};

SheetCell ComputeSheetCell(const ParticleBillboardSheet& sheet, uint32_t particle, uint32_t set)
{
    SheetCell cell;
    const float f = sheet.frameCount * sheet.frames[particle];
    // Only the low 32 bits of the frame number count; a frame that is no number or past any
    // integer maps to frame 0 rather than to an undefined conversion.
    const int64_t whole = std::isfinite(f) && std::fabs(f) < 9.2e18f ? int64_t(f) : 0;
    int32_t t = int32_t(uint32_t(uint64_t(whole))) + (set == 0 ? 0 : 1);
    if (sheet.sprites != nullptr)
    {
        if (sheet.spriteCount == 0)
            return cell;
        // The last sprite holds; a negative frame (a hostile position) takes the first.
        t = std::clamp<int32_t>(t, 0, int32_t(std::min<uint32_t>(sheet.spriteCount, INT32_MAX)) - 1);
        const float* rect = sheet.sprites + size_t(t) * kParticleSpriteFloats;
        cell.mapped = true;
        cell.scaleU = rect[2] - rect[0];
        cell.offsetU = rect[0];
        cell.scaleV = rect[3] - rect[1];
        cell.offsetV = rect[1];
        return cell;
    }
    if (sheet.tilesX == 0 || sheet.tilesY == 0)
        return cell;
    const int32_t tiles = int32_t(std::min<uint32_t>(sheet.tilesX, INT32_MAX));
    const int32_t row = t / tiles;
    const int32_t column = t - row * tiles;
    const float su = 1.0f / float(sheet.tilesX);
    const float sv = 1.0f / float(sheet.tilesY);
    cell.mapped = true;
    cell.scaleU = su;
    cell.offsetU = float(column) * su;
    cell.scaleV = sv;
    cell.offsetV = (1.0f - sv) - float(row) * sv;
    return cell;
}

template<bool kSheet, bool kNormal, bool kColor, bool kTangent>
void WriteVertices(const ParticleMeshVertexInput& in, float*& out)
{
    const VertexData& mesh = *in.mesh;
    const uint32_t count = mesh.GetVertexCount();
    const uint32_t sets = std::min(in.texCoordSets, kMaxMeshParticleTexCoordSets);
    const uint32_t i = in.particleIndex;

    ChannelCursor position = MeshChannel(mesh, kVertexChannelVertex, kZeroFloats);
    ChannelCursor normal = kNormal ? MeshChannel(mesh, kVertexChannelNormal, kZeroFloats) : ChannelCursor{};
    ChannelCursor color = kColor ? MeshChannel(mesh, kVertexChannelColor, kWhiteBytes) : ChannelCursor{};
    ChannelCursor tangent = kTangent ? MeshChannel(mesh, kVertexChannelTangent, kZeroFloats) : ChannelCursor{};
    // A missing set walks along with the nearest lower set that is present.
    ChannelCursor uv[kMaxMeshParticleTexCoordSets];
    ChannelCursor last{reinterpret_cast<const uint8_t*>(kZeroFloats), 0};
    for (uint32_t s = 0; s < sets; ++s)
    {
        const ChannelCursor own = MeshChannel(mesh, kVertexChannelTexCoord0 + int(s), nullptr);
        if (own.data != nullptr)
            last = own;
        uv[s] = last;
    }

    SheetCell cells[kMaxMeshParticleTexCoordSets];
    float frameBlend = 0.0f, frameValue = 0.0f;
    if constexpr (kSheet)
    {
        const ParticleBillboardSheet& sheet = *in.sheet;
        for (uint32_t s = 0; s < sets; ++s)
        {
            if ((uint32_t(sheet.uvChannelMask) >> s) & 1u)
                cells[s] = ComputeSheetCell(sheet, i, s);
        }
        if (cells[1].mapped)
            GetMeshParticleSheetFrame(sheet.frameCount, sheet.frames[i], frameBlend, frameValue);
    }

    // The particle's row and its per-particle slots, custom streams only.
    uint8_t* row = nullptr;
    uint8_t* uvSlots[kMaxMeshParticleTexCoordSets] = {};
    uint8_t* cornerSlot = nullptr;
    const uint32_t rowWords = in.rowBytes / 4u;
    if (in.customStreams && in.destinations != nullptr)
    {
        const ParticleStreamDestinations& d = *in.destinations;
        const size_t shift = size_t(in.rowBytes) * i;
        auto slot = [&](uint32_t stream) { return d.Has(stream) && in.rowBytes != 0 ? d.places[stream] + shift : nullptr; };
        row = slot(kParticleStreamPosition);
        const ParticleSystemParticles& p = *in.particles;
        const Vector3f v = Rotate(in.rotation, Vector3f(p.velocity.x[i] + p.moduleVelocity.x[i],
            p.velocity.y[i] + p.moduleVelocity.y[i], p.velocity.z[i] + p.moduleVelocity.z[i]));
        if (uint8_t* place = slot(kParticleStreamVelocity))
            std::memcpy(place, &v, sizeof(v));
        if (uint8_t* place = slot(kParticleStreamSpeed))
        {
            const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            std::memcpy(place, &speed, sizeof(speed));
        }
        if (uint8_t* place = slot(kParticleStreamCenter))
        {
            const float centre[3] = {in.matrix.Get(0, 3), in.matrix.Get(1, 3), in.matrix.Get(2, 3)};
            std::memcpy(place, centre, sizeof(centre));
        }
        for (uint32_t s = 0; s < sets; ++s)
            uvSlots[s] = slot(kParticleStreamUV + s);
        cornerSlot = slot(kParticleStreamCornerIndex);
    }

    const Matrix4x4f& m = in.matrix;
    const uint8_t* tint = reinterpret_cast<const uint8_t*>(&in.color);
    for (uint32_t j = 0; j < count; ++j)
    {
        const Vector3f local = ReadFloat3(position.data) + in.pivotOffset;
        const float world[3] = {m.Get(0, 0) * local.x + m.Get(0, 1) * local.y + m.Get(0, 2) * local.z + m.Get(0, 3),
            m.Get(1, 0) * local.x + m.Get(1, 1) * local.y + m.Get(1, 2) * local.z + m.Get(1, 3),
            m.Get(2, 0) * local.x + m.Get(2, 1) * local.y + m.Get(2, 2) * local.z + m.Get(2, 3)};
        Put(out, world, sizeof(world));
        if constexpr (kNormal)
        {
            const Vector3f n = Rotate(in.rotation, ReadFloat3(normal.data));
            Put(out, &n, sizeof(n));
            normal.data += normal.stride;
        }
        if constexpr (kColor)
        {
            uint8_t bytes[4];
            for (int k = 0; k < 4; ++k)
                bytes[k] = uint8_t(((uint32_t(color.data[k]) + 1u) * uint32_t(tint[k])) >> 8);
            Put(out, bytes, sizeof(bytes));
            color.data += color.stride;
        }
        for (uint32_t s = 0; s < sets; ++s)
        {
            float st[2];
            std::memcpy(st, uv[s].data, sizeof(st));
            if constexpr (kSheet)
            {
                if (cells[s].mapped)
                {
                    st[0] = cells[s].offsetU + st[0] * cells[s].scaleU;
                    st[1] = cells[s].offsetV + st[1] * cells[s].scaleV;
                }
            }
            if (in.customStreams)
            {
                if (uvSlots[s] != nullptr)
                    std::memcpy(uvSlots[s], st, sizeof(st));
            }
            else
            {
                Put(out, st, sizeof(st));
                if (s == 1)
                {
                    const float extras[2] = {frameBlend, frameValue};
                    Put(out, extras, sizeof(extras));
                }
            }
            uv[s].data += uv[s].stride;
        }
        if (in.customStreams)
        {
            if (cornerSlot != nullptr)
            {
                const float corner = float(j);
                std::memcpy(cornerSlot, &corner, sizeof(corner));
            }
            if (row != nullptr)
                Put(out, row, size_t(rowWords) * 4u);
        }
        if constexpr (kTangent)
        {
            float t[4];
            std::memcpy(t, tangent.data, sizeof(t));
            const Vector3f turned = Rotate(in.rotation, Vector3f(t[0], t[1], t[2]));
            // w is the handedness sign: copied bit for bit.
            std::memcpy(t, &turned, sizeof(turned));
            Put(out, t, sizeof(t));
            tangent.data += tangent.stride;
        }
        position.data += position.stride;
    }
}

template<bool kSheet>
ParticleMeshVertexWriter Pick(bool normal, bool color, bool tangent)
{
    if (normal)
    {
        if (color)
            return tangent ? &WriteVertices<kSheet, true, true, true> : &WriteVertices<kSheet, true, true, false>;
        return tangent ? &WriteVertices<kSheet, true, false, true> : &WriteVertices<kSheet, true, false, false>;
    }
    if (color)
        return tangent ? &WriteVertices<kSheet, false, true, true> : &WriteVertices<kSheet, false, true, false>;
    return tangent ? &WriteVertices<kSheet, false, false, true> : &WriteVertices<kSheet, false, false, false>;
}
} // namespace particle_mesh_writer

ParticleMeshVertexWriter SelectMeshVertexWriter(bool sheetAnimated, const ParticleStreamDestinations& destinations)
{
    const bool normal = destinations.Has(kParticleStreamNormal);
    const bool color = destinations.Has(kParticleStreamColor);
    const bool tangent = destinations.Has(kParticleStreamTangent);
    return sheetAnimated ? particle_mesh_writer::Pick<true>(normal, color, tangent) : particle_mesh_writer::Pick<false>(normal, color, tangent);
}

uint32_t GetMeshParticleVertexStride(bool normal, bool color, bool tangent, uint32_t texCoordSets, bool customStreams,
    uint32_t rowBytes)
{
    static const uint32_t kTexCoordBytes[kMaxMeshParticleTexCoordSets + 1] = {0, 8, 24, 32, 40};
    const uint32_t sets = std::min(texCoordSets, kMaxMeshParticleTexCoordSets);
    return 12u + (normal ? 12u : 0u) + (color ? 4u : 0u) + (customStreams ? rowBytes / 4u * 4u : kTexCoordBytes[sets]) +
        (tangent ? 16u : 0u);
}

void GetMeshParticleSheetFrame(float frameCount, float position, float& blend, float& frame)
{
    frame = frameCount * position;
    const float whole = std::isfinite(frame) ? std::trunc(frame) : 0.0f;
    blend = frame - whole;
}
