// What a script asks of its culling results once the cull is done: the visible lights split by
// the off-screen flag, a light's shadow caster bounds, and the per-object light index list with
// the map that rewrites it and the compute buffer it is uploaded to. The results are made by hand
// around a per-object light list of the test's own; ScriptedRenderPipelineTests.cpp culls a scene.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/TestSupport/Tests/GpuCapabilitiesPresets.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Compute/ComputeBuffer.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/SharedSceneData.h"
#include "Runtime/Rendering/Lighting/PerObjectLights.h"
#include "Runtime/Rendering/RenderPipeline/ScriptableCulling.h"

namespace
{
/// The compute capability bit of the device presets.
constexpr uint32_t kScriptableCullingComputeBit = 0x4000;

/// Keeps what is uploaded to compute buffers.
class LightIndexUploadDevice : public TracingGfxDevice
{
public:
    using TracingGfxDevice::TracingGfxDevice;
    // Counts up before returning, so the first buffer gets ID 1 and no buffer of this device is
    // given the starting value 0.
    ComputeBufferID CreateComputeBufferID() override { return ++m_LastID; }
    void FreeComputeBufferID(ComputeBufferID) override {}
    // Each call replaces the copy of the one before, so `uploaded` and `uploadedOffset` describe
    // the last upload while `uploads` counts them all. The size is in bytes: 12 bytes give three
    // int32_t.
    void SetComputeBufferData(ComputeBufferID, const void* data, size_t size, size_t offset) override
    {
        uploaded.assign(static_cast<const int32_t*>(data), static_cast<const int32_t*>(data) + size / sizeof(int32_t));
        uploadedOffset = offset;
        ++uploads;
    }
    std::vector<int32_t> uploaded;
    size_t uploadedOffset = 0;
    int32_t uploads = 0;

private:
    ComputeBufferID m_LastID = 0;
};

// Puts a compute-capable tracing device in the registry for the length of a test and holds one set
// of hand-made results. A test first adds the visible lights, then, if it needs them, the
// per-object lists whose entries index those lights.
class ScriptableCullResultsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Both registry entries are read before either is replaced, so TearDown can hand back
        // exactly what was there.
        m_PreviousDevice = GetMainGfxDevice();
        m_PreviousExecuting = GetExecutingGfxDevice();
        m_Device = std::make_unique<LightIndexUploadDevice>(kGfxRendererOpenGLCore);
        GpuCapabilities caps;
        MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kLlvmpipeLike, caps);
        // The bit is added to what the preset set, and the capabilities go onto the device before
        // it is registered, so nothing that asks the registry can meet it without compute support.
        caps.shaderCaps |= kScriptableCullingComputeBit;
        m_Device->SetCaps(caps);
        SetGfxDevice(m_Device.get());
        SetExecutingGfxDevice(m_Device.get());
        m_Results = std::make_unique<CullResults>();
    }
    void TearDown() override
    {
        // The order matters: the results and buffers go while the device they were made under is
        // still alive and registered, then the registry gets its old devices back, and the tracing
        // device is destroyed last, when neither registry entry points at it.
        m_Results.reset();
        m_Buffers.clear();
        SetGfxDevice(m_PreviousDevice);
        SetExecutingGfxDevice(m_PreviousExecuting);
        m_Device.reset();
    }

    /// `count` visible lights, those in `offscreen` flagged off screen.
    void AddLights(int32_t count, std::vector<int32_t> offscreen = {})
    {
        // The flags go by position within this call, so AddLights(5, {1, 3}) flags the second and
        // fourth light. An index outside 0 to count - 1 matches no light.
        for (int32_t i = 0; i < count; ++i)
        {
            VisibleLight light;
            for (int32_t off : offscreen)
                if (off == i)
                    light.m_OffScreen = 1;
            m_Results->m_VisibleLights.m_Lights.push_back(light);
        }
    }
    /// The view's per-object light list: object j's light indices are `objects[j]`.
    PerObjectLightsOutput& SetPerObjectLights(const std::vector<std::vector<int32_t>>& objects)
    {
        // Both blocks come from the engine allocator and are built in place, then hung on the
        // results by raw pointer. The fixture keeps no other owner of them, and the reference
        // returned is good only as long as this m_Results is.
        void* block = AllocateMemory(sizeof(SharedSceneData), alignof(SharedSceneData), kMemTempJobAlloc, kAllocateOptionNone,
            __FILE__, __LINE__);
        SharedSceneData* shared = new (block) SharedSceneData();
        void* output = AllocateMemory(sizeof(PerObjectLightsOutput), 16, kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__);
        shared->m_PerObjectLights = new (output) PerObjectLightsOutput();
        m_Results->m_SharedSceneData = shared;
        PerObjectLightsOutput& lights = *shared->m_PerObjectLights;
        // Object j owns the entries from offsets[j] up to offsets[j + 1], so its start is written
        // before its lights are added. {{2, 1}, {}, {0}} gives the offsets 0, 2, 2, 3: an empty
        // object repeats the offset.
        for (const std::vector<int32_t>& object : objects)
        {
            lights.offsets.push_back(static_cast<uint32_t>(lights.entries.size()));
            for (int32_t light : object)
                lights.entries.push_back(LightEntry{light, 0.5f + float(lights.entries.size())});
        }
        // The closing offset ends the last object's range, so n objects have n + 1 offsets.
        lights.offsets.push_back(static_cast<uint32_t>(lights.entries.size()));
        return lights;
    }
    std::vector<int32_t> LightIndexMap() const
    {
        // The size is asked first and the vector made to fit, so the getter has room for the whole
        // map.
        std::vector<int32_t> map(GetScriptableLightIndexMapSize(*m_Results));
        GetScriptableLightIndexMap(*m_Results, map.data(), map.size());
        return map;
    }
    ComputeBuffer& MakeBuffer(int64_t count, int64_t stride)
    {
        m_Buffers.push_back(std::make_unique<ComputeBuffer>());
        // An EXPECT and not an ASSERT, since gtest's ASSERT macros return without a value and this
        // method returns a reference. The buffer sits behind a unique_ptr, so that reference stays
        // good when m_Buffers grows.
        EXPECT_TRUE(m_Buffers.back()->InitBuffer(count, stride, 0));
        return *m_Buffers.back();
    }

    GfxDevice* m_PreviousDevice = nullptr;
    GfxDevice* m_PreviousExecuting = nullptr;
    std::unique_ptr<LightIndexUploadDevice> m_Device;
    std::vector<std::unique_ptr<ComputeBuffer>> m_Buffers;
    std::unique_ptr<CullResults> m_Results;
};
} // namespace

