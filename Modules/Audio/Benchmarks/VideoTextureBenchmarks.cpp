// The video textures' 4:2:0 conversion of a 640 x 480 frame into the movie's RGBA image (the
// tables' bytes, in vector lanes where the processor has them) against libyuv's I420ToABGR (the
// same byte order) on the same planes, and the per-frame walk of the video texture list over 16
// playing textures, with the heap allocations per frame counted. The converter also runs on
// narrower vectors, for the machines that lack the wider ones.
#include <benchmark/benchmark.h>

#include <libyuv.h>

#include <cstdint>
#include <vector>

#include "Modules/Audio/Public/Movies/BaseVideoTexture.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
constexpr int32_t kFrameWidth = 640;
constexpr int32_t kFrameHeight = 480;

// A movie-like texture: RGBA bytes, and an update that converts nothing (the walk alone).
class BenchVideoTexture final : public BaseVideoTexture
{
public:
    BenchVideoTexture(MemLabelIdentifier label, ObjectCreationMode mode) : BaseVideoTexture(label, mode) {}
    void Update() override { ++updates; }
    int32_t GetBufferTextureFormat() const override { return kTexFormatRGBA32; }
    int64_t updates = 0;
};

// Made as on a device with non-power-of-two textures (the program has none, whose record says so).
BenchVideoTexture* MakeBenchVideoTexture(int32_t width, int32_t height)
{
    GetGpuCapabilities().npotSupport = 2;
    auto* texture = static_cast<BenchVideoTexture*>(CreateObjectInstance<BenchVideoTexture>(kMemBaseObject, kCreateObjectDefault));
    AssignNewInstanceID(texture);
    texture->ApplyLoadedState(4);
    texture->InitVideoMemory(width, height);
    return texture;
}

struct BenchPlanes
{
    std::vector<uint8_t> y, u, v;
    BenchPlanes() : y(size_t(kFrameWidth) * kFrameHeight), u(size_t(kFrameWidth / 2) * (kFrameHeight / 2)), v(u.size())
    {
        for (size_t i = 0; i < y.size(); ++i)
            y[i] = uint8_t(16 + (i * 7) % 220);
        for (size_t i = 0; i < u.size(); ++i)
        {
            u[i] = uint8_t((i * 13) % 256);
            v[i] = uint8_t(255 - (i * 5) % 256);
        }
    }
    VideoYUV420Frame Frame() const
    {
        VideoYUV420Frame frame;
        frame.y = y.data();
        frame.u = u.data();
        frame.v = v.data();
        frame.width = frame.frameWidth = kFrameWidth;
        frame.height = frame.frameHeight = kFrameHeight;
        frame.yStride = kFrameWidth;
        frame.chromaStride = kFrameWidth / 2;
        return frame;
    }
};

void BM_VideoTextureYUV420Convert(benchmark::State& state)
{
    const BenchPlanes planes;
    BenchVideoTexture* texture = MakeBenchVideoTexture(kFrameWidth, kFrameHeight);
    const VideoYUV420Frame frame = planes.Frame();
    for (auto _ : state)
    {
        texture->UploadYUV420(frame);
        benchmark::DoNotOptimize(texture->GetImageBuffer());
        benchmark::ClobberMemory();
    }
    DestroyObjectInstance(texture);
}

// The same on narrower vectors (128 bits, then the tables alone): what a processor without the
// wider lanes converts at.
void BM_VideoTextureNarrowedYUV420Convert(benchmark::State& state)
{
    SetVideoConverterVectorBits(int32_t(state.range(0)));
    BM_VideoTextureYUV420Convert(state);
    SetVideoConverterVectorBits(256);
}

// libyuv writes top-down; the video texture's image is bottom-up, so the peer writes the rows
// upside down (a negative stride from the last row), as the texture does.
void BM_LibyuvI420ToABGR(benchmark::State& state)
{
    const BenchPlanes planes;
    std::vector<uint8_t> image(size_t(kFrameWidth) * kFrameHeight * 4);
    const int rowBytes = kFrameWidth * 4;
    for (auto _ : state)
    {
        libyuv::I420ToABGR(planes.y.data(), kFrameWidth, planes.u.data(), kFrameWidth / 2, planes.v.data(), kFrameWidth / 2,
            image.data() + size_t(kFrameHeight - 1) * rowBytes, -rowBytes, kFrameWidth, kFrameHeight);
        benchmark::DoNotOptimize(image.data());
        benchmark::ClobberMemory();
    }
}

void BM_VideoTextureWalk16(benchmark::State& state)
{
    std::vector<BenchVideoTexture*> textures;
    for (int i = 0; i < 16; ++i)
    {
        textures.push_back(MakeBenchVideoTexture(16, 16));
        textures.back()->Play();
    }
    for (int warm = 0; warm < 8; ++warm)
        UpdateAllVideoTextures();
    const uint64_t before = GetThreadAllocationCount();
    int64_t frames = 0;
    for (auto _ : state)
    {
        UpdateAllVideoTextures();
        ++frames;
    }
    state.counters["allocations"] = double(GetThreadAllocationCount() - before) / double(frames > 0 ? frames : 1);
    for (BenchVideoTexture* texture : textures)
        DestroyObjectInstance(texture);
}
} // namespace

BENCHMARK(BM_VideoTextureYUV420Convert)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_VideoTextureNarrowedYUV420Convert)->Arg(128)->Arg(0)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_LibyuvI420ToABGR)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_VideoTextureWalk16)->Unit(benchmark::kNanosecond)->Repetitions(5)->ReportAggregatesOnly(true);
