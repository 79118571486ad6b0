// The lights placed on particles: how they follow the particles' place, motion, size, colour and
// age, how many a view takes, and how the instances are reused and let go.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Particles/Lights/ParticleLightInstances.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/Lights/LightCulling.h"
#include "Runtime/Rendering/Culling/Lights/Tests/LightCullingTestCamera.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"

namespace
{
// Global because the allocation hook is a plain function with no place for test state.
uint64_t g_ParticleLightAllocations = 0;
void CountParticleLightAllocation(size_t, MemLabelIdentifier label)
{
    // The view's list is the camera's (temporary, growing by doubling): only the particles' own count.
    g_ParticleLightAllocations += label == kMemParticles ? 1 : 0;
}

// Provides a point light of range 3 and intensity 2, with the module's colour, alpha and size
// options off so that a test switches on only what it checks. On the way out it demands that
// particle memory is back to where it started, so every test also checks for leaked instances.
class ParticleLightsTest : public ::testing::Test
{
protected:
    ParticleLightsTest()
    {
        // Allocated outside kMemParticles, which keeps the template out of the byte comparison at
        // the end.
        m_Template = SharedLightData::Create(kMemDefault);
        m_Template->m_Type = kLightPoint;
        m_Template->m_Range = 3.0f;
        m_Template->m_Intensity = 2.0f;
        m_Template->m_Color = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
        m_Particles = ParticleSystemParticles::Create(kMemParticles);
        // Without light flags Place returns before it places anything.
        m_Particles->EnableLightFlags();
        LightsModule& lights = m_Modules->lights;
        lights.SetEnabled(true);
        lights.useParticleColor = false;
        lights.alphaAffectsIntensity = false;
        lights.sizeAffectsRange = false;

        SetForwardLightCullingCamera(4.0f / 3.0f, m_Camera, m_Parameters);
    }
    ~ParticleLightsTest() override
    {
        // The view's references go first, then the system's, as an instance is freed only when
        // both are gone. Particles and modules must go too before the bytes are compared.
        SharedLightDataArray::Release(m_Results.m_VisibleLights.m_Lights);
        m_InstancesOwner.reset();
        m_Template->Release();
        m_Particles->Release();
        m_Modules.reset();
        EXPECT_EQ(GetMemoryManager().GetLiveBytes(kMemParticles), m_ParticleBytes) << "every instance let go";
    }

    /// `count` particles in a row in front of the camera, each at rest with size 1, white, a light
    /// on every one.
    void AddParticles(size_t count)
    {
        ParticleSystemParticles& p = *m_Particles;
        p.ReserveForCount(count);
        p.Resize(count);
        for (size_t i = 0; i < count; ++i)
        {
            // Runs from -5 in steps of 10 / count: four particles stand at -5, -2.5, 0 and 2.5.
            // The last one stays short of 5.
            p.position.x[i] = -5.0f + 10.0f * float(i) / float(count);
            p.position.y[i] = 0.0f;
            p.position.z[i] = -20.0f;
            p.velocity.x[i] = p.velocity.y[i] = p.velocity.z[i] = 0.0f;
            p.moduleVelocity.x[i] = p.moduleVelocity.y[i] = p.moduleVelocity.z[i] = 0.0f;
            p.size.x[i] = 1.0f;
            p.color[i] = ColorRGBA32(255, 255, 255, 255);
            p.randomSeed[i] = uint32_t(i * 7919u);
            // Newly born with a start lifetime of 1, so curves are read at age 0 unless a test
            // changes this.
            p.agePercent[i] = 0.0f;
            p.inverseStartLifetime[i] = 1.0f;
            p.lightFlags.Assign(i, true);
        }
    }
    // The default ID differs from the initial 0, so a test's first call takes the branch for a new
    // light, with empty lists.
    void Refresh(int32_t id = 1, bool cubeRoot = false) { m_Instances.RefreshTemplate(m_Template, id, cubeRoot); }
    void Place() { m_Instances.Place(m_Modules->lights, *m_Modules, m_ReadOnly, m_State, *m_Particles); }
    int32_t Cull(int32_t maxLights, int32_t type = kLightPoint)
    {
        return m_Instances.Cull(maxLights, type, m_Camera, m_Parameters, m_Results);
    }
    // Also empties the list, so the next Cull fills it from index 0.
    void ReleaseView() { SharedLightDataArray::Release(m_Results.m_VisibleLights.m_Lights); }