TEST_F(ScriptableCullResultsTest, TheLightIndexMapRewritesEachObjectsListAndDropsTheLightsItSendsBelowZero)
{
    AddLights(3);
    EXPECT_EQ(LightIndexMap(), (std::vector<int32_t>{0, 1, 2})) << "before any map: the identity over the visible lights";

    // `map[i]` is the new index of light i, and a negative one drops the light. `lights` and
    // `offsets` are the flat list and its object ranges expected after the rewrite.
    struct Case
    {
        const char* what;
        std::vector<int32_t> map;
        std::vector<std::vector<int32_t>> objects;
        std::vector<int32_t> lights;
        std::vector<uint32_t> offsets;
    };
    // In the last case the map is 0 to 7, 1 dropped, 2 to 8. The first object loses its one light,
    // the second keeps 7 and 8, the third loses both and the fourth keeps 8, so the list is 7, 8,
    // 8 and the running ends are 0, 2, 2, 3.
    const Case cases[] = {
        {"light 0 to 5, light 1 dropped", {5, -1, 2}, {{0, 1, 0}}, {5, 5}, {0, 2}},
        {"every light dropped", {-1, -1, -1}, {{0, 1}, {2}, {}, {1}}, {}, {0, 0, 0, 0, 0}},
        {"the identity", {0, 1, 2}, {{2, 1}, {}, {0}}, {2, 1, 0}, {0, 2, 2, 3}},
        {"drops between objects", {7, -1, 8}, {{1}, {0, 1, 2}, {1, 1}, {2}}, {7, 8, 8}, {0, 0, 2, 2, 3}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case starts from new results, because a map stays set and the list it rewrote stays
        // rewritten.
        m_Results = std::make_unique<CullResults>();
        AddLights(3);
        PerObjectLightsOutput& lights = SetPerObjectLights(c.objects);
        // The list builder's flag in an offset word is masked off and not written back.
        lights.offsets[0] |= kPerObjectLightsLateKindBit;
        // Worked out before the map is set, since setting it rewrites the entries in place and the
        // old light indices are needed to look up the map. In the first case the importances 0.5,
        // 1.5, 2.5 belong to lights 0, 1, 0, so 0.5 and 2.5 are kept.
        const std::vector<float> importances = [&] {
            std::vector<float> kept;
            for (const LightEntry& entry : lights.entries)
                if (c.map[size_t(entry.lightIndex)] >= 0)
                    kept.push_back(entry.importance);
            return kept;
        }();
        ASSERT_TRUE(SetScriptableLightIndexMap(*m_Results, c.map.data(), int32_t(c.map.size())));
        EXPECT_EQ(LightIndexMap(), c.map);
        EXPECT_EQ(GetScriptableLightIndicesCount(*m_Results), int32_t(c.lights.size()));
        // Stops the test on a wrong length, as the loop below indexes the entries by the expected
        // count.
        ASSERT_EQ(lights.entries.size(), c.lights.size());
        for (size_t i = 0; i < c.lights.size(); ++i)
        {
            EXPECT_EQ(lights.entries[i].lightIndex, c.lights[i]) << i;
            EXPECT_EQ(lights.entries[i].importance, importances[i]) << "the second word rides along, entry " << i;
        }
        EXPECT_EQ(std::vector<uint32_t>(lights.offsets.begin(), lights.offsets.end()), c.offsets);
    }
}

TEST_F(ScriptableCullResultsTest, AMapShorterThanTheVisibleLightsIsRefusedAndChangesNothing)
{
    AddLights(3);
    PerObjectLightsOutput& lights = SetPerObjectLights({{0, 1, 2}});
    const int32_t first[3] = {2, 1, 0};
    ASSERT_TRUE(SetScriptableLightIndexMap(*m_Results, first, 3));
    // Applied by mistake, this map would drop lights 0 and 1, so the unchanged map and list
    // further down show that a refusal comes before any write.
    const int32_t shorter[2] = {-1, -1};
    for (int32_t count : {2, 0, -4})
    {
        LogCapture capture;
        EXPECT_FALSE(SetScriptableLightIndexMap(*m_Results, shorter, count)) << count;
        EXPECT_EQ(int32_t(capture.Messages().size()), 1) << count;
    }
    // The count is right here, so the null pointer alone causes the refusal. The log is not looked
    // at for this call.
    EXPECT_FALSE(SetScriptableLightIndexMap(*m_Results, nullptr, 3));
    EXPECT_EQ(LightIndexMap(), (std::vector<int32_t>{2, 1, 0}));
    ASSERT_EQ(lights.entries.size(), 3u);
    EXPECT_EQ(lights.entries[0].lightIndex, 2);
    // A longer map is read only as far as the visible lights go; a second map applies to the
    // already rewritten list.
    const int32_t longer[5] = {-1, 4, 9, 9, 9};
    // The first map left the list as 2, 1, 0. This one sends 2 to 9 and 1 to 4 and drops 0, which
    // leaves 9, 4; applied to the original 0, 1, 2 it would have left 4, 9.
    ASSERT_TRUE(SetScriptableLightIndexMap(*m_Results, longer, 5));
    EXPECT_EQ(LightIndexMap(), (std::vector<int32_t>{-1, 4, 9}));
    ASSERT_EQ(lights.entries.size(), 2u);
    EXPECT_EQ(lights.entries[0].lightIndex, 9);
    EXPECT_EQ(lights.entries[1].lightIndex, 4);
}

TEST_F(ScriptableCullResultsTest, LightIndicesFillABufferOfAtLeastTheirSizeAndNoSmallerOne)
{
    AddLights(2);
    // Three indices over three objects, 1, 0, 1 in the flat list, which take 12 bytes.
    SetPerObjectLights({{1, 0}, {}, {1}});
    struct Case
    {
        const char* what;
        int64_t count;
        int64_t stride;
        bool filled;
        std::vector<int32_t> uploaded;
    };
    // The fit is judged in bytes against the 12 needed. 3 x 4 is just enough; 4 x 8 is 32, and the
    // upload is rounded up to two whole elements, 16 bytes, so a zero follows the three indices. 2
    // x 4 and 1 x 8 both give 8 and are refused.
    const Case cases[] = {
        {"exactly the indices", 3, 4, true, {1, 0, 1}},
        {"wider elements: the last one padded", 4, 8, true, {1, 0, 1, 0}},
        {"one index short", 2, 4, false, {}},
        {"wide elements but too few bytes", 1, 8, false, {}},
    };
    for (const Case& c : cases)
    {
        // The device outlives the cases, so its counter is set back for each one.
        m_Device->uploads = 0;
        LogCapture capture;
        FillScriptableLightIndices(*m_Results, &MakeBuffer(c.count, c.stride));
        EXPECT_EQ(m_Device->uploads, c.filled ? 1 : 0) << c.what;
        if (c.filled)
        {
            EXPECT_EQ(m_Device->uploaded, c.uploaded) << c.what;
            EXPECT_EQ(m_Device->uploadedOffset, 0u);
            EXPECT_EQ(int32_t(capture.Messages().size()), 0) << c.what;
        }
        else
        {
            EXPECT_TRUE(capture.Contains("FillLightIndices Compute buffer size must be big enough to hold the full light index count."))
                << c.what;
        }
    }
    // A null buffer is refused with the same message as one that is too small.
    LogCapture capture;
    FillScriptableLightIndices(*m_Results, nullptr);
    EXPECT_TRUE(capture.Contains("FillLightIndices Compute buffer size must be big enough to hold the full light index count."));
}

TEST_F(ScriptableCullResultsTest, VisibleLightsSplitByTheOffScreenFlagAndCasterBoundsNeedAShadowedLightWithCasters)
{
    AddLights(5, {1, 3});
    // Room for all five lights, so either half of the split fits whatever its size.
    int32_t indices[5] = {};
    ASSERT_EQ(CollectScriptableVisibleLights(*m_Results, false, indices), 3u);
    EXPECT_EQ((std::vector<int32_t>(indices, indices + 3)), (std::vector<int32_t>{0, 2, 4}));
    ASSERT_EQ(CollectScriptableVisibleLights(*m_Results, true, indices), 2u);
    EXPECT_EQ((std::vector<int32_t>(indices, indices + 2)), (std::vector<int32_t>{1, 3}));
    // Without a destination the call just counts, which lets a caller size its array first.
    EXPECT_EQ(CollectScriptableVisibleLights(*m_Results, true, nullptr), 2u);

    // Light 0 has casters, light 2 a shadow record whose casters were all culled, the rest none.
    ShadowCullingData withCasters;
    withCasters.m_CasterBounds = MinMaxAABB(Vector3f(-1.0f, 0.0f, 2.0f), Vector3f(3.0f, 4.0f, 6.0f));
    m_Results->m_ShadowCullingData.push_back(withCasters);
    m_Results->m_ShadowCullingData.push_back(ShadowCullingData());
    // The index names a position in m_ShadowCullingData, so these two lines depend on the order of
    // the pushes above: record 0 has bounds, record 1 is as constructed. Light 4 is left without
    // an index of its own.
    m_Results->m_VisibleLights.m_Lights[0].m_ShadowCullingIndex = 0;
    m_Results->m_VisibleLights.m_Lights[2].m_ShadowCullingIndex = 1;
    struct Case
    {
        int32_t light;
        bool found;
        const char* error;
    };
    // With five lights, 5 is the first index past the end. A light without casters is an ordinary
    // false with no message; an index out of range is false with an error.
    const Case cases[] = {{0, true, nullptr}, {2, false, nullptr}, {4, false, nullptr}, {5, false, "Out of range light index"},
        {-1, false, "Out of range light index"}};
    for (const Case& c : cases)
    {
        LogCapture capture;
        // Starts at a value no case expects, so the zero box seen after a false result must have
        // been written by the call.
        MinMaxAABB bounds(Vector3f(9.0f, 9.0f, 9.0f), Vector3f(9.0f, 9.0f, 9.0f));
        EXPECT_EQ(GetScriptableShadowCasterBounds(*m_Results, c.light, bounds), c.found) << c.light;
        const MinMaxAABB expected =
            c.found ? withCasters.m_CasterBounds : MinMaxAABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
        EXPECT_EQ(bounds.m_Min, expected.m_Min) << c.light;
        EXPECT_EQ(bounds.m_Max, expected.m_Max) << c.light;
        EXPECT_EQ(int32_t(capture.Messages().size()), c.error != nullptr ? 1 : 0) << c.light;
        if (c.error != nullptr)
        {
            EXPECT_TRUE(capture.Contains(c.error)) << c.light;
        }
    }
}

TEST(ScriptableReflectionProbes, SortModesOrderByImportanceThenSizeStably)
{
    // Probe id, importance, half size.
    const int32_t importances[] = {2, 1, 1, 1};
    const float sizes[] = {1.0f, 2.0f, 5.0f, 2.0f};
    struct Case
    {
        int32_t mode;
        std::vector<int32_t> order;
    };
    // In mode 2 the half sizes 1, 2, 5, 2 put probe 2 first, then 1 and 3, which tie and stay in
    // order, then 0. In mode 3 probe 0, with importance 2, goes last, and the three of importance
    // 1 are ordered by size.
    const Case cases[] = {
        {0, {0, 1, 2, 3}},  // culling order
        {1, {1, 2, 3, 0}},  // importance only: equal ones keep their order
        {2, {2, 1, 3, 0}},  // larger box first, equal ones in order
        {3, {2, 1, 3, 0}},  // importance 1 first, the larger box first among them
        {7, {2, 1, 3, 0}},  // any other mode sorts by size
    };
    for (const Case& c : cases)
    {
        // The sort works in place, so each case builds its probes anew in culling order.
        std::vector<ScriptableVisibleReflectionProbe> probes(4);
        for (int32_t i = 0; i < 4; ++i)
        {
            probes[size_t(i)] = ScriptableVisibleReflectionProbe{};
            // The ID is the probe's starting position, so the IDs read after the sort spell out
            // the new order.
            probes[size_t(i)].probeInstanceID = i;
            probes[size_t(i)].importance = importances[i];
            probes[size_t(i)].bounds = AABB(Vector3f(0, 0, 0), Vector3f(sizes[i], sizes[i], sizes[i]));
        }
        SortScriptableReflectionProbes(probes.data(), probes.size(), c.mode);
        std::vector<int32_t> order;
        for (const ScriptableVisibleReflectionProbe& probe : probes)
            order.push_back(probe.probeInstanceID);
        EXPECT_EQ(order, c.order) << "mode " << c.mode;
    }
}
