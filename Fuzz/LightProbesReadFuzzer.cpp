// The stored forms of light probes (class 258) and of the lightmap settings (class 157) from
// untrusted bytes, read by the binary read or type-checked under the current layout. Accepted
// probes are walked for 1,000 points around them and sampled; accepted lightmap settings have
// their GI scene mapping looked up for 16 renderers, its systems, atlases and terrains, and their
// scene's share appended and cut out again. Checked on every input:
// - no read runs past its bytes or leaves a field open, and an accepted record written back reads
//   again to the same bytes;
// - every cell of an accepted set names probes and cells inside the set (else the read cleared
//   the tetrahedralization);
// - every walk ends in a cell of the set (an inner cell or an outer one), or finds the set without
//   cells and leaves its outputs untouched;
// - interpolation and blending read only probes of the set (the sanitizers watch the reads);
// - every index an accepted mapping holds points inside its lists (else the read cleared it),
//   every lookup answers an entry of its list or its absent value, and the shift a removal
//   answers never moves an index up.
//
// Input: byte 0 picks the read (bit 0: type-checked) and the class (bit 1: the lightmap
// settings); the rest is the object's bytes.
#include <cmath>
#include <cstdint>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"

namespace
{
constexpr int kLightProbesFuzzWalkCount = 1000;
constexpr int kLightmapFuzzRendererLookups = 16;
constexpr int32_t kLightmapFuzzSceneHandle = 3;

struct LightProbesFuzzState
{
    FuzzObjectTarget<LightProbes> probes{"LightProbes", FuzzObjectReset::kNever};
    FuzzObjectTarget<LightmapSettings> lightmaps{"LightmapSettings", FuzzObjectReset::kNever};
};

template<class T>
bool LightmapFuzzInList(const T* entry, const dynamic_array<T>& list)
{
    return entry == nullptr || (entry >= list.begin() && entry < list.end());
}

void CheckLightmapFuzzMapping(const EnlightenSceneMapping& mapping)
{
    const int64_t rendererCount = int64_t(mapping.m_Renderers.size());
    const int64_t systemCount = int64_t(mapping.m_Systems.size());
    const int64_t atlasCount = int64_t(mapping.m_SystemAtlases.size());
    for (const EnlightenRendererInformation& renderer : mapping.m_Renderers)
        QUELT_FUZZ_CHECK(renderer.systemId >= 0 && renderer.systemId < systemCount, "a kept renderer names no system");
    for (const EnlightenSystemInformation& system : mapping.m_Systems)
    {
        QUELT_FUZZ_CHECK(int64_t(system.rendererIndex) + system.rendererSize <= rendererCount,
            "a kept system's renderers pass the list");
        QUELT_FUZZ_CHECK(system.atlasIndex >= 0 && system.atlasIndex < atlasCount, "a kept system names no atlas");
    }
    for (const EnlightenSystemAtlasInformation& atlas : mapping.m_SystemAtlases)
        QUELT_FUZZ_CHECK(atlas.firstSystemId >= 0 && atlas.firstSystemId < systemCount, "a kept atlas names no system");
}

void LookUpFuzzedLightmaps(LightmapSettings& settings)
{
    EnlightenSceneMapping& mapping = settings.GetEnlightenSceneMapping();
    CheckLightmapFuzzMapping(mapping);
    uint32_t seed = 0x2545F491u;
    for (int i = 0; i < kLightmapFuzzRendererLookups; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        // Half the IDs come from the mapping itself, so that lookups find something.
        int32_t id = int32_t(seed >> 4);
        if ((seed & 1u) != 0 && !mapping.m_Renderers.empty())
            id = mapping.m_Renderers[(seed >> 8) % mapping.m_Renderers.size()].renderer;
        const EnlightenRendererInformation* found = mapping.FindRendererInformation(id);
        QUELT_FUZZ_CHECK(LightmapFuzzInList(found, mapping.m_Renderers), "a renderer lookup answered outside the list");
        QUELT_FUZZ_CHECK(found == nullptr || found->renderer == id, "a renderer lookup answered another renderer");
        mapping.GetInputSystemHashOfRenderer(id);
        if (found != nullptr)
            mapping.GetRealtimeLightmapScaleOffset(nullptr, *found);
        const int32_t system = int32_t(seed % 64u) - 4;
        QUELT_FUZZ_CHECK(LightmapFuzzInList(mapping.GetSystemRenderer(system), mapping.m_Renderers),
            "a system's first renderer lies outside the list");
        const EnlightenSystemInformation* bySystemHash = nullptr;
        if (!mapping.m_Systems.empty())
            bySystemHash = mapping.FindSystemByInputSystemHash(mapping.m_Systems[seed % mapping.m_Systems.size()].inputSystemHash);
        QUELT_FUZZ_CHECK(LightmapFuzzInList(mapping.GetSystemAtlas(bySystemHash), mapping.m_SystemAtlases),
            "a system's atlas lies outside the list");
        int32_t first = 0;
        int32_t chunksInX = 0;
        int32_t chunksInY = 0;
        mapping.FindTerrainChunks(id, first, &chunksInX, &chunksInY);
        Vector4f scaleOffset;
        if (bySystemHash != nullptr)
            mapping.GetTerrainChunkScaleOffset(scaleOffset, id, bySystemHash->inputSystemHash);
    }
    // The scene's share appended after itself and cut out again leaves the mapping as it was.
    const size_t systems = mapping.m_Systems.size();
    mapping.SetSingleSceneRange(kLightmapFuzzSceneHandle);
    const EnlightenSceneMapping copy = mapping;
    mapping.AppendScene(kLightmapFuzzSceneHandle + 1, copy);
    CheckLightmapFuzzMapping(mapping);
    const LightmapIndexShift shift = mapping.RemoveSceneRange(0);
    QUELT_FUZZ_CHECK(shift.delta <= 0, "a removal moved indices up");
    CheckLightmapFuzzMapping(mapping);
    QUELT_FUZZ_CHECK(mapping.m_Systems.size() == systems, "a removal left another number of systems");
    settings.RemoveSceneLightmaps(kLightmapFuzzSceneHandle);
}

/// The first `count` finite positions' box, or the unit box when there are none.
void LightProbesFuzzBounds(const LightProbes& probes, Vector3f& minimum, Vector3f& maximum)
{
    minimum = Vector3f(-1.0f, -1.0f, -1.0f);
    maximum = Vector3f(1.0f, 1.0f, 1.0f);
    const auto& positions = probes.GetData().m_Positions;
    for (size_t i = 0; i < positions.size() && i < 256; ++i)
    {
        const Vector3f& p = positions[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) || std::fabs(p.x) > 1e6f ||
            std::fabs(p.y) > 1e6f || std::fabs(p.z) > 1e6f)
            continue;
        minimum = Min(minimum, p);
        maximum = Max(maximum, p);
    }
}

