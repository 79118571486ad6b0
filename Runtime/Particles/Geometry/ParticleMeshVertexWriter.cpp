#include "Runtime/Particles/Geometry/ParticleMeshVertexWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h> // SSE2, present on every x86-64 processor

#include "Runtime/Particles/Geometry/ParticleBillboards.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/Streams/ParticleVertexStreamWriter.h"
#include "Runtime/Rendering/Meshes/VertexData.h"

namespace particle_mesh_writer
{
// What an absent channel reads, vertex after vertex (stride 0).
const float kZeroFloats[4] = {0.0f, 0.0f, 0.0f, 0.0f};
const uint8_t kWhiteBytes[4] = {255, 255, 255, 255};

using ChannelCursor = ParticleMeshChannel;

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
    // A position of exactly 1 (or a sum that rounds up to it) names the frame past the last: the
    // particle's own frame stays within the sheet's frames, only the next may lie past them.
    const int64_t frames = sheet.sprites != nullptr ? int64_t(sheet.spriteCount)
                                                    : int64_t(sheet.tilesX) * int64_t(sheet.tilesY);
    const int64_t own = std::clamp<int64_t>(whole, 0, std::max<int64_t>(std::min<int64_t>(frames, INT32_MAX - 1) - 1, 0));
    int32_t t = int32_t(own) + (set == 0 ? 0 : 1);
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

// What the vertex loop reads, gathered once per particle. The loop copies it into locals: the
// output is written through a float pointer that the compiler must otherwise assume may alias the
// input, the mesh and the sheet, and it would reload them for every vertex. The sums keep the
// scalar order (x, then y, z and the centre), lane by lane, so the bytes are those of a scalar
// loop.
struct VertexLoop
{
    __m128 columns[4];
    __m128 turns[3];
    float pivot[3];
    uint32_t tint[4];
    uint32_t count = 0;
    uint32_t sets = 0;
    ChannelCursor position{}, normal{}, color{}, tangent{};
    ChannelCursor uv[kMaxMeshParticleTexCoordSets] = {};
    SheetCell cells[kMaxMeshParticleTexCoordSets];
    uint8_t* uvSlots[kMaxMeshParticleTexCoordSets] = {};
    float extras[2] = {0.0f, 0.0f};
    const uint8_t* row = nullptr;
    uint32_t rowFloats = 0;
    uint8_t* cornerSlot = nullptr;
};

// Three floats into lanes 0-2 (lane 3 zero), reading exactly those twelve bytes.
inline __m128 Load3(const uint8_t* p)
{
    const __m128 xy = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p)));
    return _mm_movelh_ps(xy, _mm_load_ss(reinterpret_cast<const float*>(p + 8)));
}

// column0 * v.x + column1 * v.y + column2 * v.z, summed in that order.
inline __m128 Transform3(__m128 column0, __m128 column1, __m128 column2, __m128 v)
{
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(column0, _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0))),
                          _mm_mul_ps(column1, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)))),
        _mm_mul_ps(column2, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2))));
}

// Three lanes, without touching the float after them.
inline float* Put3(float* cursor, __m128 v)
{
    _mm_storel_pi(reinterpret_cast<__m64*>(cursor), v);
    _mm_store_ss(cursor + 2, _mm_movehl_ps(v, v));
    return cursor + 3;
}