    // Taken before any other member exists.
    int64_t m_ParticleBytes = GetMemoryManager().GetLiveBytes(kMemParticles);
    SharedLightData* m_Template = nullptr;
    ParticleSystemParticles* m_Particles = nullptr;
    std::unique_ptr<ParticleSystemModules> m_Modules = std::make_unique<ParticleSystemModules>();
    ParticleSystemReadOnlyState m_ReadOnly;
    ParticleSystemState m_State;
    // Held by pointer so that the destructor can free the instances before it compares the bytes.
    // A plain member would live until after that check.
    std::unique_ptr<ParticleLightInstances> m_InstancesOwner = std::make_unique<ParticleLightInstances>();
    // Must be declared after the owner it is bound to, since members are initialized in order of
    // declaration.
    ParticleLightInstances& m_Instances = *m_InstancesOwner;
    LightCullingCamera m_Camera;
    CullingParameters m_Parameters;
    CullResults m_Results;
};

// All 30 lights are in view, so the limit alone decides the count: 20 cuts the list short, 0 takes
// all and 45 asks for more than there are.
TEST_F(ParticleLightsTest, AViewTakesAtMostMaxLightsInPlacementOrderAndZeroSetsNoLimit)
{
    AddParticles(30);
    Refresh();
    Place();
    ASSERT_EQ(m_Instances.GetPlacedCount(), 30u);
    const struct
    {
        int32_t maxLights;
        int32_t expected;
    } rows[] = {{20, 20}, {0, 30}, {1, 1}, {45, 30}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.maxLights);
        EXPECT_EQ(Cull(row.maxLights), row.expected);
        const dynamic_array<VisibleLight>& visible = m_Results.m_VisibleLights.m_Lights;
        ASSERT_EQ(visible.size(), size_t(row.expected));
        // Comparing addresses shows that the view got the first instances in placement order, not
        // just the right number.
        for (int32_t i = 0; i < row.expected; ++i)
            EXPECT_EQ(visible[size_t(i)].m_LightData, &m_Instances.GetPlaced(size_t(i)));
        ReleaseView();
    }
    // Another light type, or a template the view may not use, hands nothing on.
    EXPECT_EQ(Cull(0, kLightSpot), 0);
    // Changed without a new Place, so the instances still carry the old mask. The result of 0
    // shows that Cull asks the template.
    m_Template->m_CullingMask = 0;
    EXPECT_EQ(Cull(0), 0);
    // The mask is restored first so that only the baked settings can explain the next 0.
    m_Template->m_CullingMask = ~0u;
    m_Template->m_Lightmapping = kLightmappingBaked;
    m_Template->m_BakingOutput.lightmappingMask = 2;
    EXPECT_EQ(Cull(0), 0);
}

// Follows the instances through the three lists: eight are placed, three of them get held, and
// later steps run on what already exists.
TEST_F(ParticleLightsTest, InstancesAViewHoldsAreSetAsideAndTheOthersAreReusedWithoutAllocating)
{
    AddParticles(8);
    Refresh();
    Place();
    EXPECT_EQ(Cull(3), 3);
    const SharedLightData* held = &m_Instances.GetPlaced(0);
    // One reference is the system's and one the view's.
    EXPECT_EQ(held->GetReferenceCount(), 2);
    // The view still holds three: they wait aside, and eight fresh ones are placed.
    Place();
    ASSERT_EQ(m_Instances.GetPlacedCount(), 8u);
    // Recycling freed five instances and set three aside, so three more had to be created: eleven
    // in all.
    EXPECT_EQ(m_Instances.GetHeldCount(), 3u);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_NE(&m_Instances.GetPlaced(i), held) << i;
    ReleaseView();
    // Steady state: everything comes back through the free list.
    Place();
    EXPECT_EQ(m_Instances.GetPlacedCount(), 8u);
    // With the view gone, all eleven came back to the free list and eight were taken again.
    EXPECT_EQ(m_Instances.GetFreeCount(), 3u);
    // Counting starts only now, when the eleven instances exist and the lists have reached their
    // size.
    g_ParticleLightAllocations = 0;
    SetAllocationCountHook(&CountParticleLightAllocation);
    for (int step = 0; step < 5; ++step)
    {
        Place();
        Cull(0);
        ReleaseView();
    }
    Place();
    SetAllocationCountHook(nullptr);
    // The view's list is the camera's own (temporary, doubling); the instances allocate nothing.
    const int64_t bytes = GetMemoryManager().GetLiveBytes(kMemParticles);
    // Live bytes are compared across one more step, which would show memory that is taken and
    // kept.
    Place();
    EXPECT_EQ(GetMemoryManager().GetLiveBytes(kMemParticles), bytes);
    EXPECT_LE(g_ParticleLightAllocations, 5u * 1u) << "at most the view list's growth per step";
}

