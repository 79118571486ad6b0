// Particle lights on a real system and a real template Light: the system's update places them,
// the view's hook hands them over, and destroying the system gives every reference back.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Particles/Lights/ParticleLightCulling.h"
#include "Runtime/Particles/Manager/ParticleSystemManager.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/Lights/LightCulling.h"
#include "Runtime/Rendering/Culling/Lights/Tests/LightCullingTestCamera.h"
#include "Runtime/Rendering/Lighting/Lights/Light.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"

namespace
{
// Fixture that puts its own TimeManager into the global table, switches world playing off and
// records the state it finds. Each test builds its objects through the Add helpers; TearDown
// destroys them and then checks that no system is live and that the kMemParticles bytes are back
// at their starting value, so a leaked light record fails the test.
class ParticleLightsSystemTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
        m_Time = static_cast<TimeManager*>(CreateObjectOfType(TimeManager::GetClassTypeRecord()));
        ASSERT_NE(m_Time, nullptr);
        // The earlier manager is read before the table entry is overwritten, because TearDown puts
        // this pointer back.
        m_PreviousTime = GetGlobalManagerByIndex(kGlobalManagerTimeManager);
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerTimeManager, m_Time));
        m_WasPlaying = IsWorldPlaying();
        SetWorldPlaying(false);
        // Taken before a test creates any system, so whatever is above this number at the end was
        // left behind by the test.
        m_ParticleBytes = GetMemoryManager().GetLiveBytes(kMemParticles);
        m_LightCullingWasListed = GetCallbackRegistry().lightCulling.Contains(&OnParticleLightsCulling);

        SetForwardLightCullingCamera(4.0f / 3.0f, m_Camera, m_Parameters);
    }
    void TearDown() override
    {
        // The view's references go first: visible lights can be placed instances that live in
        // kMemParticles and outlast their system, so the byte comparison below would fail while
        // the view still holds them.
        SharedLightDataArray::Release(m_Results.m_VisibleLights.m_Lights);
        for (GameObject* gameObject : m_GameObjects)
            DestroyGameObject(*gameObject);
        EXPECT_TRUE(GetLiveParticleSystems().empty());
        EXPECT_EQ(GetMemoryManager().GetLiveBytes(kMemParticles), m_ParticleBytes);
        SetWorldPlaying(m_WasPlaying);
        // The table gets the earlier manager back before m_Time is destroyed, so the entry does
        // not point at a dead object in between.
        SetGlobalManagerByIndex(kGlobalManagerTimeManager, m_PreviousTime);
        DestroyObjectInstance(m_Time);
        // A lit update lists the particle light culling for the rest of the process; the manager's
        // own tests count that list's entries, so leave it as it was found.
        if (!m_LightCullingWasListed)
            GetCallbackRegistry().lightCulling.Unregister(&OnParticleLightsCulling);
    }

    // Creates a GameObject with a Transform and the named component and returns that component as
    // T. The string and T must name the same class, since the lookup goes by T's type record. The
    // object is listed for TearDown to destroy.
    template<class T>
    T& Add(const char* name, const char* component)
    {
        GameObject& gameObject = CreateGameObject(name, {"Transform", component});
        m_GameObjects.push_back(&gameObject);
        auto* found = static_cast<T*>(FindComponentOfType(gameObject, *T::GetClassTypeRecord()));
        // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and this function
        // has to return a reference.
        EXPECT_NE(found, nullptr);
        return *found;
    }

    /// A playing system without emission whose `count` particles sit in front of the camera, each
    /// carrying a light of the point light `light`.
    ParticleSystem& AddLitSystem(Light& light, size_t count, int32_t maxLights)
    {
        ParticleSystem& system = Add<ParticleSystem>("sparks", "ParticleSystem");
        ParticleSystemModules& modules = system.GetModules();
        // With emission off the particle count stays what the caller asked for, so the tests can
        // compare exact light counts.
        modules.emission.SetEnabled(false);
        modules.lights.SetEnabled(true);
        // The module names its template by instance ID, not by pointer; the update resolves it,
        // which is what lets a test swap templates between updates.
        modules.lights.light = light.GetInstanceID();
        modules.lights.maxLights = maxLights;
        // World simulation lets the positions written below count as world positions, whatever the
        // system's Transform holds.
        system.GetReadOnlyState().moveWithTransform = kParticleSimulationWorld;
        system.Play();
        ParticleSystemParticles& p = system.GetParticles();
        // The flags have to be enabled before the loop assigns one for each particle.
        p.EnableLightFlags();
        p.ReserveForCount(count);
        p.Resize(count);
        for (size_t i = 0; i < count; ++i)
        {
            // Spreads the particles evenly along x from -5 up to, but not reaching, 5. With 30
            // particles the first is at -5, the second at about -4.67 and the last at about 4.67.
            p.position.x[i] = -5.0f + 10.0f * float(i) / float(count);
            p.position.y[i] = 0.0f;
            p.position.z[i] = -20.0f;
            p.velocity.x[i] = p.velocity.y[i] = p.velocity.z[i] = 0.0f;
            p.moduleVelocity.x[i] = p.moduleVelocity.y[i] = p.moduleVelocity.z[i] = 0.0f;
            p.size.x[i] = 1.0f;
            p.color[i] = ColorRGBA32(255, 255, 255, 255);
            p.randomSeed[i] = uint32_t(i);
            p.agePercent[i] = 0.0f;
            // The inverse of a lifetime of 10. The tests advance time by 0.08 at most, so no
            // particle dies and changes the counts.
            p.inverseStartLifetime[i] = 0.1f;
            // Each particle is flagged to carry a light, so the number of placed lights equals the
            // particle count.
            p.lightFlags.Assign(i, true);
        }
        return system;
    }

    // The range of 2 is what the tests later look for in placed instances to tell this template
    // from one whose range they set to 5.
    Light& AddPointLight()
    {
        Light& light = Add<Light>("template", "Light");
        light.SetType(kLightPoint);
        light.SetRange(2.0f);
        light.SetIntensity(1.0f);
        return light;
    }

    TimeManager* m_Time = nullptr;
    GameManager* m_PreviousTime = nullptr;
    bool m_WasPlaying = true;
    int64_t m_ParticleBytes = 0;
    bool m_LightCullingWasListed = false;
    // Objects that TearDown destroys, in order of creation. A test that destroys its system itself
    // must take it off this list, or it would be destroyed twice.
    std::vector<GameObject*> m_GameObjects;
    LightCullingCamera m_Camera;
    CullingParameters m_Parameters;
    // Holds references to light records until they are released, either by the test or at the
    // start of TearDown.
    CullResults m_Results;
};

