// A ParticleSystem (its main settings and its 22 modules, each through its own stored form) from
// untrusted bytes, then what a load and the first play compute from them: the consistency clamps,
// the prewarm start point, the capacity estimate and the reserve, and the bounds over a storage the
// target fills. Checked on every input:
// - every read is refused or yields settings and module values inside their ranges after the
//   clamps;
// - the reserve stays at most 50000 raised to a multiple of 32, whatever the capacity estimate;
// - every curve and gradient evaluates for 64 particles in its known modes, with the records its
//   mode needs, and one emission step counts no burst below none;
// - one shape emission of 64 particles, one step of the rotation and noise modules and the size
//   chain over them finish inside the arrays;
// - one pass of each velocity module, the custom data and the force's closed form over 64
//   particles, and one render-colour pass, run whatever the modes the read left (mixed curve
//   modes, empty speed ranges);
// - "Particles" and "TempJobAlloc" memory are back where they were once the system is destroyed.
//
// - the sub-emitter list's count, per-type slots and collector stay inside the list, the
//   collector's three groups adding up to what it wrote;
// - 30 whole frame updates of the read system, played on a GameObject with a child system as its
//   birth, collision and death sub-emitter beside whatever the read list names, trails recording
//   and the texture sheet on, on the null device: no store holds more particles than its
//   capacity, no trail ring grows past the longest, and the sheet positions of both systems stay
//   on the sheet after every frame;
// Input: byte 0 bit 0 picks the read (type-checked, else binary), bits 1 to 3 the type-checked
// read's layout (the current one, or the same fields under older node versions, so that the
// conversions of older data run); the rest is the ParticleSystem record. QUELT_FUZZ_WRITE_SEEDS=<folder> writes the seeds from the
// class's own writer.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Particles/Manager/ParticleSystemManager.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Simulation/ParticleUpdateStep.h"
#include "Runtime/Particles/Geometry/ParticleGeometryJobs.h"
#include "Runtime/Particles/System/ParticleSystemUpdateContext.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleBounds.h"
#include "Runtime/Particles/System/ParticleCapacity.h"
#include "Runtime/Particles/System/ParticlePrewarm.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"

