// The shadow map record and the caster job record: what a new one holds, the light reference it
// keeps, and that the last release frees everything it owns under "TempJobAlloc" exactly once.
#include "Runtime/Rendering/Shadows/Tests/ShadowTestFixture.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Shadows/ShadowCasterRenderJob.h"
#include "Runtime/Rendering/Shadows/ShadowMapData.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
// A plain global, because the cleanup callback is a bare function pointer and can carry no state
// of its own. It keeps its value between tests, so a test sets it to 0 before counting.
int g_ShadowCasterNodeCleanups = 0;

void CountShadowCasterNodeCleanup(RenderNodeQueue&, uint32_t)
{
    ++g_ShadowCasterNodeCleanups;
}

// Compares by value, element by element: a negative zero passes as zero, while a NaN compares
// unequal to 0 and makes the result false.
bool IsZeroMatrix(const Matrix4x4f& matrix)
{
    for (float element : matrix.m_Data)
        if (element != 0.0f)
            return false;
    return true;
}

// Takes the live byte counts of two memory labels before each test, so that leaks show as a
// difference from that start and not as a difference from zero.
class ShadowMapDataTest : public ShadowTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first, so whatever it allocates under these labels is already
        // part of the starting counts.
        ShadowTest::SetUp();
        m_TempJobBytes = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
        m_LightBytes = GetMemoryLabelLiveBytes(kMemTest);
    }
    void TearDown() override
    {
        // Measured before the base fixture is taken down, the mirror image of SetUp; after that,
        // the fixture's own frees could shift the count. It runs for every test here, so a test
        // need not check this label itself.
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), m_TempJobBytes) << "a record was not freed";
        ShadowTest::TearDown();
    }

    int64_t m_TempJobBytes = 0;
    int64_t m_LightBytes = 0;
};
} // namespace

