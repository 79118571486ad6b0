// The halo renderer: the fade near the camera, the stored colour (linear space, swapped red and
// blue), the 21 strip vertices of a halo in view and in world space, and on the recording device
// the batches of 64 halos, one draw for all of them, the culling by depth and layer, a stereo
// camera's own view, and the cases that draw nothing.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Geometry/GeometryJobs.h"
#include "Runtime/GfxDevice/Geometry/SystemMemoryTransientGeometryBuffer.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/Tests/FakeVRDevice.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Lighting/HaloList.h"
#include "Runtime/Rendering/Lighting/Sky/HaloRenderer.h"
#include "Runtime/Rendering/Lighting/Tests/CurrentCameraDrawTest.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Tests/ShaderFixtures/HaloFixtureShader.h"
#include "Tests/ShaderFixtures/SkyboxFixtureShaders.h"

// Pins the fade factor at both ends of its range and between them. The size is 2 throughout, so
// the fade runs from depth -2 to depth -4.
TEST(HaloVertices, AHaloFadesInOverItsSecondSizeInFrontOfTheCamera)
{
    const ColorRGBA32 color(255, 128, 64, 200);
    struct Row
    {
        const char* what;
        float z;
        ColorRGBA32 expected;
    };
    // At depth -3 the factor is floor(3 * 255 / 2 - 255 + 0.5) + 1 = 129, so 255 becomes 32895 >>
    // 8 = 128. At depth -2 it is 1, and the shift takes every channel to 0: a halo exactly one
    // size away is drawn but adds no colour.
    const Row rows[] = {
        {"one size away: 1/256", -2.0f, ColorRGBA32(255 >> 8, 128 >> 8, 64 >> 8, 200 >> 8)},
        {"a size and a half: 129/256", -3.0f, ColorRGBA32(255 * 129 >> 8, 128 * 129 >> 8, 64 * 129 >> 8, 200 * 129 >> 8)},
        {"two sizes: the colour", -4.0f, color},
        {"farther: the colour", -40.0f, color},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(FadeHaloColor(color, row.z, 2.0f), row.expected);
    }
    // Just past one size the factor is still 1; a quarter of the way it is 65.
    EXPECT_EQ(FadeHaloColor(ColorRGBA32(255, 255, 255, 255), -2.5f, 2.0f).r, uint8_t(255 * 65 >> 8));
}