// kSets is the texture-set count when the caller fixed it (-1: read from the loop record), so a
// default layout's vertex carries no test of the sets it has. kOneStride: every channel read lies
// in one interleaved stream (the usual mesh), so one offset walks them all.
template<bool kSheet, bool kNormal, bool kColor, bool kTangent, bool kCustom, int kSets = -1, bool kOneStride = false>
__attribute__((always_inline)) inline float* WriteVertexLoop(const VertexLoop& loop, float* cursor)
{
    const __m128 column0 = loop.columns[0], column1 = loop.columns[1], column2 = loop.columns[2], centre = loop.columns[3];
    const __m128 turn0 = loop.turns[0], turn1 = loop.turns[1], turn2 = loop.turns[2];
    const __m128 pivot = _mm_setr_ps(loop.pivot[0], loop.pivot[1], loop.pivot[2], 0.0f);
    // (a + 1) * b >> 8 in 16-bit lanes: at most 256 * 255, so no lane overflows.
    const __m128i tint = _mm_setr_epi16(int16_t(loop.tint[0]), int16_t(loop.tint[1]), int16_t(loop.tint[2]),
        int16_t(loop.tint[3]), 0, 0, 0, 0);
    const __m128i one = _mm_set1_epi16(1);
    const __m128i zero = _mm_setzero_si128();
    const uint32_t count = loop.count;
    const uint32_t sets = kSets >= 0 ? uint32_t(kSets) : loop.sets;
    const uint8_t* positionData = loop.position.data;
    const uint32_t positionStride = loop.position.stride;
    const uint8_t* normalData = loop.normal.data;
    const uint32_t normalStride = loop.normal.stride;
    const uint8_t* colorData = loop.color.data;
    const uint32_t colorStride = loop.color.stride;
    const uint8_t* tangentData = loop.tangent.data;
    const uint32_t tangentStride = loop.tangent.stride;
    const uint8_t* uvData[kMaxMeshParticleTexCoordSets];
    uint32_t uvStride[kMaxMeshParticleTexCoordSets];
    SheetCell cells[kMaxMeshParticleTexCoordSets];
    uint8_t* uvSlots[kMaxMeshParticleTexCoordSets];
    for (uint32_t s = 0; s < kMaxMeshParticleTexCoordSets; ++s)
    {
        uvData[s] = loop.uv[s].data;
        uvStride[s] = loop.uv[s].stride;
        if constexpr (kSheet)
            cells[s] = loop.cells[s];
        if constexpr (kCustom)
            uvSlots[s] = loop.uvSlots[s];
    }
    const float extra0 = loop.extras[0], extra1 = loop.extras[1];
    const uint8_t* row = loop.row;
    const size_t rowFloats = loop.rowFloats;
    uint8_t* cornerSlot = loop.cornerSlot;

    // A three-float part that something of the same vertex follows is stored as four lanes: the
    // next part overwrites the fourth. Only the part that ends a vertex is stored exactly, so
    // nothing is written past the vertex.
    const bool laterParts = kColor || kTangent || (kCustom ? row != nullptr && rowFloats != 0 : sets != 0);
    const bool afterPosition = kNormal || laterParts;
    const __m128 keep3 = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    const auto put3 = [&](__m128 v, bool followed) __attribute__((always_inline)) {
        if (followed)
            _mm_storeu_ps(cursor, v);
        else
            Put3(cursor, v);
        cursor += 3;
    };
    // Every vertex but the last reads four floats where it needs three: the fourth lies before
    // the next vertex's part (or in the four-float constant of an absent channel), never past the
    // mesh's bytes. A position's is cleared before the pivot is added, so no stray bits (perhaps a
    // denormal from the next part) reach the arithmetic.
    size_t offset = 0;
    const auto at = [&](const uint8_t* p) __attribute__((always_inline)) { return kOneStride ? p + offset : p; };
    const auto advance = [&](const uint8_t*& p, uint32_t stride) __attribute__((always_inline)) {
        if constexpr (!kOneStride)
            p += stride;
    };
    const auto vertex = [&]<bool kWide>(uint32_t j) __attribute__((always_inline)) {
        const auto load3 = [&](const uint8_t* p) __attribute__((always_inline)) {
            if constexpr (kWide)
                return _mm_and_ps(_mm_loadu_ps(reinterpret_cast<const float*>(p)), keep3);
            else
                return Load3(p);
        };
        const __m128 local = _mm_add_ps(load3(at(positionData)), pivot);
        advance(positionData, positionStride);
        put3(_mm_add_ps(Transform3(column0, column1, column2, local), centre), afterPosition);
        if constexpr (kNormal)
        {
            // A normal's fourth lane goes into no arithmetic (the transform broadcasts lanes 0-2),
            // so it needs no clearing.
            const __m128 n = kWide ? _mm_loadu_ps(reinterpret_cast<const float*>(at(normalData))) : Load3(at(normalData));
            put3(Transform3(turn0, turn1, turn2, n), laterParts);
            advance(normalData, normalStride);
        }
        if constexpr (kColor)
        {
            int32_t bytes;
            std::memcpy(&bytes, at(colorData), sizeof(bytes));
            advance(colorData, colorStride);
            const __m128i wide = _mm_add_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), one);
            const int32_t tinted = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_srli_epi16(_mm_mullo_epi16(wide, tint), 8), zero));
            std::memcpy(cursor, &tinted, sizeof(tinted));
            cursor += 1;
        }
        // One step per possible set, unrolled at compile time, so their cursors stay in registers.
        const auto texCoordSet = [&]<uint32_t s>() __attribute__((always_inline)) {
            if (s >= sets)
                return;
            float st[2];
            std::memcpy(st, at(uvData[s]), sizeof(st));
            advance(uvData[s], uvStride[s]);
            if constexpr (kSheet)
            {
                if (cells[s].mapped)
                {
                    st[0] = cells[s].offsetU + st[0] * cells[s].scaleU;
                    st[1] = cells[s].offsetV + st[1] * cells[s].scaleV;
                }
            }
            if constexpr (kCustom)
            {
                if (uvSlots[s] != nullptr)
                    std::memcpy(uvSlots[s], st, sizeof(st));
            }
            else
            {
                std::memcpy(cursor, st, sizeof(st));
                cursor += 2;
                if constexpr (s == 1)
                {
                    cursor[0] = extra0;
                    cursor[1] = extra1;
                    cursor += 2;
                }
            }
        };
        texCoordSet.template operator()<0>();
        texCoordSet.template operator()<1>();
        texCoordSet.template operator()<2>();
        texCoordSet.template operator()<3>();
        static_assert(kMaxMeshParticleTexCoordSets == 4);
        if constexpr (kCustom)
        {
            if (cornerSlot != nullptr)
            {
                const float corner = float(j);
                std::memcpy(cornerSlot, &corner, sizeof(corner));
            }
            if (row != nullptr)
            {
                std::memcpy(cursor, row, rowFloats * sizeof(float));
                cursor += rowFloats;
            }
        }
        if constexpr (kTangent)
        {
            // w is the handedness sign: copied bit for bit.
            float w;
            std::memcpy(&w, at(tangentData) + 3 * sizeof(float), sizeof(w));
            _mm_storeu_ps(cursor, Transform3(turn0, turn1, turn2, Load3(at(tangentData))));
            std::memcpy(cursor + 3, &w, sizeof(w));
            cursor += 4;
            advance(tangentData, tangentStride);
        }
        if constexpr (kOneStride)
            offset += positionStride;
    };
    if (count == 0)
        return cursor;
    for (uint32_t j = 0; j + 1 < count; ++j)
        vertex.template operator()<true>(j);
    vertex.template operator()<false>(count - 1);
    return cursor;
}

