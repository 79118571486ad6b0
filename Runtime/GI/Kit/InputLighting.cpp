/*
 * Computes the light that the clusters of one system get straight from the realtime lights,
 * shadowed by the quads of the given systems. ComputeDirectLight checks its input, boxes the
 * occluders, then takes the unshadowed factor for each cluster and light and casts shadow rays
 * only where that factor is above 0. A ray goes from coarse to fine tests: a system's box, its
 * grid or its list of quads, then the quad itself. Nothing is kept between calls, and the results
 * go to the solution's m_Direct alone.
 */
#include "Runtime/GI/Kit/InputLighting.h"

#include <cmath>

#include "Runtime/GI/Kit/Data/InputWorkspace.h"
#include "Runtime/GI/Kit/Data/PrecomputedVisibility.h"
#include "Runtime/GI/Kit/OccluderGrid.h"
#include "Runtime/GI/Kit/RadiositySolver.h"

namespace Enlighten
{
// Entry i from 2 to 14 is (i - 2) / 12, so entry 5 is 0.25 of the range. SampleLightFalloff works
// out its position from kSampleIntervals and does not read this array, so a change of spacing has
// to be made in both.
const float InputLightFalloffTable::g_TableSampleIndices[kTableSize] = {0.0f, 0.0f, 0.0f / 12.0f, 1.0f / 12.0f,
    2.0f / 12.0f, 3.0f / 12.0f, 4.0f / 12.0f, 5.0f / 12.0f, 6.0f / 12.0f, 7.0f / 12.0f, 8.0f / 12.0f, 9.0f / 12.0f,
    10.0f / 12.0f, 11.0f / 12.0f, 12.0f / 12.0f, 1.0f};

InputLightFalloffTable::InputLightFalloffTable()
{
    // With 1 in floats 2 to 14 the interpolation gives 1 at each distance below the range; the
    // drop to 0 at the range comes from SampleLightFalloff, not from the table.
    for (int32_t i = 0; i < kTableSize; ++i)
        m_Values[i] = i >= kFirstSample && i <= kLastSample ? 1.0f : 0.0f;
    m_Values[kTableSize - 1] = 1.0f;
}

namespace
{
// Shadow rays start and stop this far (in metres) from their ends, so that the quad a sample lies
// on, or one touching the light, never blocks it.
constexpr float kShadowRayBias = 1e-3f;
constexpr int32_t kSampleIntervals = InputLightFalloffTable::kLastSample - InputLightFalloffTable::kFirstSample;

float Dot(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

bool IsFinite3(const float* v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

float NonNegativeOrZero(float value)
{
    return std::isfinite(value) && value > 0.0f ? value : 0.0f;
}

// Whether the segment origin + t * direction, bias < t * |direction| < length - bias, crosses the
// quad (centre, normal, half-extent axes); `length` is the ray's length in units of |direction|
// times |direction| (infinite for a directional light).
bool SegmentCrossesQuad(const float* origin, const float* direction, float directionLength, float length,
    const InputCluster& quad)
{
    // The normal's length cancels out of t, as it stands in both dot products. A ray nearly
    // parallel to the quad's plane, or a NaN in either vector, fails the test below and counts as
    // no crossing.
    const float denominator = Dot(direction, quad.m_Normal);
    if (!(std::fabs(denominator) > 1e-12f))
        return false;
    const float toCentre[3] = {
        quad.m_Centre[0] - origin[0], quad.m_Centre[1] - origin[1], quad.m_Centre[2] - origin[2]};
    const float t = Dot(toCentre, quad.m_Normal) / denominator;
    // t counts in units of the direction: t = 0.5 on a segment 4 metres long is 2 metres, inside
    // the open span from 0.001 to 3.999. The negated comparisons also reject a NaN.
    const float distance = t * directionLength;
    if (!(distance > kShadowRayBias) || !(distance < length - kShadowRayBias))
        return false;
    const float offset[3] = {origin[0] + t * direction[0] - quad.m_Centre[0],
        origin[1] + t * direction[1] - quad.m_Centre[1], origin[2] + t * direction[2] - quad.m_Centre[2]};
    const float uu = Dot(quad.m_AxisU, quad.m_AxisU);
    const float vv = Dot(quad.m_AxisV, quad.m_AxisV);
    if (!(uu > 0.0f) || !(vv > 0.0f))
        return false;
    // Dividing by the squared length puts the quad's edges at -1 and 1, which takes the axes to be
    // perpendicular. With the axis (2, 0, 0), an offset of 1 along it gives 2 / 4 = 0.5, inside; 3
    // gives 1.5, outside.
    const float u = Dot(offset, quad.m_AxisU) / uu;
    const float v = Dot(offset, quad.m_AxisV) / vv;
    return std::fabs(u) <= 1.0f && std::fabs(v) <= 1.0f;
}

// The box around an occluder system's quads, so that a ray far from a system skips its quads.
// The first kBoundedOccluders systems of a call get one (on the stack); later ones are always
// walked quad by quad.
constexpr uint32_t kBoundedOccluders = 256;

struct OccluderBounds
{
    float m_Min[3];
    float m_Max[3];
    bool m_Empty;
};

void ComputeOccluderBounds(const InputWorkspace* occluder, OccluderBounds& bounds)
{
    bounds.m_Empty = true;
    if (occluder == nullptr || occluder->m_Clusters == nullptr)
        return;
    for (uint32_t q = 0; q < occluder->m_ClusterCount; ++q)
    {
        const InputCluster& quad = occluder->m_Clusters[q];
        // A quad's corners are the centre plus or minus both axes, so |U| + |V| per coordinate
        // reaches the outermost one. Axes with 1 and -0.5 in x around a centre at 5 give 3.5 to
        // 6.5 before the bias.
        float extent[3];
        for (int32_t i = 0; i < 3; ++i)
            extent[i] = std::fabs(quad.m_AxisU[i]) + std::fabs(quad.m_AxisV[i]);
        // A quad with a non-finite value never blocks (see SegmentCrossesQuad).
        if (!IsFinite3(quad.m_Centre) || !IsFinite3(extent))
            continue;
        for (int32_t i = 0; i < 3; ++i)
        {
            const float low = quad.m_Centre[i] - extent[i] - kShadowRayBias;
            const float high = quad.m_Centre[i] + extent[i] + kShadowRayBias;
            bounds.m_Min[i] = bounds.m_Empty || low < bounds.m_Min[i] ? low : bounds.m_Min[i];
            bounds.m_Max[i] = bounds.m_Empty || high > bounds.m_Max[i] ? high : bounds.m_Max[i];
        }
        bounds.m_Empty = false;
    }
}

// Whether origin + t * direction for t in [0, tEnd] may touch the box (slab test, inclusive).
bool SegmentMayTouchBounds(const float* origin, const float* direction, float tEnd, const OccluderBounds& bounds)
{
    if (bounds.m_Empty)
        return false;
    // Narrows [tMin, tMax] to the part of the ray between each pair of planes; once it is empty,
    // the ray misses the box. A needless yes only costs time, but a wrong no would lose a shadow.
    float tMin = 0.0f;
    float tMax = tEnd;
    for (int32_t i = 0; i < 3; ++i)
    {
        if (std::fabs(direction[i]) < 1e-30f)
        {
            if (origin[i] < bounds.m_Min[i] || origin[i] > bounds.m_Max[i])
                return false;
            continue;
        }
        const float t1 = (bounds.m_Min[i] - origin[i]) / direction[i];
        const float t2 = (bounds.m_Max[i] - origin[i]) / direction[i];
        tMin = std::fmax(tMin, std::fmin(t1, t2));
        tMax = std::fmin(tMax, std::fmax(t1, t2));
        if (tMin > tMax)
            return false;
    }
    return true;
}

// Stops at the first quad that blocks the ray. `direction` need not have unit length, but
// directionLength must be its length, and `length` that same value for a light at a position or
// infinite for a directional one.
bool RayBlocked(const float* origin, const float* direction, float directionLength, float length,
    const InputWorkspace& self, uint32_t selfCluster, const InputWorkspace* const* occluders, uint32_t occluderCount,
    const OccluderBounds* bounds, const OccluderGrid* const* grids)
{
    // The ray's end in units of its direction: 1 for a segment to a light, open for the sun.
    const float tEnd = std::isfinite(length) ? 1.0f : INFINITY;
    for (uint32_t o = 0; o < occluderCount; ++o)
    {
        const InputWorkspace* occluder = occluders[o];
        if (occluder == nullptr || occluder->m_Clusters == nullptr)
            continue;
        if (o < kBoundedOccluders && !SegmentMayTouchBounds(origin, direction, tEnd, bounds[o]))
            continue;
        // A grid stands in for the full walk, so its answer settles this system. The index check
        // keeps a cell entry beyond the cluster count from reading outside m_Clusters.
        if (grids != nullptr && grids[o] != nullptr)
        {
            const bool blocked = VisitOccluderGrid(*grids[o], origin, direction, tEnd, [&](uint32_t q) {
                return q < occluder->m_ClusterCount && !(occluder == &self && q == selfCluster) &&
                       SegmentCrossesQuad(origin, direction, directionLength, length, occluder->m_Clusters[q]);
            });
            if (blocked)
                return true;
            continue;
        }
        for (uint32_t q = 0; q < occluder->m_ClusterCount; ++q)
        {
            // The cluster itself is known by workspace address and index, so the caller must pass
            // the same workspace object as `self` and in the occluder list for this exception to
            // work.
            if (occluder == &self && q == selfCluster)
                continue;
            if (SegmentCrossesQuad(origin, direction, directionLength, length, occluder->m_Clusters[q]))
                return true;
        }
    }
    return false;
}

// The light's direct-light factor at a cluster before shadowing (cos * falloff * cone), and the
// vector towards the light from `centre` with its length (infinite for a directional light).
float UnshadowedFactor(const InputLight& light, const float* centre, const float* normal, float toLight[3],
    float& distance)
{
    // toLight may be left unset when the answer is 0, so the caller may use it only with a factor
    // above 0. A directional light needs neither range nor falloff table.
    if (light.m_Type == kInputLightDirectional)
    {
        const float length = std::sqrt(Dot(light.m_Direction, light.m_Direction));
        if (!(length > 0.0f) || !std::isfinite(length))
            return 0.0f;
        for (int32_t i = 0; i < 3; ++i)
            toLight[i] = -light.m_Direction[i] / length;
        distance = INFINITY;
        return NonNegativeOrZero(Dot(normal, toLight));
    }
    if (light.m_Type != kInputLightPoint && light.m_Type != kInputLightSpot)
        return 0.0f;
    const float range = NonNegativeOrZero(light.m_Range);
    for (int32_t i = 0; i < 3; ++i)
        toLight[i] = light.m_Position[i] - centre[i];
    distance = std::sqrt(Dot(toLight, toLight));
    if (!(distance > 0.0f) || !std::isfinite(distance) || !(range > 0.0f))
        return 0.0f;
    const float cosine = NonNegativeOrZero(Dot(normal, toLight) / distance);
    float factor = cosine * SampleLightFalloff(light.m_FalloffTable, distance / range);
    if (light.m_Type == kInputLightSpot && factor > 0.0f)
    {
        const float axisLength = std::sqrt(Dot(light.m_Direction, light.m_Direction));
        if (!(axisLength > 0.0f) || !std::isfinite(axisLength) || !std::isfinite(light.m_OuterAngle) ||
            !std::isfinite(light.m_InnerAngle))
            return 0.0f;
        // The angle's cosine between the axis and the way from the light to the cluster.
        const float cosAngle = -Dot(light.m_Direction, toLight) / (axisLength * distance);
        // The angles are full cone angles, so half of each is measured from the axis. Outer 90 and
        // inner 60 degrees give cosines of about 0.707 and 0.866; a cluster 40 degrees off the
        // axis has 0.766 and gets 0.059 / 0.159, about 0.37. When the inner cosine is not above
        // the outer one there is no span to divide by, and the cone gets a hard edge.
        const float cosOuter = std::cos(0.5f * light.m_OuterAngle);
        const float cosInner = std::cos(0.5f * light.m_InnerAngle);
        float cone;
        if (cosInner > cosOuter)
            cone = (cosAngle - cosOuter) / (cosInner - cosOuter);
        else
            cone = cosAngle > cosOuter ? 1.0f : 0.0f;
        factor *= cone > 1.0f ? 1.0f : NonNegativeOrZero(cone);
    }
    return factor;
}
} // namespace

float SampleLightFalloff(const float* table, float normalisedDistance)
{
    if (table == nullptr || !(normalisedDistance >= 0.0f) || !(normalisedDistance < 1.0f))
        return 0.0f;
    // For a distance of 0.3 of the range: 0.3 * 12 = 3.6, so index 3 and fraction 0.6, and the
    // answer is 40 percent of float 5 plus 60 percent of float 6.
    const float position = normalisedDistance * float(kSampleIntervals);
    int32_t index = int32_t(position);
    if (index >= kSampleIntervals)
        index = kSampleIntervals - 1;
    const float fraction = position - float(index);
    const float a = NonNegativeOrZero(table[InputLightFalloffTable::kFirstSample + index]);
    const float b = NonNegativeOrZero(table[InputLightFalloffTable::kFirstSample + index + 1]);
    return a + (b - a) * fraction;
}

bool ComputeDirectLight(const InputWorkspace& workspace, const PrecomputedVisibility* visibility,
    const InputLight* lights, uint32_t lightCount, const InputWorkspace* const* occluders, uint32_t occluderCount,
    RadiositySolution& solution, const OccluderGrid* const* occluderGrids)
{
    const uint32_t clusters = workspace.m_ClusterCount;
    // These checks come before the first write, which is what leaves the solution untouched on
    // false. A null light or occluder list is no error: without lights the clusters get zeros,
    // without occluders nothing is shadowed.
    if (solution.m_ClusterCount != clusters || (visibility != nullptr && visibility->m_ClusterCount != clusters) ||
        (clusters > 0 && workspace.m_Clusters == nullptr))
        return false;
    if (lights == nullptr)
        lightCount = 0;
    if (occluders == nullptr)
        occluderCount = 0;
    OccluderBounds bounds[kBoundedOccluders];
    for (uint32_t o = 0; o < occluderCount && o < kBoundedOccluders; ++o)
        ComputeOccluderBounds(occluders[o], bounds[o]);
    for (uint32_t k = 0; k < clusters; ++k)
    {
        float direct[3] = {0.0f, 0.0f, 0.0f};
        const InputCluster& cluster = workspace.m_Clusters[k];
        // The normal is scaled to unit length because the factor takes its dot product as a
        // cosine. A cluster that fails the test below gets zeros in place of its old light.
        const float normalLength = std::sqrt(Dot(cluster.m_Normal, cluster.m_Normal));
        if (IsFinite3(cluster.m_Centre) && normalLength > 0.0f && std::isfinite(normalLength))
        {
            const float normal[3] = {cluster.m_Normal[0] / normalLength, cluster.m_Normal[1] / normalLength,
                cluster.m_Normal[2] / normalLength};
            for (uint32_t l = 0; l < lightCount; ++l)
            {
                const InputLight& light = lights[l];
                if (!IsFinite3(light.m_Position) || !IsFinite3(light.m_Direction))
                    continue;
                float toLight[3];
                float distance = 0.0f;
                const float factor = UnshadowedFactor(light, cluster.m_Centre, normal, toLight, distance);
                if (!(factor > 0.0f))
                    continue;
                // One ray per visibility sample (the centre without samples), to the light's
                // position or, for a directional light, along its rays' reverse.
                const ClusterVisibilitySamples* samples = visibility != nullptr ? &visibility->m_Clusters[k] : nullptr;
                // A sample count above kVisibilitySamplesPerCluster is treated like 0, so m_Points
                // is not read past that limit and the centre is used.
                const uint32_t sampleCount = samples != nullptr && samples->m_SampleCount <= kVisibilitySamplesPerCluster
                                                 ? samples->m_SampleCount
                                                 : 0;
                uint32_t unblocked = 0;
                const uint32_t rays = sampleCount > 0 ? sampleCount : 1;
                for (uint32_t s = 0; s < rays; ++s)
                {
                    const float* origin = sampleCount > 0 ? samples->m_Points[s] : cluster.m_Centre;
                    // A sample skipped here or below still counts in `rays`, so it acts as a
                    // blocked one: 4 samples with 1 skipped and 1 blocked leave 2 / 4 of the
                    // factor.
                    if (!IsFinite3(origin))
                        continue;
                    float direction[3];
                    float directionLength = 1.0f;
                    float length = INFINITY;
                    if (light.m_Type == kInputLightDirectional)
                    {
                        for (int32_t i = 0; i < 3; ++i)
                            direction[i] = toLight[i];
                    }
                    else
                    {
                        for (int32_t i = 0; i < 3; ++i)
                            direction[i] = light.m_Position[i] - origin[i];
                        directionLength = std::sqrt(Dot(direction, direction));
                        length = directionLength;
                        if (!(directionLength > 0.0f))
                            continue;
                    }
                    if (!RayBlocked(
                            origin, direction, directionLength, length, workspace, k, occluders, occluderCount, bounds, occluderGrids))
                        ++unblocked;
                }
                const float visible = factor * float(unblocked) / float(rays);
                for (int32_t c = 0; c < 3; ++c)
                    direct[c] += NonNegativeOrZero(light.m_Colour[c]) * visible;
            }
        }
        // An overflowing sum is infinite, fails the comparison and becomes kMaxRadiosity, so no
        // infinity enters the solve.
        for (int32_t c = 0; c < 3; ++c)
            solution.m_Direct[k][c] = direct[c] < kMaxRadiosity ? direct[c] : kMaxRadiosity;
    }
    return true;
}
} // namespace Enlighten