// Red and alpha share the value 10 in the first two rows, so the linear row shows that only red is
// converted.
TEST(HaloVertices, TheStoredColourIsMadeLinearExceptAlphaAndSwapsRedAndBlueWhenAsked)
{
    struct Row
    {
        const char* what;
        ColorRGBA32 color;
        bool linear;
        bool swap;
        std::array<uint8_t, 4> expected;
    };
    // In linear space 10 / 255 = 0.039 lies on the straight part of the curve: divided by 12.92
    // and scaled back it is 0.77, which rounds to 1. 128 takes the power branch and ends at 55,
    // and 255 skips both branches and stays 1.0.
    const Row rows[] = {
        {"gamma", ColorRGBA32(10, 128, 255, 10), false, false, {10, 128, 255, 10}},
        {"linear: 10 becomes 1, 255 stays, alpha stays", ColorRGBA32(10, 128, 255, 10), true, false,
            {1, uint8_t(std::trunc(std::pow((128.0f / 255.0f + 0.055f) / 1.055f, 2.4f) * 255.0f + 0.5f)), 255, 10}},
        {"swapped", ColorRGBA32(1, 2, 3, 4), false, true, {3, 2, 1, 4}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        uint8_t stored[4];
        StoreHaloColor(row.color, row.linear, row.swap, stored);
        EXPECT_EQ((std::array<uint8_t, 4>{stored[0], stored[1], stored[2], stored[3]}), row.expected);
    }
}

// Checks each vertex of the strip without stereo. The world position is set far from the view
// position, so a vertex built from the wrong one fails at once.
TEST(HaloVertices, AHaloIsAStripOfTwentyOneVerticesAroundItsCentreInViewSpace)
{
    HaloBatchEntry halo;
    halo.worldPosition = Vector3f(100.0f, 100.0f, 100.0f);
    halo.viewPosition = Vector3f(1.0f, 2.0f, -10.0f);
    // Depth -10 is beyond two sizes (-4), so the fade leaves these bytes alone and the checks
    // below can compare them directly.
    halo.color = ColorRGBA32(10, 20, 30, 40);
    halo.size = 2.0f;
    HaloVertex vertices[kHaloVertexCount];
    BuildHaloVertices(halo, Vector3f(0.0f, 0.0f, 0.0f), false, false, false, vertices);
    // c0, c0, L, c0, BL, c0, B, c0, BR, c0, R, c0, TR, c0, T, c0, TL, c0, L, c0, c0.
    const float c[3] = {1.0f, 2.0f, -10.0f + 0.333f * 2.0f};
    // The ring at size 2 around (1, 2, -10), as x, y, z, u, v. The ninth row repeats the first
    // because the strip returns to the left point to close the circle.
    const float ring[9][5] = {{-1, 2, -10, 0, 0.5f}, {-1, 0, -10, 0, 0}, {1, 0, -10, 0.5f, 0}, {3, 0, -10, 1, 0},
        {3, 2, -10, 1, 0.5f}, {3, 4, -10, 1, 1}, {1, 4, -10, 0.5f, 1}, {-1, 4, -10, 0, 1}, {-1, 2, -10, 0, 0.5f}};
    for (int i = 0; i < kHaloVertexCount; ++i)
    {
        SCOPED_TRACE(i);
        const HaloVertex& v = vertices[i];
        // Ring points sit at the even indices 2 to 18, and everything else is the centre. For the
        // two even centres, 0 and 20, `point` is -1 and 9, outside the table, so the choices below
        // must test `centre` before they index it.
        const bool centre = i == 0 || i % 2 == 1 || i == kHaloVertexCount - 1;
        const int point = (i - 2) / 2;
        const float expected[5] = {centre ? c[0] : ring[point][0], centre ? c[1] : ring[point][1],
            centre ? c[2] : ring[point][2], centre ? 0.5f : ring[point][3], centre ? 0.5f : ring[point][4]};
        EXPECT_FLOAT_EQ(v.position[0], expected[0]);
        EXPECT_FLOAT_EQ(v.position[1], expected[1]);
        EXPECT_FLOAT_EQ(v.position[2], expected[2]);
        EXPECT_EQ(v.uv[0], expected[3]);
        EXPECT_EQ(v.uv[1], expected[4]);
        EXPECT_EQ(v.color[0], 10);
        EXPECT_EQ(v.color[3], 40);
    }
}

// In world space the test checks geometry rather than exact corners, since the rotation about the
// view direction depends on the up vector that was used.
TEST(HaloVertices, InStereoTheRingFacesTheCameraPositionInWorldSpace)
{
    HaloBatchEntry halo;
    halo.worldPosition = Vector3f(5.0f, 1.0f, 3.0f);
    // Only the fade reads the view position in stereo; at depth -50 it has no effect.
    halo.viewPosition = Vector3f(0.0f, 0.0f, -50.0f);
    halo.color = ColorRGBA32(255, 255, 255, 255);
    halo.size = 1.5f;
    struct Row
    {
        const char* what;
        Vector3f camera;
    };
    // From straight above, the direction to the camera is (0, 19, 0), parallel to the first up
    // vector (0, 1, 0). No rotation can be built from that pair, so the second up vector (1, 0, 0)
    // has to serve.
    const Row rows[] = {
        {"beside", Vector3f(-5.0f, 2.0f, -7.0f)},
        {"straight above: the up vector falls back", Vector3f(5.0f, 20.0f, 3.0f)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        HaloVertex vertices[kHaloVertexCount];
        BuildHaloVertices(halo, row.camera, true, false, false, vertices);
        const Vector3f toCamera = Normalize(row.camera - halo.worldPosition);
        const auto position = [&](int i) { return Vector3f(vertices[i].position[0], vertices[i].position[1], vertices[i].position[2]); };
        EXPECT_NEAR(Magnitude(position(0) - (halo.worldPosition - toCamera * (0.333f * 1.5f))), 0.0f, 1e-4f);
        // Indices 2 to 16 are the eight different ring points; 18 only repeats the left one. Each
        // must lie in the plane across the view, the four side points at a distance of 1.5 and the
        // four corners at 1.5 * sqrt(2), about 2.12.
        for (int i = 2; i < 18; i += 2)
        {
            const Vector3f offset = position(i) - halo.worldPosition;
            EXPECT_NEAR(Dot(offset, toCamera), 0.0f, 1e-4f) << "ring point " << i << " lies across the view";
            const float length = Magnitude(offset);
            EXPECT_TRUE(std::abs(length - 1.5f) < 1e-4f || std::abs(length - 1.5f * std::sqrt(2.0f)) < 1e-4f) << length;
        }
    }
}

namespace
{
/// The recording device that keeps the job records it is handed and the draws.
class HaloRecordingDevice final : public TracingGfxDevice
{
public:
    HaloRecordingDevice() : TracingGfxDevice(kGfxRendererOpenGLCore) {}
    // The buffer is built on this device, and the tests rely on its chunk draws arriving at
    // DrawBuffers below, where they are recorded.
    TransientGeometryBuffer* CreateDynamicVBO() override
    {
        TracingGfxDevice::CreateDynamicVBO();
        return new SystemMemoryTransientGeometryBuffer(*this);
    }
    void ScheduleDynamicVBOGeometryJobs(TransientGeometryJobFunction* function, GeometryJobCombineFunction* combine,
        GeometryJobFenceCallback* fence, TransientGeometryJobData* jobs, uint32_t count, int32_t topology,
        TransientGeometryChunk* chunk) override
    {
        // The counts are copied before the base call because the records live in the renderer's
        // temporary block, which the combine function frees once the jobs are done. Each schedule
        // replaces the counts of the one before.
        jobVertexCounts.clear();
        for (uint32_t i = 0; i < count; ++i)
            jobVertexCounts.push_back(jobs[i].m_VertexCount);
        // The parameter hides the member of the same name, hence `this->`.
        this->topology = topology;
        TracingGfxDevice::ScheduleDynamicVBOGeometryJobs(function, combine, fence, jobs, count, topology, chunk);
    }
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
        const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration, uint32_t channels) override
    {
        // One record is kept per range, so a draw count of 1 in a test means one range in one
        // call. The view matrix is taken here, at draw time, because RenderHalos puts the old one
        // back before it returns.
        TracingGfxDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, channels);
        for (int32_t i = 0; i < rangeCount; ++i)
            draws.push_back({ranges[i].m_VertexCount, ranges[i].m_Topology, GetViewMatrix()});
    }

    struct Draw
    {
        int32_t vertexCount;
        int32_t topology;
        Matrix4x4f view;
    };
    std::vector<uint32_t> jobVertexCounts;
    // -1 until jobs are first scheduled. Render does not reset it, so it tells of the last
    // schedule, not necessarily of the last render.
    int32_t topology = -1;
    std::vector<Draw> draws;
};

// Sets up a current camera, the halo shader in the graphics settings and the recording device, so
// that a test only adds halos and renders.
class HaloRendererTest : public CurrentCameraDrawTest
{
protected:
    void SetUp() override
    {
        CurrentCameraDrawTest::SetUp();
        SetBuiltinShader(kBuiltinShaderLightHalo, &LoadShader(kShaderFixtureHalo));
        ASSERT_NE(GetHaloList(), nullptr);
    }
    void TearDown() override
    {
        // The renderer keeps its material's ID in a static that outlives the test. Releasing it
        // destroys the material and clears the ID, so the next test starts without one; it is done
        // before the base fixture is torn down.
        ReleaseHaloMaterial();
        CurrentCameraDrawTest::TearDown();
    }
    std::unique_ptr<TracingGfxDevice> MakeDevice() override { return std::make_unique<HaloRecordingDevice>(); }
    HaloRecordingDevice& Device() { return static_cast<HaloRecordingDevice&>(*m_Device); }

    /// A halo entry at `position` of size `size` in layer mask `mask`.
    void AddHalo(const Vector3f& position, float size = 1.0f, uint32_t mask = 1)
    {
        // A Transform is all the renderer needs from an entry's owner: it resolves the ID and
        // reads the world position.
        Transform* transform = static_cast<Transform*>(CreateObjectOfType(Transform::GetClassTypeRecord()));
        m_Made.push_back(transform);
        transform->Reset();
        transform->SetPosition(position);
        HaloEntry entry;
        entry.transformID = transform->GetInstanceID();
        entry.color = ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f);
        entry.size = size;
        entry.layerMask = mask;
        GetHaloList()->Add(entry);
    }
    void Render(const CullResults* results = nullptr)
    {
        // RenderHalos can return before it schedules or draws anything. With both lists emptied
        // first, an early return shows as empty lists and not as the results of the previous
        // render.
        Device().draws.clear();
        Device().jobVertexCounts.clear();
        RenderHalos(results, GetGlobalShaderState(), m_Camera->GetWorldToCameraMatrix());
    }

};
} // namespace