// A view's list may outlive the step (a frame still in flight): the next view must get the lights
// where the particles are now, not the held ones at their old places ahead of them.
TEST_F(ParticleLightsTest, AViewAfterAStepGetsOnlyThatStepsPlacesWhileAnEarlierViewHoldsItsOwn)
{
    AddParticles(30);
    Refresh();
    Place();
    // A second result list lets both views hold their lights at the same time.
    CullResults first;
    ASSERT_EQ(m_Instances.Cull(0, kLightPoint, m_Camera, m_Parameters, first), 30);
    // Moved after the first view's culling, so a height of 1.5 marks a light as placed in the
    // second step.
    for (size_t i = 0; i < 30; ++i)
        m_Particles->position.y[i] = 1.5f;
    // Every earlier instance is held by the first view, so this step has to create 30 new ones.
    Place();
    ASSERT_EQ(Cull(20), 20);
    const dynamic_array<VisibleLight>& second = m_Results.m_VisibleLights.m_Lights;
    for (size_t i = 0; i < second.size(); ++i)
    {
        EXPECT_EQ(second[i].m_LightData, &m_Instances.GetPlaced(i)) << i;
        EXPECT_EQ(second[i].m_LightData->localToWorld.GetPosition().y, 1.5f) << i;
        // A record in both lists would mean that the new step had moved a light the first view
        // still holds.
        for (const VisibleLight& old : first.m_VisibleLights.m_Lights)
            EXPECT_NE(second[i].m_LightData, old.m_LightData) << i;
    }
    // Both views let go: every instance is the system's alone again and all come back for reuse.
    SharedLightDataArray::Release(first.m_VisibleLights.m_Lights);
    ReleaseView();
    for (size_t i = 0; i < m_Instances.GetPlacedCount(); ++i)
        EXPECT_EQ(m_Instances.GetPlaced(i).GetReferenceCount(), 1) << i;
    Place();
    // Sixty instances exist by now, 30 from each step. All return to the free list and 30 are
    // taken, which leaves 30 free and none held.
    EXPECT_EQ(m_Instances.GetPlacedCount(), 30u);
    EXPECT_EQ(m_Instances.GetHeldCount(), 0u);
    EXPECT_EQ(m_Instances.GetFreeCount(), 30u);
    for (size_t i = 0; i < m_Instances.GetPlacedCount(); ++i)
        EXPECT_EQ(m_Instances.GetPlaced(i).GetReferenceCount(), 1) << i;
}

// The ID passed to the refresh decides here: the template record is the same one throughout.
TEST_F(ParticleLightsTest, AnotherTemplateLightDiscardsTheInstancesAndTheSameOneKeepsThem)
{
    AddParticles(4);
    Refresh(1);
    Place();
    const SharedLightData* first = &m_Instances.GetPlaced(0);
    Refresh(1);
    Place();
    EXPECT_EQ(m_Instances.GetPlacedCount(), 4u);
    // The four instances return in placement order and all four are taken again, so the first
    // particle gets the same instance and the list is empty.
    EXPECT_EQ(m_Instances.GetFreeCount(), 0u);
    EXPECT_EQ(&m_Instances.GetPlaced(0), first) << "reused from the front of the free list";
    const int64_t withInstances = GetMemoryManager().GetLiveBytes(kMemParticles);
    // No view holds these instances, so dropping the system's reference frees them at once and the
    // live bytes fall.
    Refresh(2);
    EXPECT_EQ(m_Instances.GetPlacedCount(), 0u);
    EXPECT_EQ(m_Instances.GetFreeCount(), 0u);
    EXPECT_LT(GetMemoryManager().GetLiveBytes(kMemParticles), withInstances);
    // No template this step: nothing is placed, and the template's reference is dropped.
    const int32_t templateCount = m_Template->GetReferenceCount();
    // Takes no new reference after dropping the old one, so the count falls by one. The fixture's
    // own reference keeps the record readable.
    m_Instances.RefreshTemplate(nullptr, 0, false);
    EXPECT_EQ(m_Template->GetReferenceCount(), templateCount - 1);
    Place();
    EXPECT_EQ(m_Instances.GetPlacedCount(), 0u);
}

