#include "Runtime/Rendering/Lighting/PerObject/ForwardLightSet.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Rendering/Culling/VisibleLightList.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"
#include "Runtime/Rendering/Lighting/PerObject/LightProbeNodeBinding.h"
#include "Runtime/Rendering/Lighting/PerObjectLights.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"

namespace
{
constexpr uint32_t kForwardLightSetAlignment = 16;
constexpr int32_t kForwardLightRenderModeImportant = 1;
constexpr int32_t kForwardLightRenderModeNotImportant = 2;

uint32_t AlignForwardLightSetSize(size_t size)
{
    return static_cast<uint32_t>((size + kForwardLightSetAlignment - 1) & ~size_t(kForwardLightSetAlignment - 1));
}

// The share of a light between two neighbours in importance. A gap of NaN or of at least the
// render-mode gap is no fade; a fade that is not a number (a NaN importance) is none either,
// rather than a light that draws as NaN.
bool ForwardLightGapFades(float gap)
{
    return gap < kForwardLightFadeGapLimit;
}

float ForwardLightFade(float difference, float gap)
{
    const float fade = difference / (gap + 0.001f);
    if (!(fade == fade))
        return 1.0f;
    return std::clamp(fade, 0.0f, 1.0f);
}

bool ForwardLightIsDirectional(const VisibleLight& light)
{
    return light.m_LightType == kLightDirectional;
}

// The light's probe-occlusion visibility for the object: 1 for a light without a probe-occlusion
// index; a sampled value that is not a number counts as visible.
float ForwardLightOcclusion(const VisibleLight& light, const LightProbeContext& probes, const RenderNode& node, float bias)
{
    const int32_t index = light.m_ProbeOcclusionLightIndex;
    if (index < 0)
        return 1.0f;
    const float value = GetNodeLightOcclusion(probes, node, index) + bias;
    return value == value ? std::clamp(value, 0.0f, 1.0f) : 1.0f;
}

void ComputeLightShadowFades(float bias, ForwardLightSet& set, float* fades, const RenderNode& node,
    const ForwardLightSetSettings& settings)
{
    if (settings.probes == nullptr)
        return;
    if (set.mainLight != nullptr)
        set.mainLightWeight = ForwardLightOcclusion(*set.mainLight, *settings.probes, node, bias);
    const VisibleLight* const* lights = set.GetLights();
    for (int32_t i = 0; i < set.GetLightCount(); ++i)
        fades[i] = ForwardLightOcclusion(*lights[i], *settings.probes, node, bias);
}

bool ForwardLightUsesProbes(const RenderNode& node)
{
    const uint32_t usage = node.m_RendererData.GetLightProbeUsage();
    return usage == kLightProbeUsageBlendProbes || usage == kLightProbeUsageProxyVolume;
}
} // namespace

bool ForwardLightSet::FirstVertexLightIsFadedPixelLight() const
{
    if (lastPixelLightFade == 1.0f || pixelLightCount == 0 || vertexLightCount == 0)
        return false;
    const VisibleLight* const* lights = GetLights();
    return lights[pixelLightCount] == lights[pixelLightCount - 1];
}

ForwardLightSetBuffer::ForwardLightSetBuffer(MemLabelIdentifier label)
{
    m_Pages.Init("ForwardLightSets", label);
    m_Cursor.Init(m_Pages);
}

void ForwardLightSetBuffer::BeginFrame()
{
    m_Pages.RecycleAllPages();
    m_Cursor.Clear();
    m_Cursor.Reset(m_Pages);
}

void* ForwardLightSetBuffer::Allocate(uint32_t size)
{
    return m_Cursor.Allocate(AlignForwardLightSetSize(size));
}

void ForwardLightSetBuffer::ShrinkLast(void* block, uint32_t size, uint32_t used)
{
    const uint32_t allocated = AlignForwardLightSetSize(size);
    const uint32_t kept = AlignForwardLightSetSize(used);
    // Only the cursor's last block can give its tail back.
    if (block != nullptr && m_Cursor.m_Page != nullptr && m_Cursor.m_Used >= allocated &&
        static_cast<uint8_t*>(block) == m_Cursor.m_Page + m_Cursor.m_Used - allocated && kept <= allocated)
        m_Cursor.m_Used -= allocated - kept;
}