// Each row adds to the halos of the row before it, so the rows must stay in rising order.
TEST_F(HaloRendererTest, SixtyFourHalosAreOneJobAndSixtyFiveTwoJobsAndEveryHaloIsOneDraw)
{
    struct Row
    {
        int halos;
        std::vector<uint32_t> jobs;
    };
    // A full batch is 64 * 21 = 1344 vertices. 130 halos fill two batches and leave 2 for a third,
    // 42 vertices.
    const Row rows[] = {
        {1, {21}},
        {64, {1344}},
        {65, {1344, 21}},
        {130, {1344, 1344, 42}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.halos);
        // Taken before the render, so the comparison at the end of the row shows that the block of
        // header, records and batches was freed by the time RenderHalos returned.
        const int64_t jobBytesBefore = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
        // Each halo of size 1 stands one unit behind the last, starting at 10, so none is culled
        // and the vertex count follows from the list's length.
        while (int(GetHaloList()->GetEntries().size()) < row.halos)
            AddHalo(Vector3f(0.0f, 0.0f, 10.0f + float(GetHaloList()->GetEntries().size())));
        Render();
        EXPECT_EQ(Device().jobVertexCounts, row.jobs);
        EXPECT_EQ(Device().topology, 1) << "a triangle strip";
        ASSERT_EQ(Device().draws.size(), 1u);
        EXPECT_EQ(Device().draws[0].vertexCount, row.halos * 21);
        EXPECT_TRUE(CompareApproximately(Device().draws[0].view, Matrix4x4f::identity, 0.0f)) << "view-space vertices";
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), jobBytesBefore) << "the job block was given back";
    }
}

