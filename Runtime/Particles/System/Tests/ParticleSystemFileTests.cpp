/*
 * Loads particle systems out of whole serialized files and compares the settings that arrive with
 * the ones that were stored. One test writes live systems with the fixture writer, loads them
 * back, checks single values and then writes them again to compare bytes. The other builds bytes
 * and a type tree from a struct laid out like the first stored form and checks how they convert to
 * the current settings. Both go through the fixture's Load, which writes a scratch file and
 * resolves an object in it by its path ID. The fixture destroys the remaining systems after each
 * test and then checks that particle memory is back at its starting level.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Modules/Tests/OlderModuleForms.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/CacheIO/Tests/ScratchFileFixture.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// Given to the fixture along with raw bytes, where no live object can supply its class. It has to
// be the ID that loading maps to ParticleSystem, or Load's cast yields null.
constexpr int32_t kParticleSystemClassID = 198;

// A particle system of the first stored form as a file holds it: the main settings of version 1,
// the initial module with its own inherited-velocity factor, a shape module of version 3 and an
// emission module of version 1. The modules it lacks keep their defaults on load.
struct FirstFormSystem
{
    // Carries only the velocity factor. The current form keeps this value in a module of its own,
    // so after loading it is looked for in inheritVelocity, not in initial.
    struct Initial
    {
        float inheritVelocity = 0.25f;
        static const char* GetTypeString() { return "InitialModule"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(1);
            transfer.Transfer(inheritVelocity, "inheritVelocity");
        }
    };
    // A plain float here and a MinMaxCurve in the current settings, so loading has to turn 2.5
    // into a scalar curve.
    float startDelay = 2.5f;
    bool moveWithTransform = false;
    int32_t scalingMode = 0;
    int32_t randomSeed = 7;
    Initial initial;
    OlderShapeModule shape;
    StoredEmission emission;

    // Poses under the real class's name, since this struct stands in for a stored ParticleSystem.
    static const char* GetTypeString() { return "ParticleSystem"; }
    // Both the type tree and the bytes are produced by running this one method, so they agree on
    // names and order. Moving or renaming a field changes the stored form that the test feeds to
    // the loader.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(startDelay, "startDelay");
        transfer.Transfer(moveWithTransform, "moveWithTransform");
        // Pads after the bool, so the integers that follow start aligned again.
        transfer.Align();
        transfer.Transfer(scalingMode, "scalingMode");
        transfer.Transfer(randomSeed, "randomSeed");
        transfer.Transfer(initial, "InitialModule");
        transfer.Transfer(shape, "ShapeModule");
        transfer.Transfer(emission, "EmissionModule");
    }
};

// Systems written into whole files by the fixture writer and loaded by the stored-object manager,
// as a player loads a scene's particle systems.
class ParticleSystemFileTest : public ScratchFileTest
{
protected:
    void SetUp() override
    {
        ScratchFileTest::SetUp();
        SetUpObjectModelForTest().Build();
        CreateStoredObjectManager();
        // Taken last, once the object model and the manager exist, so that only what a test itself
        // leaves behind can shift the figure.
        m_ParticleBytes = GetMemoryManager().GetLiveBytes(kMemParticles);
    }
    void TearDown() override
    {
        // Pending loads are brought in first, so that the search below also finds those systems.
        GetStoredObjectManager()->IntegrateAllPending();
        // The systems are gathered in full before the first is destroyed, so the search is over by
        // the time objects start to disappear.
        dynamic_array<Object*> objects(kMemTempAlloc);
        FindObjectsOfType(ParticleSystem::GetClassTypeRecord(), objects);
        for (Object* object : objects)
            DestroyObjectInstance(object);
        DestroyStoredObjectManager();
        // Compared after the systems and the manager are gone but before the object model is taken
        // down. A system that leaks particle memory fails here, whichever test made it.
        EXPECT_EQ(GetMemoryManager().GetLiveBytes(kMemParticles), m_ParticleBytes);
        TearDownObjectModelForTest();
        ScratchFileTest::TearDown();
    }
    static ParticleSystem* Make()
    {
        return static_cast<ParticleSystem*>(CreateObjectOfType(ParticleSystem::GetClassTypeRecord()));
    }
    // Writes the bytes to a new scratch file and returns the system stored under pathID, or null
    // if the resolved object is not a ParticleSystem. The counter gives names such as particles0
    // and particles1, so path ID 1 can be used again in each file without meaning an earlier
    // file's object. The result stays alive until it is destroyed, at the latest in TearDown.
    ParticleSystem* Load(const std::vector<uint8_t>& bytes, int64_t pathID)
    {
        m_LastPath = WriteScratchFile("particles" + std::to_string(m_Files++), bytes);
        return dynamic_cast<ParticleSystem*>(ResolveInstanceID(InstanceIDInLastFile(pathID)));
    }
    // Looks the ID up in the file most recently passed to Load, so it must be called after that
    // Load and before the next one.
    int32_t InstanceIDInLastFile(int64_t localID) const
    {
        return GetStoredObjectManager()->GetInstanceIDForPathAndLocalID(core::string(m_LastPath.c_str()), localID);
    }

    int64_t m_ParticleBytes = 0;
    int m_Files = 0;
    std::string m_LastPath;
};

void SetTwoScalars(MinMaxCurve& curve, float low, float high)
{
    curve.Reset(kMinMaxCurveTwoScalars, high);
    curve.SetMinScalar(low);
}

// Makes a curve with two keys, 0.25 at time 0 and 0.75 at time 1, multiplied by scale. With a
// scale of 4 it evaluates to 0.75 * 4 = 3 at time 1.
void SetRamp(MinMaxCurve& curve, float scale)
{
    curve.Reset(kMinMaxCurveCurve, scale);
    AnimationCurveFloat& keys = curve.EditMaxCurve();
    // Drops whatever keys the curve has, so that exactly the two added below remain.
    keys = AnimationCurveFloat();
    keys.AddKeyAt(0.0f, 0.25f);
    keys.AddKeyAt(1.0f, 0.75f);
    // The keys were edited through a reference, so the flag derived from them is brought up to
    // date afterwards.
    curve.RefreshOptimizedFlag();
}

// Settings off their defaults in the main settings and in the value, emission, shape, lifetime,
// speed, noise and sub-emitter modules; `child` is the sub-emitter the system names.
void MakeDistinct(ParticleSystem& system, const ParticleSystem& child)
{
    ParticleSystemReadOnlyState& main = system.GetReadOnlyState();
    main.lengthInSec = 3.0f;
    main.simulationSpeed = 1.5f;
    main.looping = false;
    main.prewarm = false;
    main.autoRandomSeed = false;
    main.randomSeed = 4321;
    main.moveWithTransform = kParticleSimulationWorld;
    SetTwoScalars(main.startDelay, 0.25f, 0.5f);
    ParticleSystemModules& m = system.GetModules();
    SetTwoScalars(m.initial.startLifetime, 1.0f, 2.0f);
    SetRamp(m.initial.startSpeed, 4.0f);
    m.initial.startColor.Reset(kMinMaxGradientTwoColors);
    m.initial.startColor.SetMinColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    m.initial.size3D = true;
    SetTwoScalars(m.initial.startSizeY, 0.5f, 1.5f);
    m.initial.maxNumParticles = 321;
    m.initial.gravityModifier.Reset(kMinMaxCurveScalar, 0.5f);
    m.shape.type = ShapeModule::kShapeBoxShell;
    m.shape.scale = Vector3f(2.0f, 3.0f, 4.0f);
    m.shape.randomDirectionAmount = 0.5f;
    m.shape.arc.mode = 3;
    m.shape.arc.spread = 0.25f;
    m.emission.rateOverTime.Reset(kMinMaxCurveScalar, 40.0f);
    m.emission.burstCount = 3;
    // Every slot gets different values, so mixed-up slots would show. Slot 2 gets time 1.0, counts
    // from 3 to 6 and 3 cycles.
    for (int32_t i = 0; i < 3; ++i)
    {
        m.emission.bursts[i].time = 0.5f * float(i);
        SetTwoScalars(m.emission.bursts[i].countCurve, float(i + 1), float(i + 4));
        m.emission.bursts[i].cycleCount = uint32_t(i + 1);
        m.emission.bursts[i].repeatInterval = 0.25f;
    }
    m.size.SetEnabled(true);
    SetRamp(m.size.curve, 1.0f);
    m.rotation.SetEnabled(true);
    SetTwoScalars(m.rotation.curve, 0.5f, 1.0f);
    m.velocity.SetEnabled(true);
    m.velocity.inWorldSpace = false;
    SetTwoScalars(m.velocity.z, -1.0f, 2.0f);
    m.sizeBySpeed.SetEnabled(true);
    m.sizeBySpeed.range = Vector2f(1.0f, 5.0f);
    m.rotationBySpeed.SetEnabled(true);
    m.rotationBySpeed.range = Vector2f(2.0f, 6.0f);
    m.noise.SetEnabled(true);
    m.noise.frequency = 2.0f;
    m.noise.octaves = 2;
    m.noise.quality = 1;
    SetTwoScalars(m.noise.sizeAmount, 0.25f, 0.5f);
    m.sub.SetEnabled(true);
    // Type 1 and properties 3 differ from each other, so a swap of the two fields on loading would
    // be noticed.
    m.sub.subEmitters.push_back(ParticleSubEmitterEntry{child.GetInstanceID(), 1, 3});
}
} // namespace

TEST_F(ParticleSystemFileTest, AFileRoundTripKeepsEveryModuleAndIsByteIdenticalInEitherOrderWithAndWithoutTypeTrees)
{
    struct Row
    {
        const char* name;
        bool typeTrees;
        bool bigEndian;
    };
    const Row rows[] = {
        {"machine order, type trees", true, false},
        {"machine order, no type trees", false, false},
        // The other order is read only type-checked.
        {"other order, type trees", true, true},
    };
    constexpr int64_t kSystem = 1;
    constexpr int64_t kChild = 2;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        ParticleSystem* source = Make();
        ParticleSystem* child = Make();
        MakeDistinct(*source, *child);
        // The child's instance ID is not the same in the first and second write. Mapping it to
        // path ID 2 stores the reference by its place in the file, without which the two byte
        // arrays could not be expected to match.
        auto write = [&](ParticleSystem& system, ParticleSystem& sub) {
            SerializedFileFixture fixture;
            fixture.typeTrees = row.typeTrees;
            fixture.bigEndian = row.bigEndian;
            fixture.MapReference(sub.GetInstanceID(), 0, kChild);
            fixture.AddObject(system, kSystem);
            fixture.AddObject(sub, kChild);
            return WriteSerializedFile(fixture);
        };
        const std::vector<uint8_t> firstBytes = write(*source, *child);
        ASSERT_FALSE(firstBytes.empty());
        // The originals go before the file is loaded, so what is checked below can only have come
        // from the file.
        DestroyObjectInstance(source);
        DestroyObjectInstance(child);

        // Starts after the first write, so it covers loading and must still be empty once the
        // values are checked.
        LogCapture capture;
        ParticleSystem* loaded = Load(firstBytes, kSystem);
        ASSERT_NE(loaded, nullptr);
        auto* loadedChild = dynamic_cast<ParticleSystem*>(ResolveInstanceID(InstanceIDInLastFile(kChild)));
        ASSERT_NE(loadedChild, nullptr);
        const ParticleSystemReadOnlyState& main = loaded->GetReadOnlyState();
        EXPECT_EQ(main.lengthInSec, 3.0f);
        EXPECT_EQ(main.simulationSpeed, 1.5f);
        EXPECT_FALSE(main.looping);
        EXPECT_EQ(main.randomSeed, 4321u);
        EXPECT_EQ(main.moveWithTransform, kParticleSimulationWorld);
        EXPECT_EQ(main.startDelay.GetMinScalar(), 0.25f);
        const ParticleSystemModules& m = loaded->GetModules();
        EXPECT_EQ(m.initial.startLifetime.GetMode(), kMinMaxCurveTwoScalars);
        EXPECT_EQ(m.initial.startSpeed.GetMode(), kMinMaxCurveCurve);
        EXPECT_EQ(m.initial.startSpeed.Evaluate(1.0f, 1.0f), 3.0f);
        EXPECT_EQ(m.initial.startColor.GetMinColor(), ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
        EXPECT_TRUE(m.initial.size3D);
        EXPECT_EQ(m.initial.startSizeY.GetScalar(), 1.5f);
        EXPECT_EQ(m.initial.maxNumParticles, 321);
        EXPECT_EQ(m.shape.type, ShapeModule::kShapeBoxShell);
        EXPECT_EQ(m.shape.scale, Vector3f(2.0f, 3.0f, 4.0f));
        EXPECT_EQ(m.shape.arc.mode, 3);
        EXPECT_EQ(m.emission.rateOverTime.GetScalar(), 40.0f);
        ASSERT_EQ(m.emission.burstCount, 3);
        EXPECT_EQ(m.emission.bursts[2].time, 1.0f);
        EXPECT_EQ(m.emission.bursts[2].countCurve.GetMinScalar(), 3.0f);
        EXPECT_EQ(m.emission.bursts[2].cycleCount, 3u);
        EXPECT_TRUE(m.size.GetEnabled());
        EXPECT_EQ(m.size.curve.Evaluate(0.0f, 0.0f), 0.25f);
        EXPECT_EQ(m.rotation.curve.GetMinScalar(), 0.5f);
        EXPECT_EQ(m.velocity.z.GetMinScalar(), -1.0f);
        EXPECT_EQ(m.sizeBySpeed.range, Vector2f(1.0f, 5.0f));
        EXPECT_EQ(m.rotationBySpeed.range, Vector2f(2.0f, 6.0f));
        EXPECT_EQ(m.noise.frequency, 2.0f);
        EXPECT_EQ(m.noise.octaves, 2);
        EXPECT_EQ(m.noise.quality, 1);
        ASSERT_EQ(m.sub.subEmitters.size(), 1u);
        // The stored path ID has to come back as the instance ID of the child loaded from the same
        // file, not that of the destroyed original.
        EXPECT_EQ(m.sub.subEmitters[0].emitter, loadedChild->GetInstanceID());
        EXPECT_EQ(m.sub.subEmitters[0].type, 1);
        EXPECT_EQ(m.sub.subEmitters[0].properties, 3);
        EXPECT_TRUE(capture.Empty()) << (capture.Empty() ? "" : capture.Messages().front());

        // Catches losses the single checks do not look at. A burst's repeatInterval, for example,
        // is not read above, but if it were written and then not loaded, the bytes would differ
        // here.
        EXPECT_EQ(write(*loaded, *loadedChild), firstBytes);
    }
}

TEST_F(ParticleSystemFileTest, AFirstFormFileLoadsIntoTheCurrentSettingsInEitherOrder)
{
    FirstFormSystem older;
    older.shape.version = 3;
    older.shape.type = ShapeModule::kShapeCircle;
    older.emission.version = 1;
    older.emission.rate.Reset(kMinMaxCurveScalar, 6.0f);
    // The minimum and maximum counts differ, 10 to 13 against 20 to 23, so the checks at the end
    // can tell which one was taken.
    for (int i = 0; i < 4; ++i)
    {
        older.emission.counts[i] = 10 + i;
        older.emission.maxCounts[i] = 20 + i;
        older.emission.times[i] = 0.5f * float(i);
    }
    // Two slots in use, stored as elements too; the old counts and times still fill all four.
    older.emission.burstCount = 2;
    older.emission.bursts.resize(2);
    for (const bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian ? "other order" : "machine order");
        // Built anew in each pass, because the swap below changes the bytes in place.
        StoredObject stored;
        BuildStoredTree(stored.tree, older, "ParticleSystem");
        stored.bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(older);
        // The bytes start in machine order. The tree describes the fields to be swapped, and the
        // fixture's flag below must agree with the order the bytes end up in.
        if (bigEndian)
        {
            ASSERT_TRUE(SwapStoredObjectBytes(stored.tree, stored.bytes));
        }
        SerializedFileFixture fixture;
        fixture.bigEndian = bigEndian;
        fixture.AddStoredObject(kParticleSystemClassID, stored.tree, stored.bytes, 1);
        const std::vector<uint8_t> bytes = WriteSerializedFile(fixture);
        ASSERT_FALSE(bytes.empty());

        ParticleSystem* loaded = Load(bytes, 1);
        ASSERT_NE(loaded, nullptr);
        const ParticleSystemReadOnlyState& main = loaded->GetReadOnlyState();
        EXPECT_EQ(main.startDelay.GetMode(), kMinMaxCurveScalar);
        EXPECT_EQ(main.startDelay.GetScalar(), 2.5f);
        // The first form's switch was "simulate in local space": off is world space.
        EXPECT_EQ(main.moveWithTransform, kParticleSimulationWorld);
        // Stored as 0 in the older struct.
        EXPECT_EQ(main.scalingMode, kParticleScalingShape);
        // The first form stores no automatic-seed switch. The stored seed of 7 has to stay in use,
        // so the switch must come out off.
        EXPECT_FALSE(main.autoRandomSeed);
        EXPECT_EQ(main.randomSeed, 7u);
        const ParticleSystemModules& m = loaded->GetModules();
        EXPECT_TRUE(m.inheritVelocity.GetEnabled());
        EXPECT_EQ(m.inheritVelocity.curve.GetScalar(), 0.25f);
        EXPECT_EQ(m.shape.type, ShapeModule::kShapeCircle);
        // The test sets neither radius nor arc on the older shape, so these two values rest on
        // defaults and change with them.
        EXPECT_EQ(m.shape.radius.value, 2.5f);
        EXPECT_EQ(m.shape.arc.value, 90.0f);
        EXPECT_EQ(m.emission.rateOverTime.GetScalar(), 6.0f);
        EXPECT_EQ(m.emission.burstCount, 2);
        // Runs over all four slots although burstCount is 2. Slot 3 must hold a plain count of 13
        // at time 1.5, and the stored maximum of 23 must not turn it into a range.
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(m.emission.bursts[i].countCurve.GetMode(), kMinMaxCurveScalar) << i;
            EXPECT_EQ(m.emission.bursts[i].countCurve.GetScalar(), float(10 + i)) << i;
            EXPECT_EQ(m.emission.bursts[i].time, 0.5f * float(i)) << i;
        }
    }
}