TEST_F(ParticleLightsTest, ReleasingKeepsAnInstanceAViewHoldsUntilTheViewLetsGo)
{
    AddParticles(2);
    Refresh();
    Place();
    EXPECT_EQ(Cull(0), 2);
    const int32_t templateCount = m_Template->GetReferenceCount();
    m_Instances.Release();
    EXPECT_EQ(m_Template->GetReferenceCount(), templateCount - 1);
    const dynamic_array<VisibleLight>& visible = m_Results.m_VisibleLights.m_Lights;
    ASSERT_EQ(visible.size(), 2u);
    // The reference left is the view's, where before there was the system's as well.
    EXPECT_EQ(visible[0].m_LightData->GetReferenceCount(), 1);
    EXPECT_GT(GetMemoryManager().GetLiveBytes(kMemParticles), m_ParticleBytes);
    // The fixture's end checks that the view's release frees them.
}

TEST_F(ParticleLightsTest, PointLightsAreTranslatedAndOrientedLightsFaceTheParticlesMotion)
{
    AddParticles(2);
    ParticleSystemParticles& p = *m_Particles;
    p.velocity.z[0] = 2.0f;
    p.moduleVelocity.y[0] = 2.0f; // moving along (0, 1, 1)
    // Local simulation: the emitter's matrix places the lights.
    m_ReadOnly.moveWithTransform = kParticleSimulationLocal;
    // Particle 0 stands at (-5, 0, -20), so its light belongs at (-4, 2, -17).
    m_State.localToWorld.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    Refresh();
    Place();
    const SharedLightData& point = m_Instances.GetPlaced(0);
    EXPECT_FLOAT_EQ(point.localToWorld.Get(0, 3), p.position.x[0] + 1.0f);
    EXPECT_FLOAT_EQ(point.localToWorld.Get(2, 3), -17.0f);
    EXPECT_FLOAT_EQ(point.localToWorld.Get(0, 0), 1.0f) << "translation only";
    EXPECT_FLOAT_EQ(point.localToWorld.Get(1, 2), 0.0f);
    // The inverse of a plain translation is its negative, so z becomes 17.
    EXPECT_FLOAT_EQ(point.worldToLocal.Get(2, 3), 17.0f);

    // The record is edited in place and keeps its ID, so the instances made as point lights are
    // reused as spots.
    m_Template->m_Type = kLightSpot;
    m_Template->m_SpotAngle = 40.0f;
    Refresh();
    Place();
    const SharedLightData& moving = m_Instances.GetPlaced(0);
    const SharedLightData& resting = m_Instances.GetPlaced(1);
    EXPECT_EQ(moving.m_Type, kLightSpot) << "the type follows the template every step";
    EXPECT_EQ(moving.m_SpotAngle, 40.0f);
    // The velocities add up to (0, 2, 2), which normalizes to about (0, 0.707, 0.707). Column 2 of
    // the matrix is the axis the light faces along.
    const float h = std::sqrt(0.5f);
    EXPECT_NEAR(moving.localToWorld.Get(0, 2), 0.0f, 1e-6f);
    EXPECT_NEAR(moving.localToWorld.Get(1, 2), h, 1e-6f);
    EXPECT_NEAR(moving.localToWorld.Get(2, 2), h, 1e-6f);
    EXPECT_NEAR(resting.localToWorld.Get(0, 2), 1.0f, 1e-6f) << "at rest: along x";
    EXPECT_NEAR(resting.localToWorld.Get(1, 2), 0.0f, 1e-6f);
    // World simulation ignores the emitter's matrix.
    m_ReadOnly.moveWithTransform = kParticleSimulationWorld;
    Place();
    // The particle's own z, without the 3 that the emitter's matrix added before.
    EXPECT_FLOAT_EQ(m_Instances.GetPlaced(0).localToWorld.Get(2, 3), -20.0f);
}