// Each entry that is left out fails one condition while the others hold, except where its note
// says otherwise; two of the eight remain.
TEST_F(HaloRendererTest, HalosNearerThanOneSizeWithoutAPositiveSizeOrInALayerTheCameraDoesNotSeeAreLeftOut)
{
    m_Camera->SetCullingMask(~(1u << 4));
    AddHalo(Vector3f(0.0f, 0.0f, 2.0f), 2.0f);           // exactly one size away: drawn
    AddHalo(Vector3f(0.0f, 0.0f, 1.999f), 2.0f);         // nearer: not
    AddHalo(Vector3f(0.0f, 0.0f, -10.0f), 1.0f);         // behind: not
    // View depth is the negated z here, so this halo is at +1, and 1 <= 2 would pass the depth
    // test. Only the check for a positive size rejects it, as it does the next two.
    AddHalo(Vector3f(0.0f, 0.0f, -1.0f), -2.0f);         // behind with a negative size: not
    AddHalo(Vector3f(0.0f, 0.0f, 10.0f), -2.0f);         // a negative size in front: not
    AddHalo(Vector3f(0.0f, 0.0f, 10.0f), 0.0f);          // no size: not
    AddHalo(Vector3f(0.0f, 0.0f, 10.0f), 1.0f, 1u << 4); // a culled layer: not
    AddHalo(Vector3f(0.0f, 0.0f, 10.0f), 1.0f, 1u << 5); // drawn
    Render();
    // Both survivors share one job: entries that are skipped take no place in a batch, so 2 * 21 =
    // 42.
    EXPECT_EQ(Device().jobVertexCounts, (std::vector<uint32_t>{42}));
    ASSERT_EQ(Device().draws.size(), 1u);
    EXPECT_EQ(Device().draws[0].vertexCount, 42);
}

