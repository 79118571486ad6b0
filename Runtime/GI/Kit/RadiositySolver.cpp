/*
 * Iterates a system's cluster radiosity and turns the result into lightmap texels, directionality
 * texels and probe coefficients. SolveRadiosity must run first: it leaves the radiosity,
 * environment and gathered arrays in the solution, from which the writers and the probe solve
 * read. The texel writers share one check of sizes and row stride, and they weight cluster values
 * by each texel's pairs. Values are clamped where they enter a sum and again where they leave it,
 * so one bad record or buffer entry loses its own contribution without spreading to others. The
 * solution carries radiosity over between solves, which makes each solve a continuation of the
 * last.
 */
#include "Runtime/GI/Kit/RadiositySolver.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/GI/Kit/Data/InputWorkspace.h"
#include "Runtime/GI/Kit/Data/RadProbeSetCore.h"
#include "Runtime/GI/Kit/Data/RadSystemCore.h"
#include "Runtime/GI/Kit/GeoMemory.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"

namespace Enlighten
{
namespace
{
// Must equal the number of pointers listed in CreateRadiositySolution, since it sizes both the
// block and the loop that hands out the arrays.
constexpr int32_t kSolutionArrays = 5;
// Rounded up to a multiple of 16, so the first array keeps the block's alignment; a record of 72
// bytes would take 80.
constexpr uint64_t kSolutionHeaderBytes = (sizeof(RadiositySolution) + 15) & ~uint64_t(15);
constexpr float kMaxSolveScale = 16.0f;
// Below this a radiosity counts as zero when the relative change is measured.
constexpr float kChangeFloor = 1e-6f;

// A value the solve computed: NaN gives 0, an overflow the largest radiosity.
float ClampRadiosity(float value)
{
    // Written as a negated comparison because NaN fails every comparison and so lands here along
    // with negatives.
    if (!(value > 0.0f))
        return 0.0f;
    return value < kMaxRadiosity ? value : kMaxRadiosity;
}

// A value handed in (emission, direct light): a non-finite or negative one counts as 0.
float ClampInput(float value, float largest)
{
    // Unlike ClampRadiosity, an infinite value gives 0 here, not the upper bound: it is taken as
    // bad input, not as very bright light.
    if (!std::isfinite(value) || !(value > 0.0f))
        return 0.0f;
    return value < largest ? value : largest;
}

// Keeps the sign, since spherical harmonics weights and coefficients may be negative.
float FiniteOrZero(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}

// Sum over the cluster's form factors of F * B, per channel, from `radiosity`.
void GatherCluster(const RadSystemCore& core, uint32_t cluster, const float (*radiosity)[3], float gathered[3])
{
    // Summed in double, so many small contributions are not lost beside a large one.
    double sum[3] = {0.0, 0.0, 0.0};
    const FormFactorRange& range = core.m_Ranges[cluster];
    // Widened to 64 bits so that first + count cannot wrap; the loop also stops at the table's end
    // if the range reaches beyond it.
    const uint64_t end = uint64_t(range.m_First) + range.m_Count;
    for (uint64_t f = range.m_First; f < end && f < core.m_FormFactorCount; ++f)
    {
        const FormFactor& formFactor = core.m_FormFactors[f];
        const float value = formFactor.m_Value;
        if (formFactor.m_Cluster >= core.m_ClusterCount || !(value > 0.0f) || !std::isfinite(value))
            continue;
        for (int32_t c = 0; c < 3; ++c)
            sum[c] += double(value) * radiosity[formFactor.m_Cluster][c];
    }
    for (int32_t c = 0; c < 3; ++c)
        gathered[c] = ClampRadiosity(float(sum[c]));
}

// Linear Rec. 709 luminance: the weight each colour gives a direction of incoming light.
double Luminance(const float* rgb)
{
    return 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
}

// [0, 1] to a byte, rounded; NaN gives 0.
uint8_t UnitToByte(float value)
{
    if (!(value > 0.0f))
        return 0;
    // Adding 0.5 before truncation rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
    return value >= 1.0f ? 255 : uint8_t(value * 255.0f + 0.5f);
}

// A dot product in which a non-finite factor drops just its own term. The result may be negative,
// so the caller clamps it.
float ProjectEnvironment(const float* weights, const float* channel)
{
    double sum = 0.0;
    for (int32_t i = 0; i < kShCoefficients; ++i)
        sum += double(FiniteOrZero(weights[i])) * FiniteOrZero(channel[i]);
    return float(sum);
}
} // namespace

// Lays out one block: the record, five RGB arrays at 12 bytes a cluster, then the directions at
// 16. For 10 clusters that is 5 * 120 + 160 = 760 bytes after the record. A core with no clusters
// still gets a valid record.
RadiositySolution* CreateRadiositySolution(const RadSystemCore* core)
{
    if (core == nullptr)
        return nullptr;
    const uint64_t arrayBytes = uint64_t(core->m_ClusterCount) * 3 * sizeof(float);
    const uint64_t directionBytes = uint64_t(core->m_ClusterCount) * 4 * sizeof(float);
    const uint64_t bytes = kSolutionHeaderBytes + kSolutionArrays * arrayBytes + directionBytes;
    void* memory = Geo::GeoAlignedMalloc(size_t(bytes), 16, __FILE__, __LINE__, "RadiositySolution");
    if (memory == nullptr)
        return nullptr;
    // Zeroing the arrays makes the first solve start from darkness, with no direct light until a
    // caller writes some.
    std::memset(memory, 0, size_t(bytes));
    RadiositySolution* solution = new (memory) RadiositySolution();
    solution->m_ClusterCount = core->m_ClusterCount;
    uint8_t* arrays = static_cast<uint8_t*>(memory) + kSolutionHeaderBytes;
    float (**slots[kSolutionArrays])[3] = {&solution->m_Radiosity, &solution->m_Direct, &solution->m_Environment,
        &solution->m_Gathered, &solution->m_NextRadiosity};
    for (int32_t i = 0; i < kSolutionArrays; ++i)
        *slots[i] = reinterpret_cast<float(*)[3]>(arrays + i * arrayBytes);
    solution->m_IncomingDirection = reinterpret_cast<float(*)[4]>(arrays + kSolutionArrays * arrayBytes);
    return solution;
}

// The record was built by placement new, so its destructor is called by hand before the block goes
// back to the allocator. Solves may have exchanged the two radiosity pointers, which does not
// matter because both point into this block.
void ReleaseRadiositySolution(RadiositySolution* solution)
{
    if (solution == nullptr)
        return;
    solution->~RadiositySolution();
    Geo::GeoFree(solution, __FILE__, __LINE__, "RadiositySolution");
}

// Runs up to kMaxBouncesPerSolve bounces from the stored radiosity. Take two clusters that see
// each other with form factor 0.5, albedo 0.5, emission 1, bounce scale 1 and no other light. From
// zero, the first solve gives 1, 1.25, 1.3125 and 1.328, and stops unconverged with a last change
// of about 0.012. The next solve goes on to 1.3320 and 1.3330, where the change of about 0.0007 is
// under the threshold, so it ends after two bounces.
bool SolveRadiosity(const RadSystemCore& core, const AlbedoBuffer& albedo, const EmissiveBuffer& emission,
    const SphericalHarmonicsL2& environment, const RadiositySolveSettings& settings, RadiositySolution& solution)
{
    const uint32_t clusters = core.m_ClusterCount;
    // The loops below index every buffer by the core's cluster count, so this must hold before
    // anything is read or written.
    if (solution.m_ClusterCount != clusters || albedo.m_ClusterCount != clusters || emission.m_ClusterCount != clusters)
        return false;
    const float bounceScale = ClampInput(settings.m_BounceScale, kMaxSolveScale);

    // S does not change over the bounces of a solve.
    for (uint32_t k = 0; k < clusters; ++k)
    {
        for (int32_t c = 0; c < 3; ++c)
            solution.m_Environment[k][c] =
                ClampRadiosity(ProjectEnvironment(core.m_Environment[k].m_Weights, environment.GetChannel(c)));
    }

    float change = 0.0f;
    int32_t bounces = 0;
    bool converged = false;
    while (bounces < kMaxBouncesPerSolve)
    {
        // Restarted for each bounce: a maximum kept from an earlier, larger step would hide
        // convergence.
        change = 0.0f;
        for (uint32_t k = 0; k < clusters; ++k)
        {
            float gathered[3];
            // Reads the previous bounce's values while the results go to m_NextRadiosity, so the
            // order in which clusters are visited has no effect.
            GatherCluster(core, k, solution.m_Radiosity, gathered);
            for (int32_t c = 0; c < 3; ++c)
            {
                const float rho = ClampInput(albedo.m_Colours[k][c], 1.0f);
                const float e = ClampInput(emission.m_Colours[k][c], kMaxRadiosity);
                const float direct = ClampInput(solution.m_Direct[k][c], kMaxRadiosity);
                const float next =
                    ClampRadiosity(e + rho * bounceScale * (direct + solution.m_Environment[k][c] + gathered[c]));
                const float previous = ClampRadiosity(solution.m_Radiosity[k][c]);
                // Dividing by the larger of the two keeps the relative change within 0 to 1,
                // whether light grows or fades: both 0 to 1 and 1 to 0 count as 1.
                const float scale = next > previous ? next : previous;
                // Skipping near-black values avoids a division by zero and lets an unlit system
                // converge after a single bounce.
                if (scale > kChangeFloor)
                {
                    const float relative = std::fabs(next - previous) / scale;
                    change = relative > change ? relative : change;
                }
                solution.m_NextRadiosity[k][c] = next;
            }
        }
        // Exchanging pointers avoids a copy. It comes before the convergence test, so m_Radiosity
        // holds the newest bounce on either way out of the loop. Pointers to these arrays kept
        // from before a solve may therefore refer to the other buffer afterwards.
        float (*swap)[3] = solution.m_Radiosity;
        solution.m_Radiosity = solution.m_NextRadiosity;
        solution.m_NextRadiosity = swap;
        ++bounces;
        if (change < kConvergenceThreshold)
        {
            converged = true;
            break;
        }
    }
    // The gathered light used inside the loop came from the radiosity before the last exchange;
    // this pass brings m_Gathered in line with the final values, which the irradiance writers
    // read.
    for (uint32_t k = 0; k < clusters; ++k)
        GatherCluster(core, k, solution.m_Radiosity, solution.m_Gathered[k]);
    solution.m_Converged = converged;
    solution.m_LastBounceCount = bounces;
    solution.m_LastChange = change;
    return true;
}

namespace
{
// The texels from one output row's start to the next's (0: the width), or 0 when the output does
// not fit `outputTexelCount` texels or the records disagree.
uint64_t OutputRowStride(const InputWorkspace& workspace, const RadSystemCore& core, const RadiositySolution& solution,
    const void* output, uint64_t outputTexelCount, uint64_t rowStride)
{
    const uint64_t width = workspace.m_OutputWidth;
    const uint64_t height = workspace.m_OutputHeight;
    const uint64_t stride = rowStride == 0 ? width : rowStride;
    // The last row needs just its width, not a full stride: 100 x 50 texels at stride 128 need 49
    // * 128 + 100 = 6372. The height test divides instead of multiplying, so it cannot overflow,
    // and the stride tests ahead of it guarantee that outputTexelCount - width does not wrap.
    if (output == nullptr || workspace.m_OutputWidth != core.m_OutputWidth ||
        workspace.m_OutputHeight != core.m_OutputHeight || workspace.m_ClusterCount != core.m_ClusterCount ||
        solution.m_ClusterCount != core.m_ClusterCount || width == 0 || height == 0 || stride < width ||
        stride > outputTexelCount || (height - 1) > (outputTexelCount - width) / stride)
        return 0;
    return stride;
}

// Mixes the environment and gathered light of the texel's clusters, so both must come from a
// finished solve. The weights are applied as they stand, without being normalised to a sum of 1.
void TexelIrradiance(const TexelClusterWeights& texel, const RadiositySolution& solution, float indirectScale,
    float irradiance[3])
{
    double sum[3] = {0.0, 0.0, 0.0};
    for (const ClusterWeight& pair : texel.m_Pairs)
    {
        if (pair.m_Cluster >= solution.m_ClusterCount || !(pair.m_Weight > 0.0f) || !std::isfinite(pair.m_Weight))
            continue;
        for (int32_t c = 0; c < 3; ++c)
            sum[c] += double(pair.m_Weight) *
                      (solution.m_Environment[pair.m_Cluster][c] + solution.m_Gathered[pair.m_Cluster][c]);
    }
    for (int32_t c = 0; c < 3; ++c)
        irradiance[c] = ClampRadiosity(float(indirectScale * sum[c]));
}

// Every output texel's irradiance through `encode` into its place of the output's rows.
template<typename Texel, typename Encode>
bool WriteIrradianceTexels(const InputWorkspace& workspace, const RadSystemCore& core,
    const RadiositySolution& solution, const RadiositySolveSettings& settings, Texel* output,
    uint64_t outputTexelCount, uint64_t rowStride, Encode encode)
{
    const uint64_t stride = OutputRowStride(workspace, core, solution, output, outputTexelCount, rowStride);
    if (stride == 0)
        return false;
    const float indirectScale = ClampInput(settings.m_IndirectScale, kMaxSolveScale);
    for (uint32_t y = 0; y < workspace.m_OutputHeight; ++y)
    {
        // Workspace texels are packed at the output width while the destination advances by its
        // stride, so any padding at the end of a destination row is left untouched.
        const TexelClusterWeights* row = workspace.m_Texels + uint64_t(y) * workspace.m_OutputWidth;
        Texel* outputRow = output + y * stride;
        for (uint32_t x = 0; x < workspace.m_OutputWidth; ++x)
        {
            float irradiance[3];
            TexelIrradiance(row[x], solution, indirectScale, irradiance);
            outputRow[x] = encode(irradiance);
        }
    }
    return true;
}
} // namespace

bool WriteIrradianceRGB9E5(const InputWorkspace& workspace, const RadSystemCore& core,
    const RadiositySolution& solution, const RadiositySolveSettings& settings, uint32_t* output,
    uint64_t outputTexelCount, uint64_t rowStride)
{
    // The encoder receives finite values between 0 and kMaxRadiosity, because TexelIrradiance has
    // clamped them.
    return WriteIrradianceTexels(workspace, core, solution, settings, output, outputTexelCount, rowStride,
        [](const float* irradiance) { return EncodeRGB9E5(irradiance[0], irradiance[1], irradiance[2]); });
}

bool WriteIrradianceRGBM(const InputWorkspace& workspace, const RadSystemCore& core, const RadiositySolution& solution,
    const RadiositySolveSettings& settings, int32_t range, ColorRGBA32* output, uint64_t outputTexelCount,
    uint64_t rowStride)
{
    // Refused ahead of the shared writer, so no texel is touched.
    if (range < 1)
        return false;
    // Light brighter than the range saturates the multiplier; the channels, divided by the
    // unclamped one, keep their hue.
    return WriteIrradianceTexels(workspace, core, solution, settings, output, outputTexelCount, rowStride,
        [range](const float* irradiance) {
            return EncodeRGBM(ColorRGBAf(irradiance[0], irradiance[1], irradiance[2], 1.0f), range);
        });
}

// Works in two stages: first a direction sum and a luminance total for each cluster, then their
// weighted mix for each texel. If a texel's one cluster gets luminance 3 from +x and 1 from -x,
// the vector is 2 and the total 4, so d is (0.5, 0, 0) and the texel is (191, 128, 128, 128).
bool WriteDirectionality(const InputWorkspace& workspace, const RadSystemCore& core, RadiositySolution& solution,
    ColorRGBA32* output, uint64_t outputTexelCount, uint64_t rowStride)
{
    const uint64_t stride = OutputRowStride(workspace, core, solution, output, outputTexelCount, rowStride);
    // Normals and centres come from the workspace's clusters, so unlike the irradiance writers
    // this one needs that array whenever there are clusters.
    if (stride == 0 || (core.m_ClusterCount > 0 && workspace.m_Clusters == nullptr))
        return false;
    const uint32_t clusters = core.m_ClusterCount;
    for (uint32_t k = 0; k < clusters; ++k)
    {
        float* incoming = solution.m_IncomingDirection[k];
        // Cleared before the checks, so a cluster skipped for a bad normal or centre adds nothing
        // instead of keeping the sums of an earlier call.
        incoming[0] = incoming[1] = incoming[2] = incoming[3] = 0.0f;
        const InputCluster& cluster = workspace.m_Clusters[k];
        const float normalLength = std::sqrt(cluster.m_Normal[0] * cluster.m_Normal[0] +
                                             cluster.m_Normal[1] * cluster.m_Normal[1] +
                                             cluster.m_Normal[2] * cluster.m_Normal[2]);
        if (!(normalLength > 0.0f) || !std::isfinite(normalLength) || !std::isfinite(cluster.m_Centre[0]) ||
            !std::isfinite(cluster.m_Centre[1]) || !std::isfinite(cluster.m_Centre[2]))
            continue;
        double vector[3] = {0.0, 0.0, 0.0};
        // The sky's light is taken to arrive along the normal.
        const float environment[3] = {ClampRadiosity(solution.m_Environment[k][0]),
            ClampRadiosity(solution.m_Environment[k][1]), ClampRadiosity(solution.m_Environment[k][2])};
        const double sky = Luminance(environment);
        // Dividing by the length makes the sky's share exactly as long as its luminance, even if
        // the stored normal is not of unit length.
        for (int32_t i = 0; i < 3; ++i)
            vector[i] = sky * cluster.m_Normal[i] / normalLength;
        // Adds up the lengths of the same contributions whose vectors are summed. The vector's
        // length therefore cannot exceed it beyond rounding, which bounds the alpha at 1.
        double total = sky;
        const FormFactorRange& range = core.m_Ranges[k];
        const uint64_t end = uint64_t(range.m_First) + range.m_Count;
        for (uint64_t f = range.m_First; f < end && f < core.m_FormFactorCount; ++f)
        {
            const FormFactor& formFactor = core.m_FormFactors[f];
            const float value = formFactor.m_Value;
            if (formFactor.m_Cluster >= clusters || !(value > 0.0f) || !std::isfinite(value))
                continue;
            // Within bounds because the index was checked against the core's count, which
            // OutputRowStride found equal to the workspace's.
            const float* source = workspace.m_Clusters[formFactor.m_Cluster].m_Centre;
            const double toSource[3] = {double(source[0]) - cluster.m_Centre[0], double(source[1]) - cluster.m_Centre[1],
                double(source[2]) - cluster.m_Centre[2]};
            const double length =
                std::sqrt(toSource[0] * toSource[0] + toSource[1] * toSource[1] + toSource[2] * toSource[2]);
            // A source at the cluster's own centre has no direction. It is left out of the vector
            // and the total alike, so it does not make the light look more diffuse.
            if (!(length > 0.0) || !std::isfinite(length))
                continue;
            const float radiosity[3] = {ClampRadiosity(solution.m_Radiosity[formFactor.m_Cluster][0]),
                ClampRadiosity(solution.m_Radiosity[formFactor.m_Cluster][1]),
                ClampRadiosity(solution.m_Radiosity[formFactor.m_Cluster][2])};
            const double light = double(value) * Luminance(radiosity);
            for (int32_t i = 0; i < 3; ++i)
                vector[i] += light * toSource[i] / length;
            total += light;
        }
        for (int32_t i = 0; i < 3; ++i)
            incoming[i] = float(vector[i]);
        incoming[3] = float(total);
    }

    const uint64_t texels = uint64_t(workspace.m_OutputWidth) * workspace.m_OutputHeight;
    for (uint64_t t = 0; t < texels; ++t)
    {
        double vector[3] = {0.0, 0.0, 0.0};
        double total = 0.0;
        // Splits the packed index into row and column, as the destination may have padded rows: at
        // width 100, texel 250 is row 2, column 50, and goes to 2 * stride + 50.
        const uint64_t y = t / workspace.m_OutputWidth;
        const uint64_t x = t - y * workspace.m_OutputWidth;
        for (const ClusterWeight& pair : workspace.m_Texels[t].m_Pairs)
        {
            if (pair.m_Cluster >= clusters || !(pair.m_Weight > 0.0f) || !std::isfinite(pair.m_Weight))
                continue;
            const float* incoming = solution.m_IncomingDirection[pair.m_Cluster];
            for (int32_t i = 0; i < 3; ++i)
                vector[i] += double(pair.m_Weight) * incoming[i];
            total += double(pair.m_Weight) * incoming[3];
        }
        float direction[3] = {0.0f, 0.0f, 0.0f};
        // Dividing by the equally weighted total cancels the scale of the weights. Without light
        // the direction stays zero and the texel becomes (128, 128, 128, 0).
        if (total > 0.0 && std::isfinite(total))
        {
            for (int32_t i = 0; i < 3; ++i)
                direction[i] = float(vector[i] / total);
        }
        const float length =
            std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
        output[y * stride + x] = ColorRGBA32(UnitToByte(direction[0] * 0.5f + 0.5f), UnitToByte(direction[1] * 0.5f + 0.5f),
            UnitToByte(direction[2] * 0.5f + 0.5f), UnitToByte(length));
    }
    return true;
}

// Builds each probe from the environment's share plus the radiosity of the clusters it lists,
// which may belong to several systems. It reads m_Radiosity, so those systems should be solved
// beforehand. Sums start from zero for each probe and replace what the output held.
bool SolveProbeSet(const RadProbeSetCore& probeSet, const RadiositySolution* const* systemSolutions,
    uint32_t systemSolutionCount, const SphericalHarmonicsL2& environment, SphericalHarmonicsL2* output,
    uint64_t outputProbeCount)
{
    if (output == nullptr || outputProbeCount < probeSet.m_ProbeCount)
        return false;
    constexpr int32_t kPerChannel = SphericalHarmonicsL2::kCoefficientsPerChannel;
    for (uint32_t p = 0; p < probeSet.m_ProbeCount; ++p)
    {
        double sum[SphericalHarmonicsL2::kCoefficientCount] = {};
        const float* environmentWeights = probeSet.m_Environment[p].m_Weights;
        for (int32_t c = 0; c < 3; ++c)
        {
            // Channels follow one another in the sum: with 9 coefficients a channel, coefficient 4
            // of channel 2 sits at 2 * 9 + 4 = 22. One set of weights serves all three channels.
            for (int32_t i = 0; i < kPerChannel; ++i)
                sum[c * kPerChannel + i] =
                    double(FiniteOrZero(environmentWeights[i])) * FiniteOrZero(environment.GetChannel(c)[i]);
        }
        const FormFactorRange& range = probeSet.m_ProbeEntries[p];
        const uint64_t end = uint64_t(range.m_First) + range.m_Count;
        for (uint64_t e = range.m_First; e < end && e < probeSet.m_EntryCount; ++e)
        {
            const ProbeClusterEntry& entry = probeSet.m_Entries[e];
            // With no solution array at all, every entry is skipped and the probe keeps just its
            // environment light.
            if (entry.m_System >= systemSolutionCount || systemSolutions == nullptr)
                continue;
            const RadiositySolution* solution = systemSolutions[entry.m_System];
            if (solution == nullptr || entry.m_Cluster >= solution->m_ClusterCount)
                continue;
            for (int32_t c = 0; c < 3; ++c)
            {
                const float radiosity = ClampRadiosity(solution->m_Radiosity[entry.m_Cluster][c]);
                for (int32_t i = 0; i < kPerChannel; ++i)
                    sum[c * kPerChannel + i] += double(FiniteOrZero(entry.m_Weights[i])) * radiosity;
            }
        }
        // Higher coefficients may be negative; only the magnitude is bounded.
        for (int32_t i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        {
            float value = float(sum[i]);
            // A non-finite sum becomes 0 before the bounds are applied; NaN would otherwise pass
            // both comparisons below unchanged.
            if (!std::isfinite(value))
                value = 0.0f;
            value = value > kMaxRadiosity ? kMaxRadiosity : (value < -kMaxRadiosity ? -kMaxRadiosity : value);
            output[p].m_Coefficients[i] = value;
        }
    }
    return true;
}
} // namespace Enlighten