TEST_F(ParticleLightsSystemTest, ThirtyLightsGiveAViewTwentyWithMaxLightsTwentyAndAllWithZero)
{
    Light& light = AddPointLight();
    const struct
    {
        int32_t maxLights;
        size_t expected;
    } rows[] = {{20, 20}, {0, 30}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.maxLights);
        ParticleSystem& system = AddLitSystem(light, 30, row.maxLights);
        system.UpdateImmediate(false, false, 0, 0.02f);
        // All 30 lights are placed in both rows: maxLights does not limit placement, only how many
        // the culling hands to a view.
        EXPECT_EQ(system.GetModules().lights.instances.GetPlacedCount(), 30u);
        CullParticleLightsForView(m_Camera, m_Parameters, m_Results);
        EXPECT_EQ(m_Results.m_VisibleLights.m_Lights.size(), row.expected);
        // Emptied before the next row, so that the second count does not include the first row's
        // 20 lights.
        SharedLightDataArray::Release(m_Results.m_VisibleLights.m_Lights);
        DestroyGameObject(*system.GetGameObjectPtr());
        // The system was added last, so the back entry is the one just destroyed. The template
        // light stays listed and serves the next row.
        m_GameObjects.pop_back();
    }
}

TEST_F(ParticleLightsSystemTest, DestroyingTheSystemGivesBackTheTemplateAndEveryInstance)
{
    Light& light = AddPointLight();
    // Read before a system uses the light, so the later checks measure just the references that
    // the system adds.
    const int32_t baseline = light.GetLightData().GetReferenceCount();
    ParticleSystem& system = AddLitSystem(light, 6, 0);
    system.UpdateImmediate(false, false, 0, 0.02f);
    ASSERT_EQ(system.GetModules().lights.instances.GetPlacedCount(), 6u);
    // One reference more, not seven: the six placed instances are records of their own and do not
    // count against the template's record.
    EXPECT_EQ(light.GetLightData().GetReferenceCount(), baseline + 1) << "the system holds the template's record";
    const SharedLightData& placed = system.GetModules().lights.instances.GetPlaced(0);
    EXPECT_EQ(placed.m_MemLabel, kMemParticles);
    EXPECT_FLOAT_EQ(placed.m_Range, 2.0f);
    // A view keeps three of them past the system's end.
    m_Parameters.m_CullingPlaneCount = 6;
    // Lowered after the update has placed six lights; the culling reads the new limit without
    // another update.
    system.GetModules().lights.maxLights = 3;
    CullParticleLightsForView(m_Camera, m_Parameters, m_Results);
    ASSERT_EQ(m_Results.m_VisibleLights.m_Lights.size(), 3u);
    DestroyGameObject(*system.GetGameObjectPtr());
    m_GameObjects.pop_back();
    // The template is given back although the view still holds three instances, so those do not
    // keep it referenced.
    EXPECT_EQ(light.GetLightData().GetReferenceCount(), baseline);
    // The system's own reference to the instance is gone, which leaves the view as the sole
    // holder.
    EXPECT_EQ(m_Results.m_VisibleLights.m_Lights[0].m_LightData->GetReferenceCount(), 1);
    // The fixture's end releases the view and finds "Particles" back at its start.
}