// Walks through the early returns in turn: empty list, no shader, replacement shader, and a list
// in which nothing is visible.
TEST_F(HaloRendererTest, NothingIsDrawnWithoutVisibleHalosAMaterialOrWithAReplacementShader)
{
    EXPECT_FALSE(ShouldRenderHalos(nullptr)) << "an empty list";
    const int32_t haloShader = m_Settings->GetBuiltinShaderSettings(kBuiltinShaderLightHalo).shader.m_InstanceID;
    // With no shader to make a material from, RenderHalos returns before it allocates its block.
    // The ID is put back afterwards because the later steps need the material.
    m_Settings->GetBuiltinShaderSettings(kBuiltinShaderLightHalo).shader.m_InstanceID = 0;
    AddHalo(Vector3f(0.0f, 0.0f, 10.0f));
    Render();
    EXPECT_TRUE(Device().draws.empty()) << "no halo shader";
    EXPECT_EQ(GetHaloMaterial(), nullptr);
    m_Settings->GetBuiltinShaderSettings(kBuiltinShaderLightHalo).shader.m_InstanceID = haloShader;

    CullResults results;
    EXPECT_TRUE(ShouldRenderHalos(&results));
    // Which shader it is does not matter; any that is not null turns the halos off.
    results.m_ReplacementShader = &LoadShader(kShaderFixtureSkybox);
    EXPECT_FALSE(ShouldRenderHalos(&results));
    Render(&results);
    EXPECT_TRUE(Device().draws.empty()) << "a replacement render";
    results.m_ReplacementShader = nullptr;

    GetHaloList()->Remove(GetHaloList()->GetEntries()[0].handle);
    // The list is not empty, so this render gets as far as allocating the block. No batch is
    // opened, and the renderer must free the block itself, as no job is scheduled to do it.
    AddHalo(Vector3f(0.0f, 0.0f, -10.0f));
    const int64_t jobBytesBefore = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
    Render();
    EXPECT_TRUE(Device().draws.empty()) << "no visible halo";
    EXPECT_TRUE(Device().jobVertexCounts.empty());
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), jobBytesBefore) << "the block was freed";
    // The material is made before the entries are looked at, so it exists although nothing was
    // drawn.
    EXPECT_NE(GetHaloMaterial(), nullptr) << "made from the settings' shader";

    // Only the halo behind the camera is listed at this point. The next Render clears the records,
    // so the one draw counted comes from the halo added in between.
    Render(&results);
    AddHalo(Vector3f(0.0f, 0.0f, 10.0f));
    Render(&results);
    EXPECT_EQ(Device().draws.size(), 1u) << "null replacement: drawn";
}

// Without stereo the renderer sets an identity view for its draw; with stereo it must leave the
// device's view alone and replace only the world matrix.
TEST_F(HaloRendererTest, AStereoCameraDrawsWorldSpaceHalosUnderItsOwnViewAndGetsItsMatricesBack)
{
    FakeVRDevice xr;
    xr.Install();
    ASSERT_TRUE(m_Camera->GetStereoEnabled());
    // Both matrices differ from the identity, and from each other, in one element, so a matrix
    // left at the identity or mixed up with the other would be noticed. Culling does not use them:
    // Render passes the camera's own matrix for that.
    Matrix4x4f view = Matrix4x4f::identity;
    view.Get(0, 3) = 3.0f;
    Matrix4x4f world = Matrix4x4f::identity;
    world.Get(1, 3) = 5.0f;
    m_Device->SetViewMatrix(view);
    m_Device->SetWorldMatrix(world);
    AddHalo(Vector3f(0.0f, 0.0f, 10.0f));
    Render();
    ASSERT_EQ(Device().draws.size(), 1u);
    EXPECT_TRUE(CompareApproximately(Device().draws[0].view, view, 0.0f)) << "the eyes' own view, not the identity";
    EXPECT_TRUE(CompareApproximately(m_Device->GetViewMatrix(), view, 0.0f));
    EXPECT_TRUE(CompareApproximately(m_Device->GetWorldMatrix(), world, 0.0f)) << "the world matrix is given back";
    xr.Uninstall();
}
