/*
 * Checks the velocity that wind zones add to particles, both against a formula written out in the
 * test and against stored hashes of the exact bits. The fixture builds an emitter, a particle
 * store and zones as real objects; an update context then gathers the zones and the wind time, and
 * the external forces module's Update adds the push to a range of particles. Update accumulates
 * into the velocities, so tests reset them with Spread or count on the earlier push. The last test
 * fills a context by hand, without zone objects or the time manager.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"
#include "Runtime/Particles/System/ParticleSystemUpdateContext.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Terrain/Wind/WindManager.h"
#include "Runtime/Terrain/Wind/WindZone.h"

namespace
{
// A particle system and wind zones on GameObjects of their own, with a time manager whose frame
// time is the time since level load; "Particles" and "TempJobAlloc" are back where they were.
class ExternalForcesModuleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Classes and the global manager table are set up first, because the time manager and the
        // components below are created through their registered types.
        EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
        m_Time = static_cast<TimeManager*>(CreateObjectOfType(TimeManager::GetClassTypeRecord()));
        ASSERT_NE(m_Time, nullptr);
        // The manager found in the slot is kept so that TearDown can put it back for later tests.
        m_PreviousTime = GetGlobalManagerByIndex(kGlobalManagerTimeManager);
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerTimeManager, m_Time));
        // Both byte counts are taken before the emitter and the particle store exist, so TearDown
        // can expect the same figures once these are gone.
        m_ParticleBytes = GetMemoryManager().GetLiveBytes(kMemParticles);
        m_JobBytes = GetMemoryManager().GetLiveBytes(kMemTempJobAlloc);
        m_Emitter = &CreateGameObject("emitter", {"Transform", "ParticleSystem"});
        m_System = static_cast<ParticleSystem*>(FindComponentOfType(*m_Emitter, *ParticleSystem::GetClassTypeRecord()));
        ASSERT_NE(m_System, nullptr);
        m_System->GetModules().externalForces.SetEnabled(true);
        m_Particles = ParticleSystemParticles::Create(kMemParticles);
    }
    void TearDown() override
    {
        // The particle store, the zones and the emitter must all be gone before the checks below,
        // since the wind manager's list and the live byte counts are compared with the state
        // before the test.
        m_Particles->Release();
        for (GameObject* zone : m_Zones)
            DestroyGameObject(*zone);
        DestroyGameObject(*m_Emitter);
        EXPECT_TRUE(GetWindManager().GetZones().empty());
        EXPECT_EQ(GetMemoryManager().GetLiveBytes(kMemParticles), m_ParticleBytes);
        EXPECT_EQ(GetMemoryManager().GetLiveBytes(kMemTempJobAlloc), m_JobBytes);
        // The old manager goes back into the slot before this one is destroyed, so the table does
        // not point at a dead object.
        SetGlobalManagerByIndex(kGlobalManagerTimeManager, m_PreviousTime);
        DestroyObjectInstance(m_Time);
    }

    // Builds a zone turned by yaw radians about Y. A directional zone pushes along its forward
    // axis with the z scale left in, so zScale changes the strength of the push. The GameObject is
    // kept in m_Zones for TearDown, and the returned reference lives only as long as that object.
    WindZone& MakeZone(int32_t mode, const Vector3f& position, float yaw, float zScale)
    {
        GameObject& gameObject = CreateGameObject("wind", {"Transform", "WindZone"});
        m_Zones.push_back(&gameObject);
        Transform& transform = *gameObject.GetTransform();
        transform.SetPositionAndRotation(position, AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), yaw));
        transform.SetLocalScale(Vector3f(1.0f, 1.0f, zScale));
        auto* zone = static_cast<WindZone*>(FindComponentOfType(gameObject, *WindZone::GetClassTypeRecord()));
        zone->SetMode(mode);
        return *zone;
    }

    // 1,000 particles spread over a 20-unit cube around the origin, at rest.
    void Spread(size_t count)
    {
        m_Particles->ReserveForCount(count);
        m_Particles->Resize(count);
        for (size_t i = 0; i < count; ++i)
        {
            // The three prime moduli 101, 97 and 89 keep positions from repeating within the
            // counts used here, and each axis stays within -10 to 10. For i = 1, x is -10 + 20 x
            // 0.37 = -2.6.
            m_Particles->position.x[i] = -10.0f + 20.0f * float((i * 37) % 101) / 100.0f;
            m_Particles->position.y[i] = -10.0f + 20.0f * float((i * 53) % 97) / 96.0f;
            m_Particles->position.z[i] = -10.0f + 20.0f * float((i * 71) % 89) / 88.0f;
            m_Particles->velocity.x[i] = m_Particles->velocity.y[i] = m_Particles->velocity.z[i] = 0.0f;
        }
        // Comes after the writes, as the counts 9 and 1003 used below do not fill their last block
        // of four.
        m_Particles->FillTail();
    }

    TimeManager* m_Time = nullptr;
    GameManager* m_PreviousTime = nullptr;
    int64_t m_ParticleBytes = 0;
    int64_t m_JobBytes = 0;
    GameObject* m_Emitter = nullptr;
    ParticleSystem* m_System = nullptr;
    ParticleSystemParticles* m_Particles = nullptr;
    // In order of creation; tests reach a zone's GameObject by index, so the order of MakeZone
    // calls matters to them.
    std::vector<GameObject*> m_Zones;
};

// The test's own strength: a = π·time·frequency, ((cos a + cos 0.375a + cos 0.05a) × 0.333 × pulse + 1) × main.
float OracleStrength(const WindZone& zone, float time)
{
    // At time 0 the three cosines add up to 3, so a main of 1.5 with a pulse of 0.8 gives (3 x
    // 0.333 x 0.8 + 1) x 1.5 = 2.6988. A pulse magnitude of 0 leaves the main strength at any
    // time.
    const float a = 3.14159265358979f * time * zone.GetWindPulseFrequency();
    return ((std::cos(a) + std::cos(0.375f * a) + std::cos(0.05f * a)) * 0.333f * zone.GetWindPulseMagnitude() + 1.0f) * zone.GetWindMain();
}

TEST_F(ExternalForcesModuleTest, TwoDirectionalZonesAndARadialOnePushAsTheirPulseAndFallOffSay)
{
    WindZone& ahead = MakeZone(WindZone::kDirectional, Vector3f(5.0f, 0.0f, 0.0f), 0.0f, 2.0f);
    ahead.SetWindMain(1.5f);
    ahead.SetWindPulseMagnitude(0.8f);
    ahead.SetWindPulseFrequency(0.7f);
    WindZone& turned = MakeZone(WindZone::kDirectional, Vector3f(0.0f, 3.0f, 0.0f), 1.1f, 1.0f);
    // A negative main pushes against the zone's forward axis, and with no pulse the strength stays
    // at -0.5 for all five times.
    turned.SetWindMain(-0.5f);
    turned.SetWindPulseMagnitude(0.0f);
    WindZone& radial = MakeZone(WindZone::kSpherical, Vector3f(2.0f, 1.0f, -1.0f), 0.0f, 1.0f);
    radial.SetRadius(8.0f);
    radial.SetWindMain(4.0f);
    radial.SetWindPulseMagnitude(0.5f);
    radial.SetWindPulseFrequency(0.3f);
    ASSERT_EQ(GetWindManager().GetZones().size(), 3u);

    ExternalForcesModule& module = m_System->GetModules().externalForces;
    module.multiplier = 1.25f;
    ParticleSystemReadOnlyState settings;
    settings.moveWithTransform = kParticleSimulationWorld;
    ParticleSystemState state;
    // The system's box covers the cube that Spread fills, so the radial zone reaches it and is not
    // skipped.
    state.boundsMin = Vector3f(-10.0f, -10.0f, -10.0f);
    state.boundsMax = Vector3f(10.0f, 10.0f, 10.0f);
    const size_t count = 1000;
    // One time step for each place in a block of four: particle i uses dts[i % 4]. The 0 in the
    // third place means particles 2, 6, 10 and so on must stay at rest.
    const float dts[4] = {0.02f, 0.02f, 0.0f, 1.0f / 60.0f};
    for (double time : {0.0, 0.37, 2.5, 11.0, 73.25})
    {
        SCOPED_TRACE(time);
        // The frame time is set before the context is created, because the context takes its wind
        // time then.
        m_Time->SetFrameTime(time);
        ParticleSystemUpdateContext* context = CreateParticleUpdateContext(*m_System, 0.02f, 0);
        ASSERT_EQ(context->windZoneCount, 3u);
        EXPECT_EQ(context->windTime, float(m_Time->GetTimeSinceLevelLoad()));
        Spread(count);
        module.Update(*context, settings, state, *m_Particles, 0, count, dts);
        // Copied out here because the context is destroyed before the oracle needs the time.
        const float t = context->windTime;
        DestroyParticleUpdateContext(context);

        const Vector3f aheadAxis(0.0f, 0.0f, 2.0f);  // scaled by 2 along z: twice the push
        // Turning +Z by 1.1 radians about Y gives (sin 1.1, 0, cos 1.1); this zone has no extra
        // scale.
        const Vector3f turnedAxis(std::sin(1.1f), 0.0f, std::cos(1.1f));
        const Vector3f centre(2.0f, 1.0f, -1.0f);
        int bad = 0;
        // Stops after five mismatches, so one wrong formula does not print a thousand lines for
        // each time.
        for (size_t i = 0; i < count && bad < 5; ++i)
        {
            const float dt = dts[i % 4];
            Vector3f v = aheadAxis * (OracleStrength(ahead, t) * 1.25f * dt) + turnedAxis * (OracleStrength(turned, t) * 1.25f * dt);
            // Points from the particle to the centre, so a positive strength pulls inward.
            const Vector3f d = centre - Vector3f(m_Particles->position.x[i], m_Particles->position.y[i], m_Particles->position.z[i]);
            const float r = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            // The cap at 1 makes the fall-off 1 - q x q exactly 0 at the radius and beyond. At 4
            // units from the centre q is 0.5 and 0.75 of the strength is left.
            const float q = std::fmin(1.0f, r / 8.0f);
            // Dividing by r turns d into a unit vector, which has no meaning for a particle
            // exactly on the centre; there the oracle adds nothing.
            if (r > 0.0f)
                v = v + d * ((1.0f - q * q) / r * OracleStrength(radial, t) * 1.25f * dt);
            const Vector3f got(m_Particles->velocity.x[i], m_Particles->velocity.y[i], m_Particles->velocity.z[i]);
            if (std::fabs(got.x - v.x) > 1e-5f || std::fabs(got.y - v.y) > 1e-5f || std::fabs(got.z - v.z) > 1e-5f)
            {
                ++bad;
                ADD_FAILURE() << "particle " << i << ": " << got.x << " " << got.y << " " << got.z << " against " << v.x << " " << v.y
                              << " " << v.z;
            }
        }
        EXPECT_EQ(bad, 0);
    }

    // A radial zone whose sphere misses the system's box pushes nothing, even particles inside its radius.
    for (GameObject* zone : {m_Zones[0], m_Zones[1]})
        zone->Deactivate(2);
    // The sphere around (2, 1, -1) with radius 8 ends at x = 10, well short of this box. Spread
    // still puts particles inside the sphere, so the zeros below show that the box decides, not
    // the single particle.
    state.boundsMin = Vector3f(50.0f, 50.0f, 50.0f);
    state.boundsMax = Vector3f(60.0f, 60.0f, 60.0f);
    ParticleSystemUpdateContext* context = CreateParticleUpdateContext(*m_System, 0.02f, 0);
    // Only the radial zone is listed, since the two deactivated ones drop out of the context.
    ASSERT_EQ(context->windZoneCount, 1u);
    Spread(count);
    module.Update(*context, settings, state, *m_Particles, 0, count, dts);
    DestroyParticleUpdateContext(context);
    for (size_t i = 0; i < count; ++i)
        ASSERT_EQ(m_Particles->velocity.x[i], 0.0f) << i;
    m_Zones[0]->Activate();
    m_Zones[1]->Activate();
}

TEST_F(ExternalForcesModuleTest, NoZoneMovesNothingAndARadialPushFallsOffAsOneMinusQSquared)
{
    ExternalForcesModule& module = m_System->GetModules().externalForces;
    ParticleSystemReadOnlyState settings;
    ParticleSystemState state;
    state.boundsMin = Vector3f(-10.0f, -10.0f, -10.0f);
    state.boundsMax = Vector3f(10.0f, 10.0f, 10.0f);
    const float dts[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // With no zones the context has a null array and a count of 0, and Update must cope with that.
    ParticleSystemUpdateContext* empty = CreateParticleUpdateContext(*m_System, 0.02f, 0);
    EXPECT_EQ(empty->windZoneCount, 0u);
    EXPECT_EQ(empty->windZones, nullptr);
    Spread(9);
    module.Update(*empty, settings, state, *m_Particles, 0, 9, dts);
    DestroyParticleUpdateContext(empty);
    for (size_t i = 0; i < 9; ++i)
        EXPECT_EQ(m_Particles->velocity.y[i], 0.0f);

    // Half the radius from the centre: 0.75 of the strength toward it; at the radius nothing.
    WindZone& radial = MakeZone(WindZone::kSpherical, Vector3f(0.0f, 0.0f, 0.0f), 0.0f, 1.0f);
    radial.SetRadius(4.0f);
    radial.SetWindMain(2.0f);
    radial.SetWindPulseMagnitude(0.0f);
    ParticleSystemUpdateContext* context = CreateParticleUpdateContext(*m_System, 0.02f, 0);
    m_Particles->Resize(2);
    m_Particles->position.x[0] = 0.0f;
    m_Particles->position.y[0] = 2.0f;
    m_Particles->position.z[0] = 0.0f;
    m_Particles->position.x[1] = 0.0f;
    m_Particles->position.y[1] = 4.0f;
    m_Particles->position.z[1] = 0.0f;
    for (size_t i = 0; i < 2; ++i)
        m_Particles->velocity.x[i] = m_Particles->velocity.y[i] = m_Particles->velocity.z[i] = 0.0f;
    m_Particles->FillTail();
    // The multiplier is read by Update and is not fixed in the context: it changes twice below
    // while the same context stays in use.
    module.multiplier = 1.0f;
    module.Update(*context, settings, state, *m_Particles, 0, 2, dts);
    // q is 2 / 4 = 0.5, so the push is 0.75 x 2 = 1.5 over one second, downward to the centre. The
    // second particle has q = 1 and gets exactly 0.
    EXPECT_NEAR(m_Particles->velocity.y[0], -1.5f, 1e-5f);
    EXPECT_EQ(m_Particles->velocity.y[1], 0.0f);
    module.multiplier = -1.0f;
    // The velocities are not reset in between, so the reversed push of +1.5 cancels the earlier
    // -1.5.
    module.Update(*context, settings, state, *m_Particles, 0, 2, dts);
    EXPECT_NEAR(m_Particles->velocity.y[0], 0.0f, 1e-5f) << "a negative multiplier reverses the zone";
    DestroyParticleUpdateContext(context);
}
// 64-bit FNV-1a over the velocity bits: all x values, then all y, then all z. Changing this order,
// or the order of the bytes, would invalidate the stored hashes. Only the first count entries go
// in, so padding after them has no effect.
uint64_t HashVelocities(const ParticleSystemParticles& p, size_t count)
{
    uint64_t hash = 14695981039346656037ull;
    for (const dynamic_array<float>* v : {&p.velocity.x, &p.velocity.y, &p.velocity.z})
        for (size_t i = 0; i < count; ++i)
        {
            // Hashing the bits rather than the values tells apart results that compare equal, such
            // as 0 and -0.
            uint32_t bits;
            std::memcpy(&bits, &(*v)[i], 4);
            for (int b = 0; b < 4; ++b)
                hash = (hash ^ ((bits >> (8 * b)) & 0xffu)) * 1099511628211ull;
        }
    return hash;
}

// The oracle tests allow a tolerance; these rows hold the pass to its exact bits (the hashes were
// taken from the pass that walked the particles once per zone), and a block-by-block update
// must give the whole range's bits.
TEST_F(ExternalForcesModuleTest, ZonesKeepTheirExactBitsInEveryOrderAndSpace)
{
    ExternalForcesModule& module = m_System->GetModules().externalForces;
    module.multiplier = 1.3f;
    // These samples stand in for what a context gathers from zone objects, so direction and
    // strength are given directly and no pulse is involved.
    WindZoneSample along, turned, near, far, onParticle;
    along.mode = WindZone::kDirectional;
    along.direction = Vector3f(0.0f, 0.3f, 2.0f);
    along.strength = 2.5f;
    turned.mode = WindZone::kDirectional;
    turned.direction = Vector3f(-1.0f, 0.5f, 0.25f);
    turned.strength = -0.7f;
    near.mode = WindZone::kSpherical;
    near.position = Vector3f(1.0f, -2.0f, 0.5f);
    near.radius = 8.0f;
    near.strength = 3.0f;
    far.mode = WindZone::kSpherical;
    far.position = Vector3f(40.0f, 0.0f, 0.0f);  // beyond the bounds: skipped
    // The sphere spans x from 35 to 45 and the box ends at 10. The strength of 100 would show at
    // once in the hash if the zone were applied.
    far.radius = 5.0f;
    far.strength = 100.0f;
    onParticle.mode = WindZone::kSpherical;
    // No position is set here; the spread step below recognises this zone by its radius of 30 and
    // places it, so no other sample may use that radius.
    onParticle.radius = 30.0f;
    onParticle.strength = 1.5f;
    const size_t count = 1003;
    const struct
    {
        const char* name;
        std::vector<WindZoneSample> zones;
        bool world;
        uint64_t expected;
    } rows[] = {
        {"a directional zone then a radial one, world", {along, near}, true, 3784697244596114560ull},
        {"radial, directional, radial, directional, local", {near, turned, onParticle, along}, false, 16239110278535223174ull},
        {"a radial zone beyond the bounds between two directional ones", {along, far, turned}, true, 2389281380396760236ull},
        {"one radial zone centred on a particle", {onParticle}, false, 7618187324710042070ull},
    };
    ParticleSystemState state;
    state.boundsMin = Vector3f(-10.0f, -10.0f, -10.0f);
    state.boundsMax = Vector3f(10.0f, 10.0f, 10.0f);
    Quaternionf q = AxisAngleToQuaternion(Normalize(Vector3f(1.0f, 2.0f, 0.5f)), 0.7f);
    state.localToWorld.SetTRS(Vector3f(0.5f, -1.0f, 0.25f), q, Vector3f(1.0f, 1.0f, 1.0f));
    // The two matrices must stay inverse to each other, as local rows move between the system's
    // space and the world.
    state.localToWorld.InvertAffine(state.worldToLocal);
    const float dts[4] = {1.0f / 60.0f, 0.0f, 0.01f, 1.0f / 30.0f};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        ParticleSystemReadOnlyState settings;
        settings.moveWithTransform = row.world ? kParticleSimulationWorld : kParticleSimulationLocal;
        // A copy for this row, because the spread step writes positions into it and the context
        // points at its data; it must outlive the Update calls.
        std::vector<WindZoneSample> zones = row.zones;
        ParticleSystemUpdateContext context;
        context.windZones = zones.data();
        context.windZoneCount = zones.size();
        const auto spread = [&] {
            Spread(count);
            for (size_t i = 0; i < count; ++i)
            {
                // Nonzero starting velocities make the hash depend on adding to what is there, not
                // on overwriting it.
                m_Particles->velocity.x[i] = float(i % 13) - 6.0f;
                m_Particles->velocity.y[i] = 0.25f * float(i % 7);
                m_Particles->velocity.z[i] = -0.5f * float(i % 5);
            }
            // The on-particle zone sits on particle 17 (in the system's space for a local row).
            const Vector3f centre(m_Particles->position.x[17], m_Particles->position.y[17], m_Particles->position.z[17]);
            for (WindZoneSample& zone : zones)
                if (zone.radius == 30.0f)
                    zone.position = row.world ? centre : state.localToWorld.MultiplyPoint3(centre);
            // Needed a second time, since the velocities have changed after the call inside
            // Spread.
            m_Particles->FillTail();
        };
        spread();
        module.Update(context, settings, state, *m_Particles, 0, count, dts);
        // The second pass starts from the first one's velocities, so rounding in the accumulated
        // sum is part of the hash too.
        module.Update(context, settings, state, *m_Particles, 0, count, dts);
        const uint64_t hash = HashVelocities(*m_Particles, count);
        // On a mismatch the new hash is printed in the same form as the literals in the table.
        EXPECT_EQ(hash, row.expected) << hash << "ull";

        spread();
        for (int pass = 0; pass < 2; ++pass)
            for (size_t first = 0; first < count; first += 4)
                module.Update(context, settings, state, *m_Particles, first, std::min(first + 4, count), dts);
        EXPECT_EQ(HashVelocities(*m_Particles, count), hash);
    }
}
} // namespace