namespace
{
constexpr size_t kMostReserved = 50016;  // 50000 raised to a multiple of 32
constexpr size_t kFilledParticles = 40;
constexpr size_t kEmittedParticles = 64;
constexpr int32_t kUpdatedFrames = 30;
// More particles only spend the fuzzer's time: the capacity and its growth have their own tests.
constexpr int32_t kMostUpdatedParticles = 1000;

// The current layout with the versions of the system's and its value types' nodes lowered:
// `versions` gives the ParticleSystem, EmissionModule, InitialModule, burst, MinMaxCurve,
// MinMaxGradient and ShapeModule versions.
struct OlderVersions
{
    int16_t system;
    int16_t emission;
    int16_t initial;
    int16_t burst;
    int16_t curve;
    int16_t gradient;
    int16_t shape;
};

void LowerVersions(TypeTree& tree, TypeTreeIterator node, const OlderVersions& versions)
{
    const std::string type = node.Type();
    int16_t& version = tree.GetNode(node).m_Version;
    if (type == "ParticleSystem")
        version = versions.system;
    else if (type == "EmissionModule")
        version = versions.emission;
    else if (type == "InitialModule")
        version = versions.initial;
    else if (type == "ParticleSystemEmissionBurst")
        version = versions.burst;
    else if (type == "MinMaxCurve")
        version = versions.curve;
    else if (type == "MinMaxGradient")
        version = versions.gradient;
    else if (type == "ShapeModule")
        version = versions.shape;
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
        LowerVersions(tree, child, versions);
}

// The current layout with the sub-emitter module's node and its list elements at `module` and
// `element` (the first forms of either).
void LowerSubEmitterVersions(TypeTree& tree, TypeTreeIterator node, int16_t module, int16_t element)
{
    const std::string type = node.Type();
    if (type == "SubModule")
        tree.GetNode(node).m_Version = module;
    else if (type == "SubEmitterData")
        tree.GetNode(node).m_Version = element;
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
        LowerSubEmitterVersions(tree, child, module, element);
}

struct ParticleSystemFuzzState
{
    ParticleSystemFuzzState()
    {
        layouts.push_back(&FuzzDefaultLayout<ParticleSystem>("ParticleSystem"));
        for (const OlderVersions& versions : {OlderVersions{1, 1, 1, 1, 1, 1, 2}, OlderVersions{3, 2, 2, 2, 2, 2, 3},
                 OlderVersions{4, 3, 3, 2, 2, 2, 4}})
        {
            TypeTree* tree = BuildFuzzClassLayout<ParticleSystem>("ParticleSystem");
            LowerVersions(*tree, tree->Root(), versions);
            layouts.push_back(tree);
        }
        for (const int16_t module : {1, 2})
        {
            TypeTree* tree = BuildFuzzClassLayout<ParticleSystem>("ParticleSystem");
            LowerSubEmitterVersions(*tree, tree->Root(), module, 1);
            layouts.push_back(tree);
        }
        // The frame updates read the frame time and run on the null device.
        FillGlobalManagerTableTypes();
        time = static_cast<TimeManager*>(CreateObjectOfType(TimeManager::GetClassTypeRecord()));
        QUELT_FUZZ_CHECK(time != nullptr && SetGlobalManagerByIndex(kGlobalManagerTimeManager, time), "no time manager");
        SetWorldPlaying(false);
        FillNullGpuCapabilities(GetGpuCapabilities());
        device = CreateNullGfxDevice();
        SetGfxDevice(device);
        SetExecutingGfxDevice(device);
    }
    std::vector<TypeTree*> layouts;
    TimeManager* time = nullptr;
    NullGfxDevice* device = nullptr;
};

ParticleSystem& NewSystem()
{
    auto* system = static_cast<ParticleSystem*>(CreateObjectOfType(ParticleSystem::GetClassTypeRecord()));
    QUELT_FUZZ_CHECK(system != nullptr, "a particle system could not be made");
    return *system;
}

bool Read(const ParticleSystemFuzzState& state, ParticleSystem& system, uint8_t selector, const uint8_t* data, size_t size)
{
    if (size == 0)
        return true;
    if ((selector & 1) != 0)
    {
        const TypeTree& layout = *state.layouts[size_t((selector >> 1) & 7) % state.layouts.size()];
        return ReadTypeCheckedFuzzRoot(layout, system, "ParticleSystem", data, size, 0);
    }
    return ReadFuzzRoot(system, "ParticleSystem", data, size);
}

void CheckSettings(const ParticleSystemReadOnlyState& settings)
{
    QUELT_FUZZ_CHECK(settings.lengthInSec >= 0.1f && settings.lengthInSec <= 100000.0f, "the duration left its range");
    QUELT_FUZZ_CHECK(settings.simulationSpeed >= 0.0f && settings.simulationSpeed <= 100.0f, "the simulation speed left its range");
    QUELT_FUZZ_CHECK(settings.startDelay.GetScalar() >= 0.0f, "the start delay is negative or not a number");
    QUELT_FUZZ_CHECK(settings.looping || !settings.prewarm, "a system that does not loop prewarms");
    QUELT_FUZZ_CHECK(settings.startDelay.GetMode() >= kMinMaxCurveScalar && settings.startDelay.GetMode() <= kMinMaxCurveTwoScalars,
        "the start delay has an unknown mode");
}

void CheckModules(const ParticleSystemModules& m)
{
    const InitialModule& initial = m.initial;
    QUELT_FUZZ_CHECK(initial.GetEnabled(), "the main module was switched off");
    QUELT_FUZZ_CHECK(initial.startLifetime.GetScalar() >= 0.05f && initial.startLifetime.GetScalar() <= 100000.0f,
        "the start lifetime left its range");
    QUELT_FUZZ_CHECK(initial.startSize.GetScalar() >= 0.0f && initial.startSize.GetScalar() <= 100000.0f,
        "the start size left its range");
    QUELT_FUZZ_CHECK(std::fabs(initial.gravityModifier.GetScalar()) <= 100000.0f, "the gravity modifier left its range");
    QUELT_FUZZ_CHECK(initial.maxNumParticles >= 0, "a negative particle limit");
    QUELT_FUZZ_CHECK(m.emission.burstCount >= 0 && m.emission.burstCount <= EmissionModule::kMaxBursts,
        "the burst count left the slots");
    QUELT_FUZZ_CHECK(m.emission.rateOverTime.GetScalar() >= 0.0f && m.emission.rateOverDistance.GetScalar() >= 0.0f,
        "a negative emission rate");
    for (int32_t i = 0; i < m.emission.burstCount; ++i)
    {
        const ParticleBurst& burst = m.emission.bursts[i];
        QUELT_FUZZ_CHECK(burst.countCurve.GetScalar() >= 0.0f && burst.repeatInterval >= 0.01f, "a burst left its range");
    }
    QUELT_FUZZ_CHECK(m.shape.type >= 0 && m.shape.type <= ShapeModule::kLastShapeType, "an unknown shape");
    QUELT_FUZZ_CHECK(m.shape.radius.value >= 0.01f && m.shape.arc.value >= 0.0f && m.shape.arc.value <= 360.0f,
        "the shape's extents left their ranges");
    QUELT_FUZZ_CHECK(m.uv.tilesX >= 1 && m.uv.tilesY >= 1 && m.uv.rowIndex >= 0 && m.uv.rowIndex < m.uv.tilesY,
        "the texture sheet left its grid");
    QUELT_FUZZ_CHECK(m.noise.octaves >= 1 && m.noise.octaves <= 4 && m.noise.quality >= 0 && m.noise.quality <= 2,
        "the noise octaves or quality left their ranges");
    QUELT_FUZZ_CHECK(m.collision.minKillSpeed <= m.collision.maxKillSpeed && m.collision.radiusScale >= 0.01f,
        "the collision settings left their ranges");
    QUELT_FUZZ_CHECK(m.trigger.radiusScale >= 0.01f && m.lights.maxLights >= 0, "a trigger or light setting left its range");
    for (const int32_t count : m.customData.vectorComponentCount)
        QUELT_FUZZ_CHECK(count >= 1 && count <= 4, "a custom data stream lost its component count");
}

// The list as read: any emitters, types and properties. Its count, the per-type slots and the
// collector (the system itself on no GameObject, so nothing named resolves to a usable system
// but what the read names of live objects) stay inside it.
void CheckSubEmitters(ParticleSystem& system)
{
    const SubModule& sub = system.GetModules().sub;
    const uint32_t count = sub.GetSubEmittersCount();
    QUELT_FUZZ_CHECK(count <= sub.subEmitters.size(), "the sub-emitter count is past the list");
    (void)sub.InheritsSize();
    for (int32_t type = -1; type <= 3; ++type)
    {
        for (int32_t index = -1; index <= 2; ++index)
        {
            const int32_t emitter = sub.GetSubEmitterPtr(type, index);
            QUELT_FUZZ_CHECK(emitter == 0 || std::any_of(sub.subEmitters.begin(), sub.subEmitters.end(),
                [&](const ParticleSubEmitterEntry& e) { return e.emitter == emitter && e.type == type; }),
                "a per-type slot named a system its list does not");
        }
    }
    std::vector<ParticleSystem*> systems(count + 1, nullptr);
    std::vector<int32_t> properties(count + 1, 0);
    int32_t birth = -1, collision = -1, death = -1;
    const int32_t written = sub.CollectSubEmitters(&system, systems.data(), properties.data(), birth, collision, death);
    QUELT_FUZZ_CHECK(written >= 0 && uint32_t(written) <= count && systems[count] == nullptr, "the collector wrote past its room");
    QUELT_FUZZ_CHECK(birth >= 0 && collision >= 0 && death >= 0 && birth + collision + death == written,
        "the collector's groups do not add up to what it wrote");
    for (int32_t i = 0; i < written; ++i)
        QUELT_FUZZ_CHECK(systems[size_t(i)] != nullptr && systems[size_t(i)] != &system, "the collector kept the owner or nothing");
}

// A shape emission of 64 particles, then one step of the modules that move, turn and size them.
void ExerciseNewParticles(ParticleSystem& system)
{
    ParticleSystemModules& modules = system.GetModules();
    const ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
    ParticleSystemParticles& particles = system.GetParticles();
    // The groups the read modules ask for (3D sizes and rotations among them), then the rest.
    EnsureRequiredParticleArrays(particles, modules, system.GetState(), ParticleRendererNeeds());
    if (!particles.UsesAngularVelocity())
        particles.EnableAngularVelocity();
    if (!particles.UsesCurrentSize())
        particles.EnableCurrentSize();
    if (!particles.UsesNoiseValue())
        particles.EnableNoiseValue();
    if (!particles.UsesRotationAxis())
        particles.EnableRotationAxis();
    particles.Resize(0);
    particles.ReserveForCount(kEmittedParticles);
    particles.Resize(kEmittedParticles);
    for (size_t i = 0; i < kEmittedParticles; ++i)
    {
        particles.position.x[i] = particles.position.y[i] = particles.position.z[i] = 0.0f;
        particles.velocity.x[i] = particles.velocity.y[i] = 0.0f;
        particles.velocity.z[i] = 1.0f;
        particles.moduleVelocity.x[i] = particles.moduleVelocity.y[i] = particles.moduleVelocity.z[i] = 0.0f;
        particles.angularVelocity.z[i] = particles.rotation.z[i] = 0.0f;
        // The other axes exist only with the 3D groups the read switched on.
        if (particles.UsesRotation3D())
            particles.angularVelocity.x[i] = particles.angularVelocity.y[i] = particles.rotation.x[i] = particles.rotation.y[i] = 0.0f;
        particles.size.x[i] = 1.0f;
        if (particles.UsesSize3D())
            particles.size.y[i] = particles.size.z[i] = 1.0f;
        particles.randomSeed[i] = uint32_t(i * 747796405u);
        particles.agePercent[i] = float(i) * 1.5f;
        particles.inverseStartLifetime[i] = 0.5f;
    }
    Matrix4x4f emitter;
    emitter.SetIdentity();
    ShapeEmissionTiming timing;
    timing.step = 0.01f;
    timing.offset = 0.5f;
    modules.shape.UpdateSpeedPositions(0.5f, 0.02f);
    modules.shape.PlaceNewParticles(particles, Vector3f(1.0f, 1.0f, 1.0f), timing, emitter, 0, true, int32_t(kEmittedParticles));
    const float flip = modules.initial.randomizeRotationDirection;
    modules.rotation.Update(particles, flip, 0, kEmittedParticles);
    modules.noise.Update(settings.lengthInSec, settings.randomSeed, particles, 0, kEmittedParticles, 0.02f, 0.0f, true);
    modules.rotationBySpeed.Update(particles, flip, 0, kEmittedParticles);
    modules.rotation.UpdateAnalytic(particles, flip);
    modules.size.UpdateCurrentSizes(particles, 0, kEmittedParticles);
    modules.sizeBySpeed.UpdateCurrentSizes(particles, 0, kEmittedParticles, true);
    modules.noise.UpdateSize(particles, true, 0, kEmittedParticles);
    QUELT_FUZZ_CHECK(particles.GetParticleCount() == kEmittedParticles, "an emission changed the particle count");

    // The stored trail settings record 30 steps of moving particles: every ring within its length
    // and the longest ring, and the head where the count says.
    if (!particles.UsesTrailRings())
        particles.EnableTrailRings();
    for (int step = 0; step < 30; ++step)
    {
        for (size_t i = 0; i < kEmittedParticles; ++i)
            particles.position.x[i] += 0.25f * float(i + 1);
        modules.trail.Update(settings, system.GetState(), particles, 0, 0.02f);
    }
    const ParticleTrailRings& rings = particles.trailPositions;
    QUELT_FUZZ_CHECK(rings.GetRingLength() <= ParticleTrailRings::kMaximumRingLength, "a trail ring grew past the longest");
    for (size_t i = 0; i < kEmittedParticles; ++i)
    {
        const uint64_t length = rings.GetRingLength();
        QUELT_FUZZ_CHECK(rings.GetCount(i) <= length, "a trail holds more points than its ring");
        QUELT_FUZZ_CHECK(rings.GetCount(i) == 0 || rings.GetHead(i) == (rings.GetStart(i) + rings.GetCount(i) - 1) % length,
            "a trail's head is not its newest point");
    }

    // The lights the read settings give the new particles (the read ratio and curves), placed from
    // a template of their own and let go again.
    if (!particles.UsesLightFlags())
        particles.EnableLightFlags();
    modules.lights.SelectNewParticles(particles, 0, kEmittedParticles);
    SharedLightData* templateLight = SharedLightData::Create(kMemDefault);
    modules.lights.instances.RefreshTemplate(templateLight, 1, particles.UsesSize3D());
    modules.lights.instances.Place(modules.lights, modules, settings, system.GetState(), particles);
    size_t flagged = 0;
    for (size_t i = 0; i < kEmittedParticles; ++i)
        flagged += particles.lightFlags.Test(i) ? 1 : 0;
    QUELT_FUZZ_CHECK(modules.lights.instances.GetPlacedCount() == flagged, "a light-carrying particle got no light");
    modules.lights.instances.Release();
    templateLight->Release();
}

void Exercise(ParticleSystem& system)
{
    ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
    ParticleSystemState& state = system.GetState();
    const ParticleSystemModules& modules = system.GetModules();
    float span = 0.0f;
    ComputeSimulationStart(settings, state, modules, system.GetInstanceID(), 0.02f, 0.0f,
        modules.initial.startLifetime.GetScalar(), span);

    // The estimate itself is unbounded (rates and lifetimes come from the file); the reserve is
    // what must stay within the ceiling.
    (void)EstimateMaxParticles(modules);
    ParticleSystemParticles& particles = system.GetParticles();
    ReserveExpectedParticles(particles, modules);
    QUELT_FUZZ_CHECK(particles.GetCapacity() <= kMostReserved, "the reserve passed the most reserved");

    particles.Resize(kFilledParticles);
    for (size_t i = 0; i < kFilledParticles; ++i)
    {
        particles.position.x[i] = float(i) * settings.lengthInSec;
        particles.position.y[i] = settings.simulationSpeed;
        particles.position.z[i] = -float(i);
        particles.size.x[i] = 0.5f;
    }
    UpdateParticleBounds(particles, state, settings, modules, nullptr, Vector3f(0.0f, -9.81f, 0.0f));
    ExerciseNewParticles(system);
}

constexpr int kEvaluatedParticles = 64;

// The module passes over 64 seeded particles, as a step would run them, with a made-up wind
// snapshot of one zone of each mode; then the render colours the geometry job would draw.
void RunModulePasses(ParticleSystem& system)
{
    ParticleSystemModules& modules = system.GetModules();
    const ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
    ParticleSystemState& state = system.GetState();
    ParticleSystemParticles& p = system.GetParticles();
    for (int32_t stream = 0; stream < 2; ++stream)
    {
        if (!p.UsesCustomData(stream))
            p.EnableCustomData(stream);
    }
    if (!p.UsesInheritedVelocity())
        p.EnableInheritedVelocity();
    p.ReserveForCount(kEvaluatedParticles);
    p.Resize(kEvaluatedParticles);
    Rand random(settings.randomSeed);
    for (size_t i = 0; i < size_t(kEvaluatedParticles); ++i)
    {
        p.randomSeed[i] = random.Get();
        p.agePercent[i] = random.GetFloat() * 100.0f;
        p.inverseStartLifetime[i] = 0.25f + random.GetFloat();
        for (ParticleFloat3Arrays* v : {&p.position, &p.velocity, &p.moduleVelocity, &p.inheritedVelocity})
        {
            v->x[i] = random.GetFloat() * 10.0f - 5.0f;
            v->y[i] = random.GetFloat() * 10.0f - 5.0f;
            v->z[i] = random.GetFloat() * 10.0f - 5.0f;
        }
        p.color[i] = ColorRGBA32::FromPacked(random.Get());
    }
    p.FillTail();
    state.boundsMin = Vector3f(-5.0f, -5.0f, -5.0f);
    state.boundsMax = Vector3f(5.0f, 5.0f, 5.0f);
    const float steps[4] = {0.02f, 0.0f, 1.0f / 60.0f, 0.5f};
    ParticleSystemUpdateContext context;
    WindZoneSample zones[2];
    zones[0].mode = 0;
    zones[0].direction = Vector3f(0.0f, 0.0f, 1.0f);
    zones[0].strength = 2.0f;
    zones[1].mode = 1;
    zones[1].radius = 3.0f;
    zones[1].strength = -1.0f;
    context.windZones = zones;
    context.windZoneCount = 2;
    modules.inheritVelocity.Update(settings, state, p, 0, kEvaluatedParticles);
    modules.force.Update(settings, state, p, 0, kEvaluatedParticles, steps);
    modules.externalForces.Update(context, settings, state, p, 0, kEvaluatedParticles, steps);
    modules.clampVelocity.Update(settings, state, p, 0, kEvaluatedParticles, steps);
    modules.customData.Update(p, 0, kEvaluatedParticles);
    modules.force.IntegrateOverAge(settings, state, p);
    std::vector<ColorRGBA32> colors(kEvaluatedParticles);
    const bool color = modules.color.GetEnabled();
    const bool bySpeed = modules.colorBySpeed.GetEnabled();
    modules.color.SetEnabled(true);
    modules.colorBySpeed.SetEnabled(true);
    FillParticleRenderColors(p, modules, colors.data());
    modules.color.SetEnabled(color);
    modules.colorBySpeed.SetEnabled(bySpeed);
    // The sheet positions the geometry job would read: loaded settings keep them on the sheet
    // up to a row's rounding (no number stays possible for the consumers to catch).
    alignas(16) float positions[kEvaluatedParticles];
    modules.uv.EvaluateSheetPositions(p, positions);
    for (float position : positions)
        QUELT_FUZZ_CHECK(!(position < 0.0f) && !(position > 1.000001f), "a sheet position left the sheet");
    p.Resize(0);
}

ParticleSystem& SystemOf(GameObject& gameObject)
{
    auto* system = static_cast<ParticleSystem*>(FindComponentOfType(gameObject, *ParticleSystem::GetClassTypeRecord()));
    QUELT_FUZZ_CHECK(system != nullptr, "a particle system could not be made");
    return *system;
}

// After a frame: the store within its capacity, every trail ring within the longest, and the
// sheet positions the geometry job would read on the sheet.
void CheckUpdatedSystem(const ParticleSystem& system)
{
    const ParticleSystemParticles& particles = system.GetParticles();
    const size_t count = particles.GetParticleCount();
    QUELT_FUZZ_CHECK(count <= particles.GetCapacity(), "a store holds more particles than its capacity");
    if (particles.UsesTrailRings())
        QUELT_FUZZ_CHECK(particles.trailPositions.GetRingLength() <= ParticleTrailRings::kMaximumRingLength,
            "a trail ring grew past the longest");
    std::vector<float> positions((count + 3) / 4 * 4 + 4);
    system.GetModules().uv.EvaluateSheetPositions(particles, positions.data());
    for (size_t i = 0; i < count; ++i)
        QUELT_FUZZ_CHECK(!(positions[i] < 0.0f) && !(positions[i] > 1.000001f), "a sheet position left the sheet after an update");
}

// The same record on a GameObject of its own, played for 30 frames of 1/60 s of the frame update
// with a child system it spawns at birth, on collision and on death.
void RunWholeUpdates(const ParticleSystemFuzzState& state, uint8_t selector, const uint8_t* data, size_t size)
{
    GetParticleSystemManager().seedGenerator.InitState(0x5EEDu);
    GameObject& parentObject = CreateGameObject("Fuzzed", {"Transform", "ParticleSystem"});
    GameObject& childObject = CreateGameObject("Spawned", {"Transform", "ParticleSystem"});
    Transform& father = *parentObject.GetTransform();
    Transform& son = *childObject.GetTransform();
    father.GetChildrenInternal().push_back(&son);
    son.SetParentInternal(&father);
    ParticleSystem& system = SystemOf(parentObject);
    ParticleSystem& child = SystemOf(childObject);
    const bool read = Read(state, system, selector, data, size);
    // A read reference may name any object: the system stays on its own GameObject.
    system.SetGameObjectInternal(&parentObject);
    if (read)
    {
        system.CheckConsistency();
        ParticleSystemModules& modules = system.GetModules();
        if (modules.initial.maxNumParticles > kMostUpdatedParticles)
            modules.initial.SetMaxNumParticles(kMostUpdatedParticles);
        modules.sub.SetEnabled(true);
        for (int32_t type = kSubEmitterBirth; type <= kSubEmitterDeath; ++type)
            modules.sub.subEmitters.push_back(ParticleSubEmitterEntry{child.GetInstanceID(), type, int32_t(15 >> type)});
        modules.trail.SetEnabled(true);
        modules.uv.SetEnabled(true);
        // The child's rate along its parents' lives and its first burst at their deaths and hits.
        ParticleSystemModules& spawned = child.GetModules();
        spawned.initial.SetMaxNumParticles(kMostUpdatedParticles);
        spawned.emission.rateOverTime.Reset(kMinMaxCurveTwoScalars, 30.0f);
        spawned.emission.burstCount = 1;
        spawned.emission.bursts[0].countCurve.Reset(kMinMaxCurveScalar, 2.0f);
        spawned.trail.SetEnabled(true);
        spawned.uv.SetEnabled(true);
        spawned.uv.tilesX = 4;
        spawned.uv.tilesY = 2;
        double now = 1.0;
        state.time->SetFrameTime(now);
        system.Play();
        for (int32_t frame = 0; frame < kUpdatedFrames; ++frame)
        {
            now += 1.0 / 60.0;
            state.time->SetFrameTime(now);
            UpdateAllParticleSystems();
            FinishAllParticleSystems();
            CheckUpdatedSystem(system);
            CheckUpdatedSystem(child);
        }
    }
    DestroyGameObject(parentObject);
}

void EvaluateCurve(const MinMaxCurve& curve, Rand& random)
{
    const int16_t mode = curve.GetMode();
    QUELT_FUZZ_CHECK(mode >= kMinMaxCurveScalar && mode <= kMinMaxCurveTwoScalars, "a curve kept an unknown mode");
    QUELT_FUZZ_CHECK((mode != kMinMaxCurveCurve && mode != kMinMaxCurveTwoCurves) || curve.GetMaxCurve() != nullptr,
        "a curve mode without its curve");
    QUELT_FUZZ_CHECK(mode != kMinMaxCurveTwoCurves || curve.GetMinCurve() != nullptr, "two curves without the lower one");
    for (int block = 0; block < kEvaluatedParticles / 4; ++block)
    {
        float t[4];
        float r[4];
        float out[4];
        for (int lane = 0; lane < 4; ++lane)
        {
            t[lane] = random.GetFloat();
            r[lane] = random.GetFloat();
        }
        curve.Evaluate4(t, r, out);
    }
}

void EvaluateGradient(const MinMaxGradient& gradient, Rand& random)
{
    const int16_t mode = gradient.GetMode();
    QUELT_FUZZ_CHECK(mode >= kMinMaxGradientColor && mode <= kMinMaxGradientRandomColor, "a gradient kept an unknown mode");
    const bool needsMax = mode == kMinMaxGradientGradient || mode == kMinMaxGradientTwoGradients || mode == kMinMaxGradientRandomColor;
    QUELT_FUZZ_CHECK(!needsMax || gradient.GetMaxGradient() != nullptr, "a gradient mode without its gradient");
    QUELT_FUZZ_CHECK(mode != kMinMaxGradientTwoGradients || gradient.GetMinGradient() != nullptr,
        "two gradients without the lower one");
    for (const Gradient* keys : {gradient.GetMinGradient(), gradient.GetMaxGradient()})
    {
        if (keys != nullptr)
            QUELT_FUZZ_CHECK(keys->m_NumColorKeys <= Gradient::kMaxKeys && keys->m_NumAlphaKeys <= Gradient::kMaxKeys,
                "a gradient kept more keys than its slots");
    }
    for (int block = 0; block < kEvaluatedParticles / 4; ++block)
    {
        float t[4];
        float r[4];
        ColorRGBA32 out[4];
        for (int lane = 0; lane < 4; ++lane)
        {
            t[lane] = random.GetFloat();
            r[lane] = random.GetFloat();
        }
        gradient.Evaluate4(t, r, out);
        (void)gradient.Evaluate(t[0], r[0]);
    }
}

// Every value the read left, evaluated as the module passes would; then one emission step, its
// window wrapping, over the read bursts.
void EvaluateValues(ParticleSystem& system)
{
    ParticleSystemModules& modules = system.GetModules();
    Rand random(uint32_t(modules.initial.maxNumParticles));
    modules.ForEachModule([&](auto& module) { module.ForEachCurve([&](MinMaxCurve& curve) { EvaluateCurve(curve, random); }); });
    for (const MinMaxGradient* gradient : {&modules.initial.startColor, &modules.color.gradient, &modules.colorBySpeed.gradient,
             &modules.trail.colorOverLifetime, &modules.trail.colorOverTrail, &modules.customData.color0, &modules.customData.color1})
        EvaluateGradient(*gradient, random);

    const float duration = system.GetReadOnlyState().lengthInSec;
    ParticleEmissionState emission;
    emission.random.InitState(1234);
    uint64_t rate = 0;
    const uint64_t total = modules.emission.EmitOverTime(emission, rate, duration * 0.9f, duration * 0.1f, duration);
    QUELT_FUZZ_CHECK(total >= rate, "a burst took particles away");
    for (bool repeats : {true, false})
        QUELT_FUZZ_CHECK(modules.emission.CountBursts(emission.random, repeats, duration, 0.0f, duration) >= 0,
            "a negative burst sum");
}

// The defaults; values past every clamp; a prewarming loop with a curve delay and every module in
// use (bursts, curves, gradients, references, lists); each binary and type-checked.
void WriteSeeds(const char* folder)
{
    ParticleSystem& system = NewSystem();
    const auto write = [&](const char* name) {
        const std::vector<uint8_t> seed = WriteFuzzRoot(system, "ParticleSystem");
        WriteFuzzSeedFile(folder, (std::string(name) + "-binary").c_str(), 0, seed);
        WriteFuzzSeedFile(folder, (std::string(name) + "-typechecked").c_str(), 1, seed);
        if (std::string(name) == "every-mode" || std::string(name) == "shape-and-noise")
        {
            // The same record read as the older versions of the system, its modules and values.
            for (uint8_t layout = 1; layout <= 3; ++layout)
                WriteFuzzSeedFile(folder, (std::string(name) + "-older-" + std::to_string(layout)).c_str(), uint8_t(1 | (layout << 1)), seed);
        }
        if (std::string(name) == "sub-emitters")
        {
            // The first module form and the first element form.
            for (uint8_t layout = 4; layout <= 5; ++layout)
                WriteFuzzSeedFile(folder, (std::string(name) + "-older-" + std::to_string(layout)).c_str(), uint8_t(1 | (layout << 1)), seed);
        }
    };
    system.Reset();
    write("defaults");
    ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
    settings.lengthInSec = 0.05f;
    settings.simulationSpeed = 200.0f;
    settings.looping = false;
    settings.prewarm = true;
    settings.startDelay.Reset(kMinMaxCurveScalar, -3.0f);
    ParticleSystemModules& modules = system.GetModules();
    modules.initial.startLifetime.Reset(kMinMaxCurveScalar, 0.0f);
    modules.initial.maxNumParticles = -7;
    modules.emission.burstCount = 2;
    modules.emission.bursts[0].time = -1.0f;
    modules.emission.bursts[1].countCurve.Reset(kMinMaxCurveScalar, -5.5f);
    modules.emission.bursts[1].repeatInterval = 0.0f;
    modules.shape.type = 99;
    modules.uv.tilesY = 0;
    modules.uv.rowIndex = 9;
    modules.noise.octaves = 12;
    modules.collision.minKillSpeed = 50.0f;
    modules.collision.maxKillSpeed = -1.0f;
    modules.customData.vectorComponentCount[1] = 0;
    write("out-of-range");
    modules.ResetAll();
    settings.lengthInSec = 100000.0f;
    settings.simulationSpeed = 1.0f;
    settings.looping = true;
    settings.startDelay.Reset(kMinMaxCurveCurve, 2.0f);
    AnimationCurveFloat& curve = settings.startDelay.EditMaxCurve();
    curve = AnimationCurveFloat();
    curve.AddKeyAt(0.0f, 1.0f);
    curve.AddKeyAt(0.5f, 0.0f);
    curve.AddKeyAt(1.0f, 1.0f);
    modules.emission.burstCount = EmissionModule::kMaxBursts;
    for (int32_t i = 0; i < EmissionModule::kMaxBursts; ++i)
        modules.emission.bursts[i].time = 0.5f * float(i);
    modules.initial.startSize.Reset(kMinMaxCurveTwoCurves, 2.0f);
    modules.initial.startSize.EditMinCurve() = curve;
    modules.initial.startSize.EditMaxCurve() = curve;
    modules.initial.startColor.Reset(kMinMaxGradientTwoGradients);
    modules.shape.SetEnabled(true);
    modules.shape.mesh = system.GetInstanceID();
    modules.size.SetEnabled(true);
    modules.color.SetEnabled(true);
    modules.uv.sprites.push_back(system.GetInstanceID());
    modules.collision.planes[2] = system.GetInstanceID();
    modules.sub.subEmitters.push_back(ParticleSubEmitterEntry{system.GetInstanceID(), 2, 3});
    modules.lights.light = system.GetInstanceID();
    modules.trail.SetEnabled(true);
    modules.trail.colorOverTrail.Reset(kMinMaxGradientRandomColor);
    modules.customData.mode[0] = 1;
    modules.customData.vector0Y.Reset(kMinMaxCurveCurve, 3.0f);
    write("prewarm-curve");
    // Every curve and gradient mode in the values this target evaluates.
    modules.ResetAll();
    for (int16_t mode = kMinMaxCurveScalar; mode <= kMinMaxCurveTwoScalars; ++mode)
        modules.emission.bursts[mode].countCurve.Reset(mode, 3.0f);
    modules.emission.burstCount = 4;
    modules.emission.rateOverTime.Reset(kMinMaxCurveTwoCurves, 40.0f);
    modules.initial.startLifetime.Reset(kMinMaxCurveCurve, 2.0f);
    modules.initial.startColor.Reset(kMinMaxGradientTwoColors);
    modules.color.gradient.Reset(kMinMaxGradientTwoGradients);
    modules.color.gradient.GetMaxGradient()->m_Mode = kGradientModeFixed;
    modules.colorBySpeed.gradient.Reset(kMinMaxGradientRandomColor);
    modules.customData.color0.Reset(kMinMaxGradientGradient);
    modules.customData.mode[1] = 2;
    modules.customData.color1.Reset(kMinMaxGradientTwoGradients);
    // Mixed curve modes in the velocity modules, an empty speed range, a limit per axis.
    modules.force.x.Reset(kMinMaxCurveTwoCurves, 2.0f);
    modules.force.y.Reset(kMinMaxCurveScalar, -1.0f);
    modules.force.z.Reset(kMinMaxCurveTwoScalars, 3.0f);
    modules.clampVelocity.separateAxis = true;
    modules.clampVelocity.dampen = 0.5f;
    modules.clampVelocity.x.Reset(kMinMaxCurveCurve, 1.0f);
    modules.clampVelocity.drag.Reset(kMinMaxCurveTwoScalars, 1.0f);
    modules.inheritVelocity.mode = 0;
    modules.inheritVelocity.curve.Reset(kMinMaxCurveCurve, 1.0f);
    modules.colorBySpeed.range = Vector2f(2.0f, 2.0f);
    write("every-mode");
    // A cone volume in burst spread with every direction modifier, every lifetime and speed module,
    // and a three-octave noise with separate axes, remap, rotation and size.
    modules.ResetAll();
    modules.shape.SetEnabled(true);
    modules.shape.type = ShapeModule::kShapeConeVolume;
    modules.shape.arc.mode = 3;
    modules.shape.alignToDirection = true;
    modules.shape.randomDirectionAmount = 0.5f;
    modules.shape.sphericalDirectionAmount = 0.5f;
    modules.shape.randomPositionAmount = 0.25f;
    modules.size.SetEnabled(true);
    modules.sizeBySpeed.SetEnabled(true);
    modules.rotation.SetEnabled(true);
    modules.rotation.separateAxes = true;
    modules.rotationBySpeed.SetEnabled(true);
    modules.noise.SetEnabled(true);
    modules.noise.octaves = 3;
    modules.noise.separateAxes = true;
    modules.noise.remapEnabled = true;
    modules.noise.rotationAmount.Reset(kMinMaxCurveScalar, 1.0f);
    modules.noise.sizeAmount.Reset(kMinMaxCurveScalar, 1.0f);
    write("shape-and-noise");
    // A sub-emitter list naming the system itself, nothing, a repeat, and types and properties
    // outside the tables.
    modules.ResetAll();
    modules.sub.SetEnabled(true);
    for (const ParticleSubEmitterEntry& entry : {ParticleSubEmitterEntry{system.GetInstanceID(), 0, 15},
             ParticleSubEmitterEntry{0, 1, 2}, ParticleSubEmitterEntry{system.GetInstanceID(), 0, 1},
             ParticleSubEmitterEntry{system.GetInstanceID(), -3, 8}, ParticleSubEmitterEntry{system.GetInstanceID(), 9, -1}})
        modules.sub.subEmitters.push_back(entry);
    write("sub-emitters");
    DestroyObjectInstance(&system);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const ParticleSystemFuzzState& state = FuzzObjectState<ParticleSystemFuzzState>();
    if (const char* folder = std::getenv("QUELT_FUZZ_WRITE_SEEDS"))
    {
        WriteSeeds(folder);
        std::_Exit(0);
    }
    if (size == 0)
        return 0;
    const int64_t particleBytes = GetMemoryLabelLiveBytes(kMemParticles);
    const int64_t jobBytes = GetMemoryLabelLiveBytes(kMemTempJobAlloc);

    ParticleSystem& system = NewSystem();
    system.Reset();
    const bool read = Read(state, system, data[0], data + 1, size - 1);
    // A read reference may name any object: the system stays on no GameObject.
    system.SetGameObjectInternal(nullptr);
    if (read)
    {
        system.CheckConsistency();
        CheckSettings(system.GetReadOnlyState());
        CheckModules(system.GetModules());
        CheckSubEmitters(system);
        EvaluateValues(system);
        Exercise(system);
        RunModulePasses(system);
    }
    DestroyObjectInstance(&system);
    if (read)
        RunWholeUpdates(state, data[0], data + 1, size - 1);
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemParticles) == particleBytes, "particle memory outlived the system");
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemTempJobAlloc) == jobBytes, "job scratch memory outlived the read");
    return 0;
}
