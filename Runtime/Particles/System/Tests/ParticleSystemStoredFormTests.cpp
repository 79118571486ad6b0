/*
 * Checks what a particle system writes to storage and what it holds after reading that back. A
 * test changes the settings or modules of one system, stores it as a type tree plus bytes, and
 * reads the bytes into a fresh system, either straight through or checked against the tree. Both
 * writing and reading clamp the values they touch, so several tests are about when a value is
 * changed, not just whether it survives. The fixture owns the systems it makes and expects the
 * particle memory to return to its starting level.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"

namespace
{
// Bare systems (no GameObject) written by the class itself and read back into fresh ones.
class ParticleSystemStoredFormTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        m_ParticleBytes = GetMemoryManager().GetLiveBytes(kMemParticles);
    }
    void TearDown() override
    {
        // These systems have no GameObject that would take them down, so each is destroyed
        // directly, and this has to come before the byte count is compared.
        for (ParticleSystem* system : m_Systems)
            DestroyObjectInstance(system);
        EXPECT_EQ(GetMemoryManager().GetLiveBytes(kMemParticles), m_ParticleBytes);
    }

    // The fixture keeps the pointer and destroys the system in TearDown, so a test must not
    // destroy it. The list holds pointers, so references handed out earlier stay valid as more
    // systems are added.
    ParticleSystem& NewSystem()
    {
        auto* system = static_cast<ParticleSystem*>(CreateObjectOfType(ParticleSystem::GetClassTypeRecord()));
        EXPECT_NE(system, nullptr);
        m_Systems.push_back(system);
        return *system;
    }

    // The tree gives the layout and the bytes give the values, and a type-checked read needs both
    // from the same system. Writing also clamps the live system, so settings compared after this
    // call are the clamped ones.
    StoredObject Store(ParticleSystem& system)
    {
        StoredObject stored;
        BuildStoredTree(stored.tree, system, "ParticleSystem");
        stored.bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(system);
        return stored;
    }

    FileReferenceScope m_References;
    int64_t m_ParticleBytes = 0;
    std::vector<ParticleSystem*> m_Systems;
};

// The start delay is compared by mode and its two scalars only. That is enough for constant modes;
// a delay that uses curves needs its keys checked separately.
void ExpectSameSettings(const ParticleSystemReadOnlyState& a, const ParticleSystemReadOnlyState& b)
{
    EXPECT_EQ(a.lengthInSec, b.lengthInSec);
    EXPECT_EQ(a.simulationSpeed, b.simulationSpeed);
    EXPECT_EQ(a.stopAction, b.stopAction);
    EXPECT_EQ(a.looping, b.looping);
    EXPECT_EQ(a.prewarm, b.prewarm);
    EXPECT_EQ(a.playOnAwake, b.playOnAwake);
    EXPECT_EQ(a.useUnscaledTime, b.useUnscaledTime);
    EXPECT_EQ(a.autoRandomSeed, b.autoRandomSeed);
    EXPECT_EQ(a.useRigidbodyForVelocity, b.useRigidbodyForVelocity);
    EXPECT_EQ(a.startDelay.GetMode(), b.startDelay.GetMode());
    EXPECT_EQ(a.startDelay.GetScalar(), b.startDelay.GetScalar());
    EXPECT_EQ(a.startDelay.GetMinScalar(), b.startDelay.GetMinScalar());
    EXPECT_EQ(a.moveWithTransform, b.moveWithTransform);
    EXPECT_EQ(a.moveWithCustomTransform, b.moveWithCustomTransform);
    EXPECT_EQ(a.scalingMode, b.scalingMode);
    EXPECT_EQ(a.randomSeed, b.randomSeed);
}
} // namespace

TEST_F(ParticleSystemStoredFormTest, TheMainSettingsComeBackThroughBothReads)
{
    ParticleSystem& written = NewSystem();
    ParticleSystemReadOnlyState& settings = written.GetReadOnlyState();
    settings.lengthInSec = 3.5f;
    settings.simulationSpeed = 2.0f;
    settings.stopAction = kParticleStopActionDestroy;
    settings.looping = false;
    settings.playOnAwake = false;
    settings.useUnscaledTime = true;
    settings.autoRandomSeed = false;
    settings.useRigidbodyForVelocity = false;
    // The second scalar is set apart from the first, 0.5 against 2, so a read that mixed up the
    // two or dropped one would be noticed.
    settings.startDelay.Reset(kMinMaxCurveTwoScalars, 2.0f);
    settings.startDelay.SetMinScalar(0.5f);
    settings.moveWithTransform = kParticleSimulationCustom;
    // The ID is only compared as a number after the read, so the ID of another bare system serves
    // here although the field is stored as a reference to a Transform.
    settings.moveWithCustomTransform = NewSystem().GetInstanceID();
    settings.scalingMode = 2;
    settings.randomSeed = 0xDEADBEEFu;
    const StoredObject stored = Store(written);

    const TypeTreeIterator root = stored.tree.Root();
    std::vector<std::string> names;
    for (TypeTreeIterator child = root.FirstChild(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    // The order matters as much as the names: a straight binary read takes the bytes in sequence
    // and has no names to go by.
    const std::vector<std::string> expected = {"m_GameObject", "lengthInSec", "simulationSpeed", "stopAction", "looping",
        "prewarm", "playOnAwake", "useUnscaledTime", "autoRandomSeed", "useRigidbodyForVelocity", "startDelay",
        "moveWithTransform", "moveWithCustomTransform", "scalingMode", "randomSeed"};
    // The modules follow; their own test checks them.
    ASSERT_GE(names.size(), expected.size());
    // Cuts off the modules so that the comparison covers the main settings alone. The assert
    // before it makes sure this shortens the list and does not pad it with empty names.
    names.resize(expected.size());
    EXPECT_EQ(names, expected);
    EXPECT_STREQ(FindStoredChild(root, "startDelay").Type(), "MinMaxCurve");
    EXPECT_STREQ(FindStoredChild(root, "moveWithCustomTransform").Type(), "PPtr<Transform>");

    // The same bytes go through both readers, each into its own fresh system, so neither result
    // can lean on values the other has left behind.
    ParticleSystem& binary = NewSystem();
    EXPECT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(stored.bytes, binary).outOfRange);
    ExpectSameSettings(binary.GetReadOnlyState(), settings);
    ParticleSystem& checked = NewSystem();
    EXPECT_FALSE(ReadTypeChecked(stored.tree, stored.bytes, checked, 0, nullptr, "ParticleSystem").outOfRange);
    ExpectSameSettings(checked.GetReadOnlyState(), settings);
}

TEST_F(ParticleSystemStoredFormTest, StoredValuesOutOfRangeAreBroughtIntoRangeByTheLoadCheck)
{
    struct Case
    {
        const char* name;
        float length;
        float speed;
        bool looping;
        bool prewarm;
        float startDelay;
        int16_t startDelayMode;
        float expectedLength;
        float expectedSpeed;
        bool expectedPrewarm;
        float expectedStartDelay;
    };
    // Each row breaks one or two rules. Length is held within 0.1 to 100000 and speed within 0 to
    // 100, so a speed of -3 becomes 0. Prewarm survives only with looping, and when it does it
    // forces the start delay from 2 to 0; without looping the delay of 2 stays.
    const Case cases[] = {
        {"too short and too fast", 0.05f, 200.0f, true, false, 1.0f, kMinMaxCurveScalar, 0.1f, 100.0f, false, 1.0f},
        {"too long, negative speed", 1e9f, -3.0f, true, false, 0.0f, kMinMaxCurveScalar, 100000.0f, 0.0f, false, 0.0f},
        {"prewarm without looping", 5.0f, 1.0f, false, true, 2.0f, kMinMaxCurveScalar, 5.0f, 1.0f, false, 2.0f},
        {"prewarm starts at once", 5.0f, 1.0f, true, true, 2.0f, kMinMaxCurveScalar, 5.0f, 1.0f, true, 0.0f},
        {"negative start delay", 5.0f, 1.0f, true, false, -4.0f, kMinMaxCurveScalar, 5.0f, 1.0f, false, 0.0f},
        {"unknown delay mode reads as constant", 5.0f, 1.0f, true, false, 1.5f, 9, 5.0f, 1.0f, false, 1.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleSystem& written = NewSystem();
        ParticleSystemReadOnlyState& settings = written.GetReadOnlyState();
        settings.lengthInSec = c.length;
        settings.simulationSpeed = c.speed;
        settings.looping = c.looping;
        settings.prewarm = c.prewarm;
        settings.startDelay.Reset(kMinMaxCurveScalar, c.startDelay);
        // Has to follow Reset, which sets a mode of its own and would overwrite the unknown mode 9
        // of the last row.
        settings.startDelay.SetMode(c.startDelayMode);
        const StoredObject stored = Store(written);

        ParticleSystem& read = NewSystem();
        ASSERT_FALSE(ReadTypeChecked(stored.tree, stored.bytes, read, 0, nullptr, "ParticleSystem").outOfRange);
        // The read has already clamped by now, so the expected values are the result of the read
        // and this check together; the test does not tell which of them moved a value.
        read.CheckConsistency();
        const ParticleSystemReadOnlyState& loaded = read.GetReadOnlyState();
        EXPECT_EQ(loaded.lengthInSec, c.expectedLength);
        EXPECT_EQ(loaded.simulationSpeed, c.expectedSpeed);
        EXPECT_EQ(loaded.prewarm, c.expectedPrewarm);
        // Holds for the last row too, where mode 9 went in: it ends up as a plain constant with
        // its scalar of 1.5 kept.
        EXPECT_EQ(loaded.startDelay.GetMode(), kMinMaxCurveScalar);
        EXPECT_EQ(loaded.startDelay.GetScalar(), c.expectedStartDelay);
    }
}

TEST_F(ParticleSystemStoredFormTest, AStoredCurveDelayKeepsItsKeysAndItsForm)
{
    ParticleSystem& written = NewSystem();
    MinMaxCurve& delay = written.GetReadOnlyState().startDelay;
    delay.Reset(kMinMaxCurveCurve, 3.0f);
    AnimationCurveFloat& curve = delay.EditMaxCurve();
    // Starts from an empty curve, so the count of two keys checked after the read comes from the
    // two added here and from nothing Reset may have put in.
    curve = AnimationCurveFloat();
    curve.AddKeyAt(0.0f, 0.0f);
    curve.AddKeyAt(1.0f, 2.0f);
    // The keys were edited in place through the reference, so the flag is refreshed by hand before
    // the system is stored.
    delay.RefreshOptimizedFlag();
    const StoredObject stored = Store(written);

    ParticleSystem& read = NewSystem();
    ASSERT_FALSE(ReadTypeChecked(stored.tree, stored.bytes, read, 0, nullptr, "ParticleSystem").outOfRange);
    const MinMaxCurve& loaded = read.GetReadOnlyState().startDelay;
    EXPECT_EQ(loaded.GetMode(), kMinMaxCurveCurve);
    // An assert and not an expectation, because the next check dereferences the pointer.
    ASSERT_NE(loaded.GetMaxCurve(), nullptr);
    EXPECT_EQ(loaded.GetMaxCurve()->curve.GetKeyCount(), 2);
    EXPECT_EQ(loaded.GetMinCurve(), nullptr) << "an empty stored curve creates none";
    EXPECT_TRUE(loaded.IsOptimized());
    // The curve runs from 0 to 2 and is 1 halfway; times the scalar of 3 that gives 3. A lost
    // scalar would give 1.
    EXPECT_FLOAT_EQ(loaded.Evaluate(0.5f, 0.0f), 3.0f);
}

TEST_F(ParticleSystemStoredFormTest, AWriteStoresTheLiveValueThenClampsIt)
{
    ParticleSystem& written = NewSystem();
    written.GetReadOnlyState().lengthInSec = 0.05f;
    // The first write stores 0.05 and only then raises the live length to 0.1. The second write
    // therefore stores 0.1, and the third matches it because nothing is left to clamp.
    const std::vector<uint8_t> first = WriteStoredBytes<BinaryStreamWriteTransfer>(written);
    EXPECT_EQ(written.GetReadOnlyState().lengthInSec, 0.1f) << "the write runs the clamps after storing";
    const std::vector<uint8_t> second = WriteStoredBytes<BinaryStreamWriteTransfer>(written);
    const std::vector<uint8_t> third = WriteStoredBytes<BinaryStreamWriteTransfer>(written);
    EXPECT_NE(first, second) << "0.05 was stored as it was held";
    EXPECT_EQ(second, third);

    ParticleSystem& read = NewSystem();
    // Uses the first bytes, which still hold 0.05, so the 0.1 found afterwards can only come from
    // the clamp in the read.
    ASSERT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(first, read).outOfRange);
    EXPECT_EQ(read.GetReadOnlyState().lengthInSec, 0.1f) << "every read clamps again";
}

TEST_F(ParticleSystemStoredFormTest, AReadThatChangesTheScalingModeAsksForATransformRefresh)
{
    ParticleSystem& written = NewSystem();
    written.GetReadOnlyState().scalingMode = 1;
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(written);

    ParticleSystem& changed = NewSystem();
    changed.GetReadOnlyState().scalingMode = 0;
    // Cleared by hand so that a set flag after the read can only be the work of the read. The
    // stored mode is 1 and this system holds 0, so the first read changes it; the second finds 1
    // already there.
    changed.GetState().transformDirty = false;
    ASSERT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(bytes, changed).outOfRange);
    EXPECT_TRUE(changed.GetState().transformDirty);
    ASSERT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(bytes, changed).outOfRange);
    EXPECT_TRUE(changed.GetState().transformDirty) << "a read never clears the flag";

    // The counterpart: the mode already equals the stored 1, so the read changes nothing and must
    // leave the flag down.
    ParticleSystem& same = NewSystem();
    same.GetReadOnlyState().scalingMode = 1;
    same.GetState().transformDirty = false;
    ASSERT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(bytes, same).outOfRange);
    EXPECT_FALSE(same.GetState().transformDirty);
}

namespace
{
// A stored system of the current version that holds only two of its modules.
struct StoredSystemWithTwoModules
{
    InitialModule initial;
    EmissionModule emission;

    // Names itself like the real class, so that the tree built from it can be read into a
    // ParticleSystem.
    static const char* GetTypeString() { return "ParticleSystem"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(5);
        // The field names must be the ones ParticleSystem stores its modules under, because the
        // type-checked read pairs stored data with members by name.
        transfer.Transfer(initial, "InitialModule");
        transfer.Transfer(emission, "EmissionModule");
    }
};
} // namespace

TEST_F(ParticleSystemStoredFormTest, ModulesTheStoredDataLacksKeepTheirValuesAndStillRunTheirClamps)
{
    StoredSystemWithTwoModules stored;
    // The modules stand alone here with no system around them, so the test resets them itself
    // before writing.
    stored.initial.Reset();
    stored.emission.Reset();
    stored.emission.rateOverTime.Reset(kMinMaxCurveScalar, 42.0f);
    TypeTree tree(kMemTempAlloc);
    BuildStoredTree(tree, stored, "ParticleSystem");
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(stored);

    ParticleSystem& read = NewSystem();
    ParticleSystemModules& modules = read.GetModules();
    modules.noise.SetEnabled(true);
    // Nine octaves lie above the limit of 4, while the frequency and the trail ratio are in range.
    // After the read, octaves shows whether the clamps ran and the other two show that the values
    // were otherwise left alone.
    modules.noise.octaves = 9;
    modules.noise.frequency = 0.75f;
    modules.trail.ratio = 0.5f;
    // Only the type-checked read can do this: it sees from the tree what is absent, where a
    // straight binary read would take the next bytes for the missing fields.
    ASSERT_FALSE(ReadTypeChecked(tree, bytes, read, 0, nullptr, "ParticleSystem").outOfRange);
    EXPECT_EQ(modules.emission.rateOverTime.GetScalar(), 42.0f) << "the stored module is read";
    EXPECT_TRUE(modules.noise.GetEnabled()) << "a module the data lacks keeps what it held";
    EXPECT_EQ(modules.noise.frequency, 0.75f);
    EXPECT_EQ(modules.trail.ratio, 0.5f);
    EXPECT_EQ(modules.noise.octaves, 4) << "its clamps still run";
}

TEST_F(ParticleSystemStoredFormTest, TheModulesFollowTheMainSettingsInTheirStoredOrder)
{
    ParticleSystem& system = NewSystem();
    const StoredObject stored = Store(system);
    std::vector<std::string> names;
    for (TypeTreeIterator child = stored.tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    // Fifteen main settings, counting m_GameObject, then 22 modules. Adding a stored field to
    // either group changes this sum and the offset used to split the list.
    ASSERT_EQ(names.size(), 15u + 22u);
    const std::vector<std::string> modules(names.begin() + 15, names.end());
    const std::vector<std::string> expected = {"InitialModule", "ShapeModule", "EmissionModule", "SizeModule", "RotationModule",
        "ColorModule", "UVModule", "VelocityModule", "InheritVelocityModule", "ForceModule", "ExternalForcesModule",
        "ClampVelocityModule", "NoiseModule", "SizeBySpeedModule", "RotationBySpeedModule", "ColorBySpeedModule",
        "CollisionModule", "TriggerModule", "SubModule", "LightsModule", "TrailModule", "CustomDataModule"};
    EXPECT_EQ(modules, expected);
    for (TypeTreeIterator child = stored.tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
    {
        // The main settings have no "Module" in their names and are passed over, as their types
        // differ from their names.
        if (std::string(child.Name()).find("Module") != std::string::npos)
        {
            EXPECT_STREQ(child.Type(), child.Name()) << "each module under its class name";
        }
    }
}
