// A light probe proxy volume of 32 x 32 x 32 cells filled from a lattice of probes by the fill
// jobs (512 of 64 cells) on 1 and 7 workers, beside the same sampling of every cell centre in one
// loop on the calling thread (the walk carried from cell to cell, as each job carries it), and
// beside the same interpolation by a brute-force search of every cell, on the null device.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Lighting/Benchmarks/LightProbeBenchmarkScene.h"
#include "Runtime/Rendering/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Rendering/Textures/Texture.h"

namespace
{
// Times three ways of producing the same block of probe volume texels: the volume's own jobs, one
// loop with a walk hint, and a brute-force search for each cell. They share the probe lattice, the
// bounds and the resolution, so the times differ by how cells are searched and scheduled. The two
// loops write into a plain array, while the job version fills a real volume object and so needs
// the null device and a job queue first.
constexpr int32_t kProbeVolumeBenchResolution = 32;

// With 6 probes a side, 2 units apart, the lattice is 10 units long: the centre is 5 and the
// half-size 5 * 0.9 = 4.5. The box therefore runs from 0.5 to 9.5 on each axis, which keeps the
// cell centres inside the lattice.
AABB ProbeVolumeBenchBounds()
{
    const float extent = 0.5f * kLightProbeBenchSpacing * float(kLightProbeBenchLattice - 1) * 0.9f;
    const float centre = 0.5f * kLightProbeBenchSpacing * float(kLightProbeBenchLattice - 1);
    return AABB(Vector3f(centre, centre, centre), Vector3f(extent, extent, extent));
}

/// The null device, made once for the program and kept to its end.
void ProbeVolumeBenchDevice()
{
    // The variable exists only so that its initializer runs the set-up on the first call; later
    // calls fall straight through.
    static NullGfxDevice* device = [] {
        NullGfxDevice* made = CreateNullGfxDevice();
        SetGfxDevice(made);
        SetExecutingGfxDevice(made);
        Texture::InitializeClass();
        return made;
    }();
    (void)device;
}

// The library may call this function several times while it settles on an iteration count, so the
// queue and the volume made here must both be destroyed before it returns.
void BM_ProbeVolumeFill(benchmark::State& state)
{
    const int32_t workers = int32_t(state.range(0));
    ProbeVolumeBenchDevice();
    CreateJobQueue("ProbeVolumeBench", "ProbeVolumeBenchWorker", workers);

    LightProbeProxyVolume* volume =
        static_cast<LightProbeProxyVolume*>(CreateObjectOfType(LightProbeProxyVolume::GetClassTypeRecord()));
    // The mode, bounds and resolution are set before the textures are updated, and all of it stays
    // outside the timed loop.
    volume->Reset();
    volume->SetBoundingBoxMode(LightProbeProxyVolume::kBoundingBoxAutomaticWorld);
    volume->SetProbePositionMode(1);
    volume->SetBoundsLocal(ProbeVolumeBenchBounds());
    volume->SetTextureResolution(kProbeVolumeBenchResolution, kProbeVolumeBenchResolution, kProbeVolumeBenchResolution);
    volume->UpdateCoefficientTextures();
    const LightProbeContext context = MakeLightProbeTestGridContext(GetLightProbeBenchGrid());
    int32_t jobs = 0;
    for (auto _ : state)
    {
        // Each pass overwrites the count, so the counter shows the jobs of one fill and not a sum.
        jobs = volume->FillCoefficientTextureFrom(context).jobCount;
        benchmark::ClobberMemory();
    }
    state.counters["jobs"] = double(jobs);
    // The volume goes before the queue, the reverse of the order they were made in.
    DestroyObjectInstance(volume);
    DestroyJobQueue();
}

void BM_ProbeVolumeSingleThreadLoop(benchmark::State& state)
{
    const LightProbeContext context = MakeLightProbeTestGridContext(GetLightProbeBenchGrid());
    const AABB bounds = ProbeVolumeBenchBounds();
    const int32_t n = kProbeVolumeBenchResolution;
    // Four blocks, each n texels wide, lie side by side along x, with four floats to a texel: 128
    // * 32 * 32 * 4 = 524288 floats.
    std::vector<float> texels(size_t(4 * n) * size_t(n) * size_t(n) * 4);
    for (auto _ : state)
    {
        // The hint starts over in each pass, so that all passes do the same work. With x fastest,
        // the next cell is usually a neighbour and the walk from the last one is short.
        int32_t hint = -1;
        for (int32_t z = 0; z < n; ++z)
            for (int32_t y = 0; y < n; ++y)
                for (int32_t x = 0; x < n; ++x)
                {
                    LightProbeSample sample;
                    hint = InterpolateLightProbes(context, LightProbeTestVolumeCellCentre(bounds, x, y, z, n, n, n),
                        hint, sample);
                    float sh[27];
                    GetInterpolatedLightProbeSH(context, sample, sh);
                    float occlusion[4] = {1.0f, 1.0f, 1.0f, 1.0f};
                    GetInterpolatedProbeOcclusion(context, sample, occlusion);
                    // b is the cell's texel in the first block, and the other three lie n apart in
                    // the same row. For x = 1, y = 2, z = 3 it is 1 + 128 * 2 + 4096 * 3 = 12545,
                    // followed by 12577, 12609 and 12641.
                    const uint32_t b = uint32_t(x + 4 * n * y + 4 * n * n * z);
                    const uint32_t indices[4] = {b, b + uint32_t(n), b + 2u * uint32_t(n), b + 3u * uint32_t(n)};
                    WriteProbeVolumeTexels(texels.data(), indices, sh, occlusion);
                }
        // Nothing reads the texels afterwards, so these two calls stop the compiler from dropping
        // the writes.
        benchmark::DoNotOptimize(texels.data());
        benchmark::ClobberMemory();
    }
}

// The jobs against the one-thread loop of the same sampling (the lighting program's main prints
// these after its own pairs).
const bool kProbeVolumeFillRatios = BenchmarkTimesReporter::RegisterRatio("BM_ProbeVolumeFill/1",
                                        "BM_ProbeVolumeSingleThreadLoop") &&
    BenchmarkTimesReporter::RegisterRatio("BM_ProbeVolumeFill/7", "BM_ProbeVolumeSingleThreadLoop");

// No hint passes between cells here, so each search starts from nothing.
void BM_ProbeVolumeBruteForce(benchmark::State& state)
{
    const LightProbeTestGrid& grid = GetLightProbeBenchGrid();
    const AABB bounds = ProbeVolumeBenchBounds();
    const int32_t n = kProbeVolumeBenchResolution;
    std::vector<float> texels(size_t(4 * n) * size_t(n) * size_t(n) * 4);
    for (auto _ : state)
    {
        for (int32_t z = 0; z < n; ++z)
            for (int32_t y = 0; y < n; ++y)
                for (int32_t x = 0; x < n; ++x)
                {
                    const Vector3f p = LightProbeTestVolumeCellCentre(bounds, x, y, z, n, n, n);
                    float sh[27];
                    LightProbeTestBruteForceSH(grid, p, sh);
                    const uint32_t b = uint32_t(x + 4 * n * y + 4 * n * n * z);
                    const uint32_t indices[4] = {b, b + uint32_t(n), b + 2u * uint32_t(n), b + 3u * uint32_t(n)};
                    // Occlusion is not interpolated in this loop; constant ones give the texel
                    // write its full input.
                    const float occlusion[4] = {1.0f, 1.0f, 1.0f, 1.0f};
                    WriteProbeVolumeTexels(texels.data(), indices, sh, occlusion);
                }
        benchmark::DoNotOptimize(texels.data());
        benchmark::ClobberMemory();
    }
}
} // namespace

// The work runs on other threads, so wall time is measured instead of the calling thread's CPU
// time. The two arguments become the "/1" and "/7" in the names that the ratio look-ups use, so
// change them together.
BENCHMARK(BM_ProbeVolumeFill)->Arg(1)->Arg(7)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProbeVolumeSingleThreadLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProbeVolumeBruteForce)->Unit(benchmark::kMillisecond);