TEST_F(ParticleLightsSystemTest, TheUpdatesJobPlacesTheLightsOfTheTemplateResolvedWhenItWasScheduled)
{
    Light& first = AddPointLight();
    Light& second = AddPointLight();
    second.SetRange(5.0f);
    ParticleSystem& system = AddLitSystem(first, 3, 0);
    system.ScheduleUpdate(0.02f, 0.02f, nullptr);
    // The template is taken when the job is scheduled: a change after that waits for the next.
    system.GetModules().lights.light = second.GetInstanceID();
    system.SyncJobs(false);
    const ParticleLightInstances& instances = system.GetModules().lights.instances;
    ASSERT_EQ(instances.GetPlacedCount(), 3u);
    // Still the first light's range, although the module already named the second one when the job
    // was waited for.
    EXPECT_FLOAT_EQ(instances.GetPlaced(0).m_Range, 2.0f);
    // A new schedule resolves the template again, so this job places lights with the second
    // template's range of 5.
    system.ScheduleUpdate(0.02f, 0.02f, nullptr);
    system.SyncJobs(false);
    EXPECT_FLOAT_EQ(instances.GetPlaced(0).m_Range, 5.0f);
    CullParticleLightsForView(m_Camera, m_Parameters, m_Results);
    EXPECT_EQ(m_Results.m_VisibleLights.m_Lights.size(), 3u);
}

TEST_F(ParticleLightsSystemTest, AnotherTemplateOrNoneTakesEffectOnTheNextUpdate)
{
    Light& first = AddPointLight();
    Light& second = AddPointLight();
    second.SetRange(5.0f);
    ParticleSystem& system = AddLitSystem(first, 2, 0);
    system.UpdateImmediate(false, false, 0, 0.02f);
    // This reference stays in use across the template changes below, because the instances object
    // belongs to the module and is not replaced along with the template.
    const ParticleLightInstances& instances = system.GetModules().lights.instances;
    EXPECT_FLOAT_EQ(instances.GetPlaced(0).m_Range, 2.0f);
    system.GetModules().lights.light = second.GetInstanceID();
    system.UpdateImmediate(false, false, 0, 0.02f);
    // Had the first light's instances been kept for reuse, they would show up in the free count.
    EXPECT_EQ(instances.GetFreeCount(), 0u) << "the first light's instances are gone";
    EXPECT_FLOAT_EQ(instances.GetPlaced(0).m_Range, 5.0f);
    // A colour change of the same light reaches the instances at once when they do not take the
    // particles' colour.
    system.GetModules().lights.useParticleColor = false;
    second.SetColor(ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
    system.UpdateImmediate(false, false, 0, 0.02f);
    // Red falls to 0 and green is 1, so the instance follows the template's new green and not the
    // particles' white.
    EXPECT_FLOAT_EQ(instances.GetPlaced(1).m_Color.r, 0.0f);
    EXPECT_FLOAT_EQ(instances.GetPlaced(1).m_Color.g, 1.0f);
    // A template that names no light places nothing.
    system.GetModules().lights.light = 0;
    system.UpdateImmediate(false, false, 0, 0.02f);
    // Clearing the template must drop the pointer as well as the placed lights, or the system
    // would go on holding the second light's record.
    EXPECT_EQ(instances.GetTemplate(), nullptr);
    EXPECT_EQ(instances.GetPlacedCount(), 0u);
}
} // namespace