void CheckLightProbesCells(const LightProbes& probes)
{
    const int32_t probeCount = probes.GetProbeCount();
    const int32_t cellCount = probes.GetTetrahedronCount();
    for (const Tetrahedron& cell : probes.GetData().m_Tetrahedralization.m_Tetrahedra)
        for (int k = 0; k < 4; ++k)
        {
            const bool outerSlot = k == 3 && cell.indices[3] < 0;
            QUELT_FUZZ_CHECK(outerSlot || (cell.indices[k] >= 0 && cell.indices[k] < probeCount),
                "a kept cell names a probe outside the set");
            QUELT_FUZZ_CHECK(cell.neighbors[k] >= -1 && cell.neighbors[k] < cellCount,
                "a kept cell names a neighbour outside the set");
        }
}

void WalkFuzzedLightProbes(const LightProbes& probes)
{
    CheckLightProbesCells(probes);
    LightProbeContext context;
    InitLightProbeContextFor(context, &probes, nullptr);
    const int32_t cellCount = probes.GetTetrahedronCount();
    Vector3f minimum;
    Vector3f maximum;
    LightProbesFuzzBounds(probes, minimum, maximum);
    const Vector3f size = maximum - minimum;
    uint32_t seed = 0x9E3779B9u;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    int32_t hint = -1;
    for (int i = 0; i < kLightProbesFuzzWalkCount; ++i)
    {
        // Points around the probes, some well outside them; the hint carries on as a renderer's does.
        const Vector3f p(minimum.x + size.x * (next() * 1.6f - 0.3f), minimum.y + size.y * (next() * 1.6f - 0.3f),
            minimum.z + size.z * (next() * 1.6f - 0.3f));
        if (i % 97 == 0)
            hint = int32_t(seed % 1024u) - 512;
        Vector4f weights(-7.0f, -7.0f, -7.0f, -7.0f);
        float t = -7.0f;
        int32_t walked = hint;
        probes.FindTetrahedron(p, walked, weights, t);
        if (cellCount == 0)
        {
            QUELT_FUZZ_CHECK(walked == 0 && weights.x == -7.0f && t == -7.0f, "a walk over no cells changed its outputs");
            continue;
        }
        QUELT_FUZZ_CHECK(walked >= 0 && walked < cellCount, "a walk ended outside the set's cells");
        LightProbeSample sample;
        hint = InterpolateLightProbes(context, p, hint, sample);
        QUELT_FUZZ_CHECK(hint >= 0 && hint < cellCount, "an interpolation ended outside the set's cells");
        float coefficients[27];
        GetInterpolatedLightProbeSH(context, sample, coefficients);
        float occlusion[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        GetInterpolatedProbeOcclusion(context, sample, occlusion);
        // A light index of the seeded sequence, -1 (no index) among them.
        GetInterpolatedLightOcclusion(context, sample, int32_t(seed % 8u) - 1);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LightProbesFuzzState& state = FuzzObjectState<LightProbesFuzzState>();
    if (size < 1)
        return 0;
    const bool typeChecked = (data[0] & 1) != 0;
    if ((data[0] & 2) != 0)
    {
        // A type-checked read keeps what the bytes lack: start both objects empty.
        for (LightmapSettings* settings : {state.lightmaps.read, state.lightmaps.again})
        {
            settings->Reset();
            settings->SetLightmaps(nullptr, 0);
            settings->GetEnlightenSceneMapping().Clear();
            settings->SetLightProbesInstanceID(0);
        }
        if (state.lightmaps.RoundTrip(typeChecked, data + 1, size - 1))
            LookUpFuzzedLightmaps(*state.lightmaps.read);
        return 0;
    }
    // A type-checked read keeps what the bytes lack: start both objects empty.
    for (LightProbes* probes : {state.probes.read, state.probes.again})
    {
        probes->SetProbeData(nullptr, 0, nullptr, 0, nullptr, 0);
        probes->SetProbeSets(nullptr, 0, nullptr, 0);
        probes->SetBakedProbes(nullptr, 0);
        probes->SetBakedOcclusion(nullptr, 0);
    }
    if (state.probes.RoundTrip(typeChecked, data + 1, size - 1))
        WalkFuzzedLightProbes(*state.probes.read);
    return 0;
}