TEST_F(ShadowMapDataTest, ANewRecordHoldsTheLightTheCameraCopyAndTheSettingsOfTheFrameItWasMadeIn)
{
    m_Quality->SetShadows(2);
    m_Quality->SetShadowDistance(55.0f);
    m_Quality->SetShadowProjection(0);
    m_Quality->SetShadowNearPlaneOffset(1.5f);
    GpuCapabilities caps;
    MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kLlvmpipeLike, caps);
    // The capabilities must be on the device before Create, since the record takes its depth
    // direction at that moment and keeps it in m_ReversedZ.
    caps.usesReversedZBuffer = true;
    m_Device->SetCaps(caps);

    SharedLightData* light = SharedLightData::Create(kMemTest);
    ASSERT_NE(light, nullptr);
    ShadowCullingContext camera;
    camera.m_ShadowDistance = 55.0f;
    camera.m_FieldOfView = 70.0f;
    camera.m_Position = Vector3f(1.0f, 2.0f, 3.0f);
    // The record stores the address of this box, as the check on m_CasterBounds shows, so the box
    // has to outlive the record.
    const MinMaxAABB bounds(Vector3f(-1.0f, -1.0f, -1.0f), Vector3f(1.0f, 1.0f, 1.0f));

    ShadowMapData* data = ShadowMapData::Create(camera, *light, &bounds);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 16, 0u);
    EXPECT_EQ(data->m_MemoryLabel, kMemTempJobAlloc);
    EXPECT_EQ(data->GetReferenceCount(), 1);
    EXPECT_EQ(data->m_Light, light);
    // One reference belongs to this test and one to the record.
    EXPECT_EQ(light->GetReferenceCount(), 2);
    EXPECT_EQ(data->m_CasterBounds, &bounds);
    EXPECT_EQ(data->m_CameraParameters.m_FieldOfView, 70.0f);
    EXPECT_EQ(data->m_CameraParameters.m_Position.z, 3.0f);
    // An inside-out box, minimum at plus infinity and maximum at minus infinity: growing it by a
    // first point with min and max yields exactly that point.
    EXPECT_EQ(data->m_CasterWorldBounds.m_Min.x, std::numeric_limits<float>::infinity());
    EXPECT_EQ(data->m_CasterWorldBounds.m_Max.y, -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(data->m_Parts.empty());
    EXPECT_TRUE(data->m_Entries.empty());
    EXPECT_EQ(data->m_CasterQueue.GetNodeCount(), 0u);
    EXPECT_EQ(data->m_ResolutionShift, 3);
    EXPECT_EQ(data->m_CascadeCount, 1);
    EXPECT_EQ(data->m_ColorFormat, kRTFormatShadowMap);
    EXPECT_EQ(data->m_DepthFormat, 1);
    // On a reversed depth buffer the missing cascades' matrices compare against the far plane.
    EXPECT_TRUE(IsZeroMatrix(data->m_WorldToShadow[0]));
    // The record starts with one cascade, so index 0 is left zero and the indices from 1 up get
    // the filler matrix. memcmp compares bits, so even a negative zero would fail here.
    for (int32_t cascade = 1; cascade < kShadowMapMaxCascades; ++cascade)
    {
        Matrix4x4f expected;
        expected.SetZero();
        expected.Get(2, 3) = 1.0f;
        EXPECT_EQ(std::memcmp(data->m_WorldToShadow[cascade].m_Data, expected.m_Data, sizeof(expected)), 0) << cascade;
    }
    for (const Matrix4x4f& matrix : data->m_FaceView)
        EXPECT_TRUE(IsZeroMatrix(matrix));
    EXPECT_TRUE(IsZeroMatrix(data->m_SpotProjection));
    EXPECT_TRUE(IsZeroMatrix(data->m_Cascades[3].m_ViewProjection));
    // No number is below minus infinity, so a "distance below w" comparison cannot succeed for a
    // sphere that was not filled in.
    for (const Vector4f& sphere : data->m_SplitSpheres)
    {
        EXPECT_EQ(sphere.x, 0.0f);
        EXPECT_EQ(sphere.w, -std::numeric_limits<float>::infinity());
    }
    // The settings snapshot.
    EXPECT_TRUE(data->m_ReversedZ);
    EXPECT_EQ(data->m_QualityShadows, 2);
    EXPECT_EQ(data->m_ShadowDistance, 55.0f);
    EXPECT_EQ(data->m_ShadowProjection, 0);
    EXPECT_EQ(data->m_NearPlaneOffset, 1.5f);
    data->Release();
    EXPECT_EQ(light->GetReferenceCount(), 1);

    // A conventional depth buffer leaves them all zero, and clearing from a cascade count clears
    // only the cascades past it.
    caps.usesReversedZBuffer = false;
    m_Device->SetCaps(caps);
    // A second record is needed to see the changed capability, because the first one took its
    // snapshot when it was made.
    data = ShadowMapData::Create(camera, *light, &bounds);
    ASSERT_NE(data, nullptr);
    EXPECT_FALSE(data->m_ReversedZ);
    for (const Matrix4x4f& matrix : data->m_WorldToShadow)
        EXPECT_TRUE(IsZeroMatrix(matrix));
    // Identity tells kept matrices from cleared ones: it has 1 at (0, 0) and 0 at (2, 3), while a
    // cleared matrix on reversed depth has 0 and 1 there.
    for (Matrix4x4f& matrix : data->m_WorldToShadow)
        matrix.SetIdentity();
    // Only the record's flag is switched; the device still reports conventional depth. The 1 found
    // at (2, 3) below therefore proves that the clearing goes by the record.
    data->m_ReversedZ = true;
    data->ClearWorldToShadowFrom(2);
    EXPECT_EQ(data->m_WorldToShadow[1].Get(0, 0), 1.0f);
    EXPECT_EQ(data->m_WorldToShadow[2].Get(0, 0), 0.0f);
    EXPECT_EQ(data->m_WorldToShadow[3].Get(2, 3), 1.0f);
    data->Release();
    light->Release();
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTest), m_LightBytes);
}

TEST_F(ShadowMapDataTest, TheLastReleaseCleansTheCasterQueueUpOnceAndFreesTheLightWhenItHeldItsLastReference)
{
    SharedLightData* light = SharedLightData::Create(kMemTest);
    ASSERT_NE(light, nullptr);
    ShadowMapData* data = ShadowMapData::Create(ShadowCullingContext(), *light, nullptr);
    ASSERT_NE(data, nullptr);
    // The light goes away while its shadow map is still held: the record keeps it alive.
    light->Release();
    // Reading through the pointer is still valid only because the record's reference remains.
    EXPECT_EQ(light->GetReferenceCount(), 1);

    g_ShadowCasterNodeCleanups = 0;
    // Returns the index of the first added node; the three nodes are addressed by counting up from
    // it. A negative result would wrap in the cast below, hence the assertion.
    const int32_t first = data->m_CasterQueue.AddNodes(3);
    ASSERT_GE(first, 0);
    for (uint32_t i = 0; i < 3; ++i)
        data->m_CasterQueue.GetNode(static_cast<uint32_t>(first) + i).m_CleanupCallback = &CountShadowCasterNodeCleanup;
    // Puts an element in both lists, so the last release has more to free than the bare record.
    // TearDown's byte count notices anything left behind.
    ShadowCasterPart part;
    part.m_NodeIndex = 2;
    data->m_Parts.push_back(part);
    data->m_Entries.push_back(ShadowCasterEntry());

    // The count goes from 1 to 2 and back to 1, which must not trigger the cleanup.
    data->AddReference();
    data->Release();
    EXPECT_EQ(g_ShadowCasterNodeCleanups, 0) << "a reference was still held";
    EXPECT_EQ(data->GetReferenceCount(), 1);
    data->Release();
    EXPECT_EQ(g_ShadowCasterNodeCleanups, 3);
    // The light's record went with the shadow map's last reference.
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTest), m_LightBytes);
}