// One particle's copy from channels prepared for its mesh.
template<bool kSheet, bool kNormal, bool kColor, bool kTangent>
__attribute__((always_inline)) inline void WriteVerticesOfChannels(const ParticleMeshVertexInput& in,
    const ParticleMeshChannels* channels, float*& out)
{
    const VertexData& mesh = *in.mesh;
    const uint32_t count = mesh.GetVertexCount();
    const uint32_t sets = std::min(in.texCoordSets, kMaxMeshParticleTexCoordSets);
    const uint32_t i = in.particleIndex;
    const ChannelCursor position = channels->position;
    const ChannelCursor normal = kNormal ? channels->normal : ChannelCursor{};
    const ChannelCursor color = kColor ? channels->color : ChannelCursor{};
    const ChannelCursor tangent = kTangent ? channels->tangent : ChannelCursor{};
    const ChannelCursor* uv = channels->texCoords;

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

    VertexLoop loop;
    // Columns are contiguous in both matrices; the row below the third is dropped.
    const __m128 keep3 = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    const float* m = in.matrix.GetPtr();
    for (int c = 0; c < 4; ++c)
        loop.columns[c] = _mm_and_ps(_mm_loadu_ps(m + 4 * c), keep3);
    const float* r = in.rotation.GetPtr();
    loop.turns[0] = _mm_and_ps(_mm_loadu_ps(r), keep3);
    loop.turns[1] = _mm_and_ps(_mm_loadu_ps(r + 3), keep3);
    loop.turns[2] = Load3(reinterpret_cast<const uint8_t*>(r + 6));
    loop.pivot[0] = in.pivotOffset.x;
    loop.pivot[1] = in.pivotOffset.y;
    loop.pivot[2] = in.pivotOffset.z;
    for (int k = 0; k < 4; ++k)
        loop.tint[k] = (in.color >> (8 * k)) & 0xFFu;
    loop.count = count;
    loop.sets = sets;
    loop.position = position;
    loop.normal = normal;
    loop.color = color;
    loop.tangent = tangent;
    for (uint32_t s = 0; s < sets; ++s)
    {
        loop.uv[s] = uv[s];
        if constexpr (kSheet)
            loop.cells[s] = cells[s];
        loop.uvSlots[s] = uvSlots[s];
    }
    loop.extras[0] = frameBlend;
    loop.extras[1] = frameValue;
    loop.row = row;
    loop.rowFloats = rowWords;
    loop.cornerSlot = cornerSlot;
    if (in.customStreams)
    {
        out = WriteVertexLoop<kSheet, kNormal, kColor, kTangent, true>(loop, out);
        return;
    }
    // An absent channel (stride 0) or a second stream walks each channel on its own.
    bool oneStride = position.stride != 0;
    const auto sameStride = [&](bool used, const ChannelCursor& channel) {
        oneStride = oneStride && (!used || channel.stride == position.stride);
    };
    sameStride(kNormal, normal);
    sameStride(kColor, color);
    sameStride(kTangent, tangent);
    for (uint32_t s = 0; s < sets; ++s)
        sameStride(true, uv[s]);
    const auto write = [&]<int kSets>() __attribute__((always_inline)) {
        out = oneStride ? WriteVertexLoop<kSheet, kNormal, kColor, kTangent, false, kSets, true>(loop, out)
                        : WriteVertexLoop<kSheet, kNormal, kColor, kTangent, false, kSets, false>(loop, out);
    };
    switch (sets)
    {
    case 0: write.template operator()<0>(); break;
    case 1: write.template operator()<1>(); break;
    case 2: write.template operator()<2>(); break;
    case 3: write.template operator()<3>(); break;
    default: write.template operator()<4>(); break;
    }
}

