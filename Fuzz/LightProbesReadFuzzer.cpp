// The stored form of light probes (class 258) from untrusted bytes, read by the binary read or
// type-checked under its current layout, then walked for 1,000 points around the probes and
// sampled. Checked on every input:
// - no read runs past its bytes or leaves a field open, and an accepted record written back reads
//   again to the same bytes;
// - every cell of an accepted set names probes and cells inside the set (else the read cleared
//   the tetrahedralization);
// - every walk ends in a cell of the set (an inner cell or an outer one), or finds the set without
//   cells and leaves its outputs untouched;
// - interpolation and blending read only probes of the set (the sanitizers watch the reads).
//
// Input: byte 0 picks the read (bit 0: type-checked); the rest is the object's bytes.
#include <cmath>
#include <cstdint>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"

namespace
{
constexpr int kLightProbesFuzzWalkCount = 1000;

struct LightProbesFuzzState
{
    FuzzObjectTarget<LightProbes> probes{"LightProbes", FuzzObjectReset::kNever};
};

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
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LightProbesFuzzState& state = FuzzObjectState<LightProbesFuzzState>();
    if (size < 1)
        return 0;
    const bool typeChecked = (data[0] & 1) != 0;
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