TEST_F(ShadowMapDataTest, ACasterJobCopiesItsPassContextAndARunOfPartsAndFreesThemWithItsLastReference)
{
    GlobalShaderState context{GlobalShaderState::WorkingCopy()};
    context.GetKeywords().Enable(5);
    context.GetKeywords().Enable(77);
    ShadowCasterRenderJob* job = ShadowCasterRenderJob::Create(context, 2, true);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->m_MemoryLabel, kMemTempJobAlloc);
    EXPECT_EQ(job->GetReferenceCount(), 1);
    EXPECT_EQ(job->m_GroupIndex, 2);
    EXPECT_TRUE(job->m_AllowDynamicBatching);
    EXPECT_EQ(job->m_Device, nullptr);
    EXPECT_TRUE(job->m_PassContext.GetKeywords() == context.GetKeywords());
    // The job draws under its own copy: later changes of the caller's context do not reach it.
    context.GetKeywords().Disable(5);
    EXPECT_TRUE(job->m_PassContext.GetKeywords().IsEnabled(5));

    // Every part gets its own values, nodes 10 to 13 and masks 1, 2, 4 and 8, so a wrong start or
    // length of the copied run shows up.
    ShadowCasterPart parts[4];
    for (uint32_t i = 0; i < 4; ++i)
    {
        parts[i].m_NodeIndex = 10 + i;
        parts[i].m_CascadeMask = 1u << i;
    }
    // The range is half open: parts + 1 up to but not including parts + 3 copies nodes 11 and 12,
    // with masks 2 and 4.
    job->AssignParts(parts + 1, parts + 3);
    ASSERT_EQ(job->m_Parts.size(), 2u);
    EXPECT_EQ(job->m_Parts[0].m_NodeIndex, 11u);
    EXPECT_EQ(job->m_Parts[1].m_CascadeMask, 4u);
    // Assigning again replaces the run; an empty run empties the list.
    job->AssignParts(parts, parts + 1);
    ASSERT_EQ(job->m_Parts.size(), 1u);
    EXPECT_EQ(job->m_Parts[0].m_NodeIndex, 10u);
    job->AssignParts(parts, parts);
    EXPECT_TRUE(job->m_Parts.empty());
    // Fills the list again, so that the job is released while it holds parts.
    job->AssignParts(parts, parts + 4);

    job->AddReference();
    job->Release();
    EXPECT_EQ(job->GetReferenceCount(), 1);
    job->OnJobCompleted();
    job->Release();
}

TEST_F(ShadowMapDataTest, ACasterJobsCopyOfThePassContextLivesUnderTheJobLabelAndGoesWithTheJob)
{
    // A job per cascade or face is made every frame: its copy of the sheet must not take the heap.
    GlobalShaderState context{GlobalShaderState::WorkingCopy()};
    // Twenty values, 0 to 19 under the ids 1000 to 1019, make the sheet large enough for its copy
    // to show in the byte counts.
    for (int32_t i = 0; i < 20; ++i)
        context.GetGlobalSheet().SetFloat(1000 + i, float(i));
    // Both counts are taken after the caller's context was filled, so its own storage is not
    // mistaken for the job's.
    const int64_t shaderBytes = GetMemoryLabelLiveBytes(kMemShader);
    const int64_t jobBytes = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
    ShadowCasterRenderJob* job = ShadowCasterRenderJob::Create(context, 0, false);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemShader), shaderBytes);
    // Strictly more than the size of the job itself: the surplus is the storage of the copied
    // context.
    EXPECT_GT(GetMemoryLabelLiveBytes(kMemTempJobAlloc), jobBytes + int64_t(sizeof(ShadowCasterRenderJob)));
    const ShaderParameterSheet& copy = job->m_PassContext.GetGlobalSheet();
    // Find gives an index, negative when the id is absent. The id 1019 was set last, to 19, so
    // finding it shows that the copy reaches to the end.
    const int32_t last = copy.Find(kShaderParamFloat, 1019);
    ASSERT_GE(last, 0);
    EXPECT_EQ(copy.GetFloatAt(last), 19.0f);
    job->Release();
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), jobBytes);
}