// A caller that did not prepare this mesh's channels: found here, for this particle only.
template<bool kSheet, bool kNormal, bool kColor, bool kTangent>
__attribute__((noinline)) void WriteVerticesFindingChannels(const ParticleMeshVertexInput& in, float*& out)
{
    ParticleMeshChannels found;
    PrepareMeshParticleChannels(*in.mesh, found);
    WriteVerticesOfChannels<kSheet, kNormal, kColor, kTangent>(in, &found, out);
}

template<bool kSheet, bool kNormal, bool kColor, bool kTangent>
void WriteVertices(const ParticleMeshVertexInput& in, float*& out)
{
    if (in.channels == nullptr || in.channels->mesh != in.mesh)
        WriteVerticesFindingChannels<kSheet, kNormal, kColor, kTangent>(in, out);
    else
        WriteVerticesOfChannels<kSheet, kNormal, kColor, kTangent>(in, in.channels, out);
}

// The same code in three-operand (VEX) encoding, for processors that have it: the SSE forms must
// copy a register before every shuffle, and the vertex loop is bound by its instruction count.
// Only the encoding differs, never an operation (no fused multiply-add), so the bytes are the same.
template<bool kSheet, bool kNormal, bool kColor, bool kTangent>
__attribute__((target("avx"))) void WriteVerticesVex(const ParticleMeshVertexInput& in, float*& out)
{
    if (in.channels == nullptr || in.channels->mesh != in.mesh)
        WriteVerticesFindingChannels<kSheet, kNormal, kColor, kTangent>(in, out);
    else
        WriteVerticesOfChannels<kSheet, kNormal, kColor, kTangent>(in, in.channels, out);
}

template<bool kSheet, bool kNormal, bool kColor, bool kTangent>
ParticleMeshVertexWriter Writer(bool vex)
{
    return vex ? &WriteVerticesVex<kSheet, kNormal, kColor, kTangent> : &WriteVertices<kSheet, kNormal, kColor, kTangent>;
}

template<bool kSheet>
ParticleMeshVertexWriter Pick(bool normal, bool color, bool tangent, bool vex)
{
    if (normal)
    {
        if (color)
            return tangent ? Writer<kSheet, true, true, true>(vex) : Writer<kSheet, true, true, false>(vex);
        return tangent ? Writer<kSheet, true, false, true>(vex) : Writer<kSheet, true, false, false>(vex);
    }
    if (color)
        return tangent ? Writer<kSheet, false, true, true>(vex) : Writer<kSheet, false, true, false>(vex);
    return tangent ? Writer<kSheet, false, false, true>(vex) : Writer<kSheet, false, false, false>(vex);
}
} // namespace particle_mesh_writer

void PrepareMeshParticleChannels(const VertexData& mesh, ParticleMeshChannels& channels)
{
    using namespace particle_mesh_writer;
    channels.mesh = &mesh;
    channels.position = MeshChannel(mesh, kVertexChannelVertex, kZeroFloats);
    channels.normal = MeshChannel(mesh, kVertexChannelNormal, kZeroFloats);
    channels.color = MeshChannel(mesh, kVertexChannelColor, kWhiteBytes);
    channels.tangent = MeshChannel(mesh, kVertexChannelTangent, kZeroFloats);
    ChannelCursor last{reinterpret_cast<const uint8_t*>(kZeroFloats), 0};
    for (uint32_t s = 0; s < kMaxMeshParticleTexCoordSets; ++s)
    {
        const ChannelCursor own = MeshChannel(mesh, kVertexChannelTexCoord0 + int(s), nullptr);
        if (own.data != nullptr)
            last = own;
        channels.texCoords[s] = last;
    }
}

ParticleMeshVertexWriter SelectMeshVertexWriter(bool sheetAnimated, const ParticleStreamDestinations& destinations,
    bool allowVex)
{
    const bool normal = destinations.Has(kParticleStreamNormal);
    const bool color = destinations.Has(kParticleStreamColor);
    const bool tangent = destinations.Has(kParticleStreamTangent);
    static const bool hasVex = __builtin_cpu_supports("avx");
    const bool vex = hasVex && allowVex;
    return sheetAnimated ? particle_mesh_writer::Pick<true>(normal, color, tangent, vex)
                         : particle_mesh_writer::Pick<false>(normal, color, tangent, vex);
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