TEST_F(ParticleLightsTest, RangeAndIntensityFollowTheCurvesSizesColourAndAlpha)
{
    AddParticles(1);
    ParticleSystemParticles& p = *m_Particles;
    // The shared setup fills only the x sizes, so y and z are set here once 3D sizes are on.
    p.EnableSize3D();
    p.size.x[0] = 1.0f;
    p.size.y[0] = 2.0f;
    p.size.z[0] = 4.0f;
    p.color[0] = ColorRGBA32(255, 0, 51, 102);
    LightsModule& lights = m_Modules->lights;
    // These constants give the base values for the rows: range 3 * 0.5 = 1.5 and intensity 2 * 3 =
    // 6.
    lights.rangeCurve.Reset(kMinMaxCurveScalar, 0.5f);
    lights.intensityCurve.Reset(kMinMaxCurveScalar, 3.0f);
    struct Row
    {
        const char* name;
        bool sizeAffectsRange, cubeRoot, useColor, alphaIntensity;
        Vector3f emitterScale;
        float range, intensity;
        ColorRGBAf color;
    } rows[] = {
        {"template range times the curve", false, false, false, false, Vector3f(1, 1, 1), 1.5f, 6.0f, m_Template->m_Color},
        {"emitter scale by cube root", false, false, false, false, Vector3f(1, 8, 1), 3.0f, 6.0f, m_Template->m_Color},
        {"no emitter scale: the floor", false, false, false, false, Vector3f(0, 0, 0), 3.0f * 0.5f * 0.00001f, 6.0f,
            m_Template->m_Color},
        {"3D size by square root", true, false, false, false, Vector3f(1, 1, 1), 1.5f * std::sqrt(2.0f), 6.0f, m_Template->m_Color},
        {"3D size by cube root (mesh render mode)", true, true, false, false, Vector3f(1, 1, 1), 3.0f, 6.0f, m_Template->m_Color},
        {"particle colour", false, false, true, false, Vector3f(1, 1, 1), 1.5f, 6.0f,
            ColorRGBAf(1.0f, 0.0f, 0.2f, 0.4f)},
        {"alpha scales intensity", false, false, false, true, Vector3f(1, 1, 1), 1.5f, 6.0f * 0.4f, m_Template->m_Color},
    };
    // An emitter scale of (1, 8, 1) doubles the range to 3. The sizes 1, 2 and 4 multiply it by
    // the square root of 2, or by 2 with the cube root. Colour bytes 51 and 102 become 0.2 and
    // 0.4, and that alpha brings the intensity from 6 down to 2.4.
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        lights.sizeAffectsRange = row.sizeAffectsRange;
        lights.useParticleColor = row.useColor;
        lights.alphaAffectsIntensity = row.alphaIntensity;
        m_State.emitterScale = row.emitterScale;
        // The ID stays 1, so every row reuses the same instance. The last row expects the
        // template's colour again and would show a particle colour left over from the row before.
        Refresh(1, row.cubeRoot);
        Place();
        const SharedLightData& light = m_Instances.GetPlaced(0);
        // The tolerance is relative because the row with no emitter scale expects only 0.000015. A
        // fixed tolerance could let a zero pass.
        EXPECT_NEAR(light.m_Range, row.range, row.range * 1e-5f);
        EXPECT_FLOAT_EQ(light.m_Intensity, row.intensity);
        EXPECT_FLOAT_EQ(light.m_Color.r, row.color.r);
        EXPECT_FLOAT_EQ(light.m_Color.g, row.color.g);
        EXPECT_FLOAT_EQ(light.m_Color.b, row.color.b);
        EXPECT_FLOAT_EQ(light.m_Color.a, row.color.a);
    }
    // A light too small or too dim to light anything is not handed on.
    lights.rangeCurve.Reset(kMinMaxCurveScalar, 0.0f);
    // The instance is still placed, now with range 0 and its intensity unchanged, so it is the
    // range check in Cull that drops it.
    Place();
    EXPECT_EQ(Cull(0), 0);
}

TEST_F(ParticleLightsTest, TheCurvesAreReadAtTheParticlesAge)
{
    AddParticles(2);
    ParticleSystemParticles& p = *m_Particles;
    // Half of a lifetime of 2 has passed. The expected factor is 0.5, whereas an age in seconds
    // would give 1.
    p.agePercent[0] = 50.0f;
    p.inverseStartLifetime[0] = 0.5f;
    // A rising line from 0 to 1: the range factor is the normalized age.
    LightsModule& lights = m_Modules->lights;
    lights.rangeCurve.Reset(kMinMaxCurveCurve, 1.0f);
    // Keys at (0, 0) and (1, 1) with slopes of 1 make a straight line, so the curve returns the
    // age it is given.
    const AnimationCurveFloat::KeyframeType keys[2] = {{0.0f, 0.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}};
    lights.rangeCurve.EditMaxCurve().SetKeys(keys, 2);
    lights.rangeCurve.RefreshOptimizedFlag();
    p.agePercent[1] = 25.0f;
    Refresh();
    Place();
    EXPECT_NEAR(m_Instances.GetPlaced(0).m_Range, 3.0f * 0.5f, 1e-4f);
    // A quarter of a lifetime of 1: the template's range of 3 shrinks to 0.75.
    EXPECT_NEAR(m_Instances.GetPlaced(1).m_Range, 3.0f * 0.25f, 1e-4f);
}
} // namespace