void AddLightToSphericalHarmonics(const AABB& bounds, const SharedLightData& light, SphericalHarmonicsL2& sh, float weight)
{
    const Vector3f lightPosition = light.localToWorld.GetPosition();
    const Vector3f forward = light.localToWorld.GetAxis(2);
    Vector3f direction;
    ColorRGBAf color = light.finalColor;
    if (light.m_Type == kLightDirectional)
        direction = -forward;
    else
    {
        const Vector3f toLight = lightPosition - bounds.m_Center;
        const float lengthSquared = SqrMagnitude(toLight);
        direction = lengthSquared > 1e-30f ? toLight / std::sqrt(lengthSquared) : Vector3f(0.0f, 0.0f, 0.0f);
        const float extentSquared = SqrMagnitude(bounds.m_Extent);
        const float range = light.m_Type == kLightArea ? light.areaRange : light.m_Range;
        const float rangeSquared = range * range;
        float attenuation = 1.0f / (25.0f / rangeSquared * std::max(lengthSquared, extentSquared) + 1.0f);
        // An object larger than the light's reach takes only the share of it the light covers.
        if (rangeSquared < extentSquared)
            attenuation *= rangeSquared / extentSquared;
        color = ColorRGBAf(color.r * attenuation, color.g * attenuation, color.b * attenuation, color.a * attenuation);
    }
    sh.AddDirectionalLight(direction, ColorRGBAf(color.r * weight, color.g * weight, color.b * weight, color.a * weight));
}

