// The stored form of line renderers (class 120) and trail renderers (class 96) from untrusted
// bytes, read by the binary read or type-checked under the current layout, then repaired by the
// consistency check and built for one camera on the null device. Checked on every input:
// - no read runs past its bytes, and an accepted record written back reads again to the same bytes;
// - the strip of an accepted record is written into a block of exactly its reserved vertices (the
//   sanitizers catch a byte outside it), and the camera's batch leaves no references and no
//   "TempJobAlloc" memory behind once its jobs are done.
//
// Input: byte 0 picks the class (bit 0: trail) and the read (bit 1: type-checked); the rest is the
// object's bytes. QUELT_FUZZ_WRITE_SEEDS=<folder> writes the seeds from the classes' own writers.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Lines/LineGeometryBuilder.h"
#include "Runtime/Rendering/Lines/LinePositionsBlock.h"
#include "Runtime/Rendering/Lines/LineRenderer.h"
#include "Runtime/Rendering/Lines/LineRendering.h"
#include "Runtime/Rendering/Lines/TrailPointsBlock.h"
#include "Runtime/Rendering/Lines/TrailRenderer.h"
#include "Runtime/Rendering/Lines/TrailRendering.h"
#include "Runtime/Rendering/Renderers/LineParameters.h"

namespace
{
// Strips above this many vertices are left to the camera's batch alone: the direct build would
// only spend the fuzzer's time.
constexpr int64_t kDirectBuildVertexLimit = 1 << 16;

struct LineFuzzState
{
    LineFuzzState()
    {
        FillNullGpuCapabilities(GetGpuCapabilities());
        device = CreateNullGfxDevice();
        SetGfxDevice(device);
        SetExecutingGfxDevice(device);
    }

    NullGfxDevice* device = nullptr;
    FuzzObjectTarget<LineRenderer> line{"LineRenderer", FuzzObjectReset::kBeforeEachRead};
    FuzzObjectTarget<TrailRenderer> trail{"TrailRenderer", FuzzObjectReset::kBeforeEachRead};
};

// The strip of `points` into a block of exactly its vertices.
void BuildIntoExactBlock(const LineParameters& parameters, const Vector3f* points, int64_t pointCount, bool loop)
{
    const int64_t read = loop ? pointCount - 1 : pointCount;
    if (read < 2)
        return;
    const int64_t vertices = ComputeLineVertexCount(read, loop, parameters);
    QUELT_FUZZ_CHECK(vertices > 0, "a strip of two points or more reserves no vertex");
    if (vertices > kDirectBuildVertexLimit)
        return;
    const size_t bytes = size_t(vertices) * size_t(GetLineVertexStride(parameters));
    std::unique_ptr<uint8_t[]> block(new uint8_t[bytes]);
    BuildLineGeometry(block.get(), parameters, Matrix4x4f::identity, Matrix4x4f::identity, points, pointCount, loop);
}

void CheckBatchSettled(NullGfxDevice& device)
{
    device.SyncAllGeometryJobs();
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemTempJobAlloc) == 0, "a batch left its job block behind");
}

void CheckLine(LineFuzzState& state, LineRenderer& line)
{
    line.CheckConsistency();
    const dynamic_array<Vector3f>& points = line.GetPositionsBlock()->positions;
    const int64_t count = int64_t(points.size());
    BuildIntoExactBlock(line.GetParameters(), points.data(), count + (line.GetLoop() ? 1 : 0), line.GetLoop());
    RendererInterface* visible[1] = {&line};
    PrepareLineGeometryJobs(visible, 1, nullptr, Matrix4x4f::identity);
    CheckBatchSettled(*state.device);
    QUELT_FUZZ_CHECK(line.GetPositionsBlock()->m_RefCount.load() == 1, "a job kept the line's points");
    QUELT_FUZZ_CHECK(line.GetLineParametersSlot()->m_RefCount.load() == 1, "a job kept the line's settings");
}

void CheckTrail(LineFuzzState& state, TrailRenderer& trail)
{
    trail.CheckConsistency();
    // A trail stores no points: three recorded ones and the object's position make its strip.
    for (int i = 1; i <= 3; ++i)
        trail.AddPosition(Vector3f(float(i), float(i & 1), -5.0f));
    const Vector3f strip[4] = {Vector3f(0, 0, -5), Vector3f(3, 1, -5), Vector3f(2, 0, -5), Vector3f(1, 1, -5)};
    BuildIntoExactBlock(trail.GetParameters(), strip, 4, false);
    RendererInterface* visible[1] = {&trail};
    PrepareTrailGeometryJobs(visible, 1, nullptr, Matrix4x4f::identity);
    CheckBatchSettled(*state.device);
    QUELT_FUZZ_CHECK(trail.GetPointsBlock()->m_RefCount.load() == 1, "a job kept the trail's points");
    QUELT_FUZZ_CHECK(trail.GetLineParametersSlot()->m_RefCount.load() == 1, "a job kept the trail's settings");
}

void WriteSeeds(LineFuzzState& state, const std::string& folder)
{
    LineRenderer& line = *state.line.read;
    line.Reset();
    WriteFuzzSeedFile(folder, "line-default-binary", 0, WriteFuzzRoot(line, "LineRenderer"));
    WriteFuzzSeedFile(folder, "line-default-type-checked", 2, WriteFuzzRoot(line, "LineRenderer"));
    const Vector3f square[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
    line.SetPositionCount(4);
    line.SetPositions(square, 4);
    line.SetLoop(true);
    LineParameters& parameters = MakeLineParametersUnique(line.GetLineParametersSlot());
    parameters.numCornerVertices = 3;
    parameters.numCapVertices = 2;
    parameters.generateLightingData = true;
    parameters.textureMode = 3;
    WriteFuzzSeedFile(folder, "line-looped-lit-binary", 0, WriteFuzzRoot(line, "LineRenderer"));
    WriteFuzzSeedFile(folder, "line-looped-lit-type-checked", 2, WriteFuzzRoot(line, "LineRenderer"));
    TrailRenderer& trail = *state.trail.read;
    trail.Reset();
    WriteFuzzSeedFile(folder, "trail-default-binary", 1, WriteFuzzRoot(trail, "TrailRenderer"));
    WriteFuzzSeedFile(folder, "trail-default-type-checked", 3, WriteFuzzRoot(trail, "TrailRenderer"));
    MakeLineParametersUnique(trail.GetLineParametersSlot()).numCapVertices = 4;
    trail.SetAutodestruct(true);
    WriteFuzzSeedFile(folder, "trail-capped-binary", 1, WriteFuzzRoot(trail, "TrailRenderer"));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LineFuzzState& state = FuzzObjectState<LineFuzzState>();
    if (const char* folder = std::getenv("QUELT_FUZZ_WRITE_SEEDS"))
    {
        WriteSeeds(state, folder);
        std::_Exit(0);
    }
    if (size == 0)
        return 0;
    const bool trail = (data[0] & 1) != 0;
    const bool typeChecked = (data[0] & 2) != 0;
    if (trail)
    {
        if (state.trail.RoundTrip(typeChecked, data + 1, size - 1))
            CheckTrail(state, *state.trail.read);
    }
    else if (state.line.RoundTrip(typeChecked, data + 1, size - 1))
    {
        CheckLine(state, *state.line.read);
    }
    return 0;
}
