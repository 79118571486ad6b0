// The stored form of line renderers (class 120) and trail renderers (class 96) from untrusted
// bytes, read by the binary read, type-checked under the current layout or type-checked under the
// layout of version 1 (the widths and packed colours of the old settings, the line's former
// world-space name), then repaired by the consistency check and built for one camera on the null
// device. Checked on every input:
// - no read runs past its bytes, and an accepted record written back reads again to the same bytes;
// - the strip of an accepted record is written into a block of exactly its reserved vertices (the
//   sanitizers catch a byte outside it), and the camera's batch leaves no references and no
//   "TempJobAlloc" memory behind once its jobs are done.
//
// Input: byte 0 picks the class (bit 0: trail) and the read (bit 1: type-checked; bit 2: under the
// version 1 layout, always type-checked); the rest is the object's bytes. QUELT_FUZZ_WRITE_SEEDS=
// <folder> writes the seeds from the classes' own writers and from the version 1 layouts' writers.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Lines/LineGeometryBuilder.h"
#include "Runtime/Rendering/Lines/LinePositionsBlock.h"
#include "Runtime/Rendering/Lines/LineRenderer.h"
#include "Runtime/Rendering/Lines/LineRendering.h"
#include "Runtime/Rendering/Lines/TrailPointsBlock.h"
#include "Runtime/Rendering/Lines/TrailRenderer.h"
#include "Runtime/Rendering/Lines/TrailRendering.h"
#include "Runtime/Rendering/Renderers/LineParameters.h"
#include "Runtime/Rendering/Renderers/Tests/StoredLineLayouts.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"

namespace
{
// Strips above this many vertices are left to the camera's batch alone: the direct build would
// only spend the fuzzer's time.
constexpr int64_t kDirectBuildVertexLimit = 1 << 16;

constexpr uint8_t kSelectTrail = 1;
constexpr uint8_t kSelectTypeChecked = 2;
constexpr uint8_t kSelectVersion1 = 4;

template<class Layout>
void BuildStoredTree(TypeTree& tree, Layout& layout, const char* rootName)
{
    TypeTreeBuildTransfer build;
    build.Init(&tree, 0, &layout, int32_t(sizeof(layout)));
    build.TransferRoot(layout, rootName);
}

struct LineFuzzState
{
    LineFuzzState()
    {
        FillNullGpuCapabilities(GetGpuCapabilities());
        device = CreateNullGfxDevice();
        SetGfxDevice(device);
        SetExecutingGfxDevice(device);
        // The line's former world-space name is known once its class is initialised.
        LineRenderer::InitializeClass();
        StoredLineRendererVersion1 oldLine;
        BuildStoredTree(lineVersion1, oldLine, "LineRenderer");
        StoredTrailRendererVersion1 oldTrail;
        BuildStoredTree(trailVersion1, oldTrail, "TrailRenderer");
    }

    NullGfxDevice* device = nullptr;
    FuzzObjectTarget<LineRenderer> line{"LineRenderer", FuzzObjectReset::kBeforeEachRead};
    FuzzObjectTarget<TrailRenderer> trail{"TrailRenderer", FuzzObjectReset::kBeforeEachRead};
    TypeTree lineVersion1{kMemTempAlloc};
    TypeTree trailVersion1{kMemTempAlloc};
};

// Old data read under its version 1 tree into a reset object; accepted, the object's current form
// must read again (under the current layout) to the same bytes.
template<class T>
bool ReadVersion1(FuzzObjectTarget<T>& target, const TypeTree& tree, const uint8_t* data, size_t size)
{
    T& object = *target.read;
    object.Reset();
    if (!ReadTypeCheckedFuzzRoot(tree, object, target.rootName, data, size, 0, GetFieldRenameRegistry()))
        return false;
    const std::vector<uint8_t> written = WriteFuzzRoot(object, target.rootName);
    target.again->Reset();
    QUELT_FUZZ_CHECK(ReadTypeCheckedFuzzRoot(target.layout, *target.again, target.rootName, written.data(), written.size(), 0),
        "converted old data was refused in its current form");
    QUELT_FUZZ_CHECK(WriteFuzzRoot(*target.again, target.rootName) == written, "converted old data read back as another");
    return true;
}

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
    // Each input is one of the player's frames, at whose end the main thread's transient frame
    // ends too: the chunks' ids then restart and their blocks are reused. Without it every input
    // took chunks of new ids and kept their blocks, so the fuzzer scanned the heap for a leak
    // after nearly every input.
    device.BeginTransientGeometryFrame(AdvanceMainThreadFrame());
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

// Old data as version 1 wrote it: a two-point line of the old defaults, and the rounded square
// stored in local space whose end is wider than 1; trails of one width and of two, with five colours.
void WriteVersion1Seeds(const std::string& folder)
{
    const uint8_t lineSelector = kSelectTypeChecked | kSelectVersion1;
    StoredLineRendererVersion1 line;
    line.positions.push_back(Vector3f(0, 0, 0));
    line.positions.push_back(Vector3f(0, 0, 1));
    WriteFuzzSeedFile(folder, "line-v1-default", lineSelector, WriteFuzzRoot(line, "LineRenderer"));
    line = StoredRoundedSquareLineVersion1();
    WriteFuzzSeedFile(folder, "line-v1-looped-local-lit", lineSelector, WriteFuzzRoot(line, "LineRenderer"));

    const uint8_t trailSelector = kSelectTrail | kSelectTypeChecked | kSelectVersion1;
    StoredTrailRendererVersion1 trail;
    WriteFuzzSeedFile(folder, "trail-v1-default", trailSelector, WriteFuzzRoot(trail, "TrailRenderer"));
    trail.time = 2.0f;
    trail.startWidth = 2.0f;
    trail.endWidth = 0.5f;
    const ColorRGBA32 colors[5] = {{255, 0, 0, 255}, {0, 255, 0, 204}, {0, 0, 255, 153}, {51, 102, 153, 102}, {255, 255, 255, 0}};
    for (int i = 0; i < 5; ++i)
        trail.colors.colors[i].rgba = colors[i].ToPacked();
    trail.minVertexDistance = 0.25f;
    trail.autodestruct = true;
    WriteFuzzSeedFile(folder, "trail-v1-colored-autodestruct", trailSelector, WriteFuzzRoot(trail, "TrailRenderer"));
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
    WriteVersion1Seeds(folder);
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
    const bool trail = (data[0] & kSelectTrail) != 0;
    const bool typeChecked = (data[0] & kSelectTypeChecked) != 0;
    const bool version1 = (data[0] & kSelectVersion1) != 0;
    if (trail)
    {
        if (version1 ? ReadVersion1(state.trail, state.trailVersion1, data + 1, size - 1)
                     : state.trail.RoundTrip(typeChecked, data + 1, size - 1))
            CheckTrail(state, *state.trail.read);
    }
    else if (version1 ? ReadVersion1(state.line, state.lineVersion1, data + 1, size - 1)
                      : state.line.RoundTrip(typeChecked, data + 1, size - 1))
    {
        CheckLine(state, *state.line.read);
    }
    return 0;
}