const ForwardLightSet* ComputeForwardLightSet(ForwardLightSetBuffer& buffer, const LightEntry* list, int32_t count,
    const VisibleLightList& lights, const RenderNode& node, bool excludeOffScreen, float occlusionBias,
    const ForwardLightSetSettings& settings)
{
    if (list == nullptr || count < 0)
        count = 0;
    const VisibleLight* visible = lights.m_Lights.data();
    const int64_t visibleCount = static_cast<int64_t>(lights.m_Lights.size());
    const uint8_t flags = settings.flags;
    const bool vertexLit = (flags & kForwardLightsVertexLit) != 0;
    const bool probeMode = (flags & kForwardLightsProbes) != 0;
    const bool dropOffScreen = excludeOffScreen && !vertexLit;

    // The fades read an entry's neighbours by position, so entries that take no part are dropped
    // into a copy first: the off-screen lights when asked, and any entry naming no visible light.
    auto takesPart = [&](const LightEntry& entry) {
        return entry.lightIndex >= 0 && entry.lightIndex < visibleCount && visible[entry.lightIndex].m_LightData != nullptr &&
            !(dropOffScreen && visible[entry.lightIndex].m_OffScreen != 0);
    };
    const LightEntry* input = list;
    int32_t n = count;
    if (std::any_of(list, list + count, [&](const LightEntry& entry) { return !takesPart(entry); }))
    {
        LightEntry* kept = static_cast<LightEntry*>(buffer.Allocate(sizeof(LightEntry) * static_cast<uint32_t>(count)));
        if (kept == nullptr)
            return nullptr;
        n = static_cast<int32_t>(std::copy_if(list, list + count, kept, takesPart) - kept);
        input = kept;
    }

    // Room for every entry and the faded per-pixel light added again; the tail is given back.
    const uint32_t entryBytes = sizeof(const VisibleLight*) + sizeof(float);
    const uint32_t reserved = sizeof(ForwardLightSet) + entryBytes * static_cast<uint32_t>(n + 1);
    void* block = buffer.Allocate(reserved);
    if (block == nullptr)
        return nullptr;
    ForwardLightSet& set = *static_cast<ForwardLightSet*>(block);
    set.sh.SetZero();
    set.mainLight = nullptr;
    set.mainLightWeight = 1.0f;
    set.pixelLightCount = 0;
    set.vertexLightCount = 0;
    set.lastPixelLightFade = 1.0f;
    set.lastVertexLightFade = 1.0f;
    const VisibleLight** setLights = reinterpret_cast<const VisibleLight**>(&set + 1);

    auto finish = [&](bool sampleOcclusion) {
        float* fades = reinterpret_cast<float*>(setLights + set.GetLightCount());
        std::fill(fades, fades + set.GetLightCount(), 1.0f);
        if (sampleOcclusion)
            ComputeLightShadowFades(occlusionBias, set, fades, node, settings);
        buffer.ShrinkLast(block, reserved, sizeof(ForwardLightSet) + entryBytes * static_cast<uint32_t>(set.GetLightCount()));
        return &set;
    };

    if (vertexLit)
    {
        set.vertexLightCount = std::min(n, kForwardMaxVertexLitLights);
        for (int32_t i = 0; i < set.vertexLightCount; ++i)
            setLights[i] = &visible[input[i].lightIndex];
        return finish(probeMode);
    }

    const uint32_t layerBit = node.m_Layer >= 0 && node.m_Layer < 32 ? 1u << node.m_Layer : 0u;
    if (lights.m_Flag != 0 && visibleCount > 0 && (visible[0].m_CullingMask & layerBit) != 0 && visible[0].m_HasCookie == 0)
        set.mainLight = &visible[0];
    if (!probeMode && settings.probes != nullptr)
        set.sh = settings.probes->m_AmbientProbe;

    const AABB& bounds = node.m_RendererData.m_WorldBounds;
    const VisibleLight* vertexLights[kForwardMaxVertexLights + 1];
    // Each vertex light's position in the input list, for the vertex-light fade.
    int32_t vertexPositions[kForwardMaxVertexLights + 1];
    int32_t vertexCount = 0;
    int32_t pixelCount = 0;
    int32_t limitPosition = -1;
    if ((flags & kForwardLightsMainLightOnly) == 0)
    {
        const bool mainLightGiven = set.mainLight != nullptr;
        for (int32_t i = 0; i < n; ++i)
        {
            const VisibleLight& light = visible[input[i].lightIndex];
            if (mainLightGiven && input[i].lightIndex == 0)
                continue;
            if (set.mainLight == nullptr && ForwardLightIsDirectional(light) &&
                light.m_RenderMode != kForwardLightRenderModeNotImportant && light.m_HasCookie == 0)
            {
                set.mainLight = &light;
                continue;
            }
            const bool important = light.m_RenderMode == kForwardLightRenderModeImportant;
            if (light.m_RenderMode != kForwardLightRenderModeNotImportant && (flags & kForwardLightsNoPixelLights) == 0 &&
                (important || pixelCount < settings.maxPixelLights))
            {
                setLights[pixelCount++] = &light;
                if (!important && pixelCount == settings.maxPixelLights)
                    limitPosition = i;
                continue;
            }
            if ((flags & kForwardLightsPixelOnly) != 0)
                continue;
            if (ForwardLightIsDirectional(light) || vertexCount > kForwardMaxVertexLights - 1)
                AddLightToSphericalHarmonics(bounds, *light.m_LightData, set.sh, 1.0f);
            else
            {
                vertexPositions[vertexCount] = i;
                vertexLights[vertexCount++] = &light;
            }
        }
    }

    // The fade of the light at the per-pixel limit, and the same light again at the complementary
    // weight where the light would go without the limit.
    if (limitPosition >= 1 && limitPosition < n - 1)
    {
        const float gap = input[limitPosition - 1].importance - input[limitPosition + 1].importance;
        if (ForwardLightGapFades(gap))
        {
            set.lastPixelLightFade =
                ForwardLightFade(input[limitPosition].importance - input[limitPosition + 1].importance, gap);
            // A fade of 1 (a NaN importance) leaves nothing to add again.
            if ((flags & kForwardLightsPixelOnly) == 0 && set.lastPixelLightFade < 1.0f)
            {
                const VisibleLight& faded = *setLights[pixelCount - 1];
                if (ForwardLightIsDirectional(faded))
                    AddLightToSphericalHarmonics(bounds, *faded.m_LightData, set.sh, 1.0f - set.lastPixelLightFade);
                else
                {
                    std::copy_backward(vertexLights, vertexLights + vertexCount, vertexLights + vertexCount + 1);
                    std::copy_backward(vertexPositions, vertexPositions + vertexCount, vertexPositions + vertexCount + 1);
                    vertexLights[0] = &faded;
                    vertexPositions[0] = limitPosition;
                    vertexCount = std::min(vertexCount + 1, kForwardMaxVertexLights);
                }
            }
        }
    }

    // The last vertex light is weighed against its own neighbours in the list. Its position is
    // where the walk found it: counting the listed lights from the front would miss by one for
    // every light listed before it that is not listed in the set (the main light, a light folded
    // into the SH), fading a vertex light that nothing follows. After a faded per-pixel light was
    // added again in front and the fifth cut, the last is the light before the one cut.
    const int32_t vertexFadePosition = vertexCount > 0 ? vertexPositions[vertexCount - 1] : -1;
    if (vertexCount > 0 && vertexFadePosition > 0 && vertexFadePosition < n - 1)
    {
        const float gap = input[vertexFadePosition - 1].importance - input[vertexFadePosition + 1].importance;
        if (ForwardLightGapFades(gap))
            set.lastVertexLightFade =
                ForwardLightFade(input[vertexFadePosition].importance - input[vertexFadePosition + 1].importance, gap);
    }

    set.pixelLightCount = pixelCount;
    set.vertexLightCount = vertexCount;
    std::copy(vertexLights, vertexLights + vertexCount, setLights + pixelCount);

    const bool sampleProbes = probeMode && ForwardLightUsesProbes(node);
    if (sampleProbes && settings.probes != nullptr)
    {
        SphericalHarmonicsL2 probeSH;
        GetNodeLightProbeSH(*settings.probes, node, probeSH);
        set.sh += probeSH;
    }
    return finish(sampleProbes);
}
