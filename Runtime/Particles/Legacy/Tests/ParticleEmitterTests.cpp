// The ellipsoid emitter as a component: its registration and loop entry, its stored form in every
// transfer kind, and its frames on a GameObject driven through the module's frame function.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Objects/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Particles/Legacy/EllipsoidParticleEmitter.h"
#include "Runtime/Particles/Legacy/LegacyParticleRandom.h"
#include "Runtime/Particles/Legacy/LegacyParticlesModule.h"
#include "Runtime/Particles/Legacy/LegacyScriptParticles.h"
#include "Runtime/Particles/Legacy/ParticleAnimator.h"
#include "Runtime/Particles/Legacy/Tests/LegacyEmitterTest.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"

namespace
{
using ParticleEmitterTest = LegacyEmitterTest;

// Every stored setting set to a value unlike its default.
void FillSettings(EllipsoidParticleEmitter& emitter)
{
    // Values that differ from the defaults matter for the round trip: a field the transfer left
    // out would come back as its default and change the bytes written afterwards.
    LegacySpawnSettings& spawn = emitter.GetSpawnSettings();
    spawn.minSize = 0.25f;
    spawn.maxSize = 0.75f;
    spawn.minEnergy = 1.5f;
    spawn.maxEnergy = 2.5f;
    spawn.rndVelocity = Vector3f(1.0f, 2.0f, 3.0f);
    spawn.tangentVelocity = Vector3f(4.0f, 5.0f, 6.0f);
    spawn.rndRotation = true;
    spawn.rndAngularVelocity = 45.0f;
    spawn.angularVelocity = 90.0f;
    emitter.SetEmissionRange(7.0f, 9.0f);
    emitter.SetEmitterVelocityScale(0.5f);
    emitter.SetWorldVelocity(Vector3f(-1.0f, 0.0f, 1.0f));
    emitter.SetLocalVelocity(Vector3f(0.0f, 3.0f, 0.0f));
    emitter.SetUseWorldSpace(false);
    emitter.SetOneShot(true);
    emitter.SetEnabled(false);
    LegacyEllipsoidShape shape;
    shape.semiAxes = Vector3f(2.0f, 3.0f, 4.0f);
    shape.minEmitterRange = 0.5f;
    emitter.SetShape(shape);
}

// Pairs the type tree with the bytes, which is what a type-checked read needs. The swapped flag
// affects the byte order of the data; the tree is built the same way in both cases.
StoredObject StoreEmitter(EllipsoidParticleEmitter& emitter, bool swapped = false)
{
    StoredObject stored;
    BuildStoredTree(stored.tree, emitter, "EllipsoidParticleEmitter");
    stored.bytes = swapped ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(emitter)
                           : WriteStoredBytes<BinaryStreamWriteTransfer>(emitter);
    return stored;
}

// The emitter's fields as version 1 stored them: the same list with the larger velocity scale.
struct Version1EmitterLayout
{
    int32_t gameObjectFileID = 0;
    int64_t gameObjectPathID = 0;
    bool enabled = true;
    bool emit = true;
    // Runs parallel to the six names in Transfer: minimum and maximum of size, energy and
    // emission, in that order.
    float sizes[6] = {0.1f, 0.1f, 3.0f, 3.0f, 50.0f, 50.0f};
    Vector3f worldVelocity, localVelocity, rndVelocity;
    // The current reader turns this 2.0 into 0.05, a fortieth of it, when it sees version 1.
    float emitterVelocityScale = 2.0f;
    Vector3f tangentVelocity;
    float angularVelocity = 0.0f;
    float rndAngularVelocity = 0.0f;
    bool rndRotation = false;
    bool worldSpace = true;
    bool oneShot = false;
    Vector3f ellipsoid = Vector3f(1.0f, 1.0f, 1.0f);
    float minEmitterRange = 0.0f;
    // Matches the type name of the current emitter, so the type-checked reader accepts this layout
    // as an older form of the same class.
    static const char* GetTypeString() { return "EllipsoidParticleEmitter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version goes into the stored tree, where the type-checked reader finds it and
        // chooses the conversion.
        transfer.SetVersion(1);
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Transfer(emit, "m_Emit");
        // The two bools take two bytes; padding to four puts the floats that follow on a four-byte
        // boundary.
        transfer.Align();
        // The type-checked read pairs fields by name, so these strings have to match the emitter's
        // stored names exactly.
        const char* names[6] = {"minSize", "maxSize", "minEnergy", "maxEnergy", "minEmission", "maxEmission"};
        for (int i = 0; i < 6; ++i)
            transfer.Transfer(sizes[i], names[i]);
        transfer.Transfer(worldVelocity, "worldVelocity");
        transfer.Transfer(localVelocity, "localVelocity");
        transfer.Transfer(rndVelocity, "rndVelocity");
        transfer.Transfer(emitterVelocityScale, "emitterVelocityScale");
        transfer.Transfer(tangentVelocity, "tangentVelocity");
        transfer.Transfer(angularVelocity, "angularVelocity");
        transfer.Transfer(rndAngularVelocity, "rndAngularVelocity");
        transfer.Transfer(rndRotation, "rndRotation");
        // The stored name really contains spaces and a question mark, and the spelling is part of
        // the format.
        transfer.Transfer(worldSpace, "Simulate in Worldspace?");
        transfer.Transfer(oneShot, "m_OneShot");
        // Three bools need one byte of padding before the ellipsoid's floats.
        transfer.Align();
        transfer.Transfer(ellipsoid, "m_Ellipsoid");
        transfer.Transfer(minEmitterRange, "m_MinEmitterRange");
    }
};
} // namespace

TEST_F(ParticleEmitterTest, TheModuleRegistersTheEmittersAndFillsLoopEntry83AndTheSceneActivationList)
{
    EXPECT_EQ(GetModuleRegistrationHook(kModuleSlotLegacyParticles), &RegisterLegacyParticlesModule);
    const TypeRecord* base = ParticleEmitter::GetClassTypeRecord();
    const TypeRecord* ellipsoid = EllipsoidParticleEmitter::GetClassTypeRecord();
    ASSERT_NE(base, nullptr);
    ASSERT_NE(ellipsoid, nullptr);
    EXPECT_EQ(base->persistentTypeID, 88);
    EXPECT_EQ(ellipsoid->persistentTypeID, 15);
    // The base type is registered so that it can be looked up, but an instance can be made only of
    // the ellipsoid type.
    EXPECT_FALSE(IsCreatableType(base));
    EXPECT_TRUE(IsCreatableType(ellipsoid));
    EXPECT_TRUE(GetModuleCallbacks().initialize.Contains(&LegacyParticlesInitialize));

    // Initialising twice checks that a repeated call leaves the loop entry and the callback in
    // place.
    LegacyParticlesInitialize();
    LegacyParticlesInitialize();
    EXPECT_EQ(GetPlayerLoopSlots().entries[kLegacyParticlesLoopEntry], &LegacyParticlesPlayerLoopUpdate);
    CallbackArray<>& before = GetCallbackRegistry().beforeSceneActivation;
    EXPECT_TRUE(before.Contains(&LegacyParticlesSceneActivated));
    const int count = before.GetCount();
    // The callback list is shared by the whole process, so this removal also keeps the callback
    // from staying behind for later tests.
    before.Unregister(&LegacyParticlesSceneActivated);
    EXPECT_EQ(before.GetCount(), count - 1) << "the entry is there once";
    // The loop entry is global as well and is emptied before the test ends.
    SetPlayerLoopEntry(kLegacyParticlesLoopEntry, nullptr);
}

TEST_F(ParticleEmitterTest, TheStoredFormListsTheFieldsAndRoundTripsByteIdenticallyInEveryKind)
{
    EllipsoidParticleEmitter& written = BareEmitter();
    FillSettings(written);
    const StoredObject stored = StoreEmitter(written);

    // Walks the direct children of the root, so a vector appears as one name without its x, y and
    // z.
    std::vector<std::string> names;
    for (TypeTreeIterator child = stored.tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    const std::vector<std::string> expected = {"m_GameObject", "m_Enabled", "m_Emit", "minSize", "maxSize",
        "minEnergy", "maxEnergy", "minEmission", "maxEmission", "worldVelocity", "localVelocity", "rndVelocity",
        "emitterVelocityScale", "tangentVelocity", "angularVelocity", "rndAngularVelocity", "rndRotation",
        "Simulate in Worldspace?", "m_OneShot", "m_Ellipsoid", "m_MinEmitterRange"};
    EXPECT_EQ(names, expected);
    // Version 2 is the current form; data marked 1 goes through the velocity scale conversion
    // tested further down.
    EXPECT_EQ(stored.tree.Root().GetNode().m_Version, 2);
    // Two bools after the component reference, aligned, 21 floats of settings, three bools, aligned, four floats.
    EXPECT_EQ(stored.bytes.size(), 12u + 4u + 21u * 4u + 4u + 4u * 4u);

    struct Kind
    {
        const char* name;
        bool swapped;
        int read; // 0 binary, 1 type-checked
    };
    // One table drives the three reads. The type-checked read runs on native bytes, and the two
    // binary reads cover both byte orders.
    for (const Kind kind : {Kind{"binary", false, 0}, Kind{"swapped binary", true, 0}, Kind{"type-checked", false, 1}})
    {
        SCOPED_TRACE(kind.name);
        EllipsoidParticleEmitter& read = BareEmitter();
        // The source is stored in the byte order its reader expects; the other order would yield
        // garbage values.
        const StoredObject source = StoreEmitter(written, kind.swapped);
        StoredReadResult result;
        if (kind.read == 1)
            result = ReadTypeChecked(source.tree, source.bytes, read, 0, nullptr, "EllipsoidParticleEmitter");
        else if (kind.swapped)
            result = ReadStoredBytes<SwappedBinaryStreamReadTransfer>(source.bytes, read);
        else
            result = ReadStoredBytes<BinaryStreamReadTransfer>(source.bytes, read);
        EXPECT_FALSE(result.outOfRange);
        // Ending exactly at the last byte shows that the reader consumed the same fields and
        // padding the writer produced.
        EXPECT_EQ(result.endPosition, source.bytes.size());
        EXPECT_EQ(StoreEmitter(read, kind.swapped).bytes, source.bytes);
        // Equal bytes alone would not reveal a value read into the wrong member and written back
        // from there, so a few members are checked by value.
        EXPECT_EQ(read.GetShape().semiAxes.z, 4.0f);
        // The stored 0.5 stays as it is; run through the version 1 conversion it would have become
        // 0.0125.
        EXPECT_EQ(read.GetEmitterVelocityScale(), 0.5f) << "only version 1 is converted";
        EXPECT_FALSE(read.GetEnabled());
    }
}

TEST_F(ParticleEmitterTest, Version1DividesTheVelocityScaleAndShortDataReadsOutOfRange)
{
    Version1EmitterLayout old;
    const StoredObject stored = StoreObject(old);
    EllipsoidParticleEmitter& read = BareEmitter();
    // The read has to be type-checked because the version lives in the tree, and the plain binary
    // reader is given only bytes.
    ASSERT_FALSE(ReadTypeChecked(stored.tree, stored.bytes, read, 0, nullptr, "EllipsoidParticleEmitter").outOfRange);
    // 2.0 / 40 = 0.05. The neighbouring check on the emission maximum shows that a field which
    // kept its meaning passes through unchanged.
    EXPECT_EQ(read.GetEmitterVelocityScale(), 0.05f);
    EXPECT_EQ(read.GetMaxEmission(), 50.0f);

    // Every truncation of the current form is caught by the reader, in both reads.
    EllipsoidParticleEmitter& written = BareEmitter();
    FillSettings(written);
    const StoredObject full = StoreEmitter(written);
    // The lengths cut at different places: 0 has no data, 7 ends inside the 12-byte component
    // reference, 17 ends one byte into minSize, and the full size less one ends inside the last
    // float.
    for (size_t length : {size_t(0), size_t(7), size_t(17), full.bytes.size() - 1})
    {
        SCOPED_TRACE(length);
        const std::vector<uint8_t> shortBytes(full.bytes.begin(), full.bytes.begin() + std::ptrdiff_t(length));
        EllipsoidParticleEmitter& binary = BareEmitter();
        EXPECT_TRUE(ReadStoredBytes<BinaryStreamReadTransfer>(shortBytes, binary).outOfRange);
        EllipsoidParticleEmitter& checked = BareEmitter();
        // The tree is complete and only the data is short, so the failure has to come from the
        // bounds check on the bytes.
        EXPECT_TRUE(ReadTypeChecked(full.tree, shortBytes, checked, 0, nullptr, "EllipsoidParticleEmitter").outOfRange);
    }
}

TEST_F(ParticleEmitterTest, TheFrameEmitsByRateIntoTheReservedCapacityAndOnlyWhenPlayingAndLongEnough)
{
    EllipsoidParticleEmitter& emitter = AddEmitter();
    ASSERT_TRUE(emitter.IsRegistered());
    Frame(0.016);
    // The delta is read back from the time manager so that the oracle multiplies by the very float
    // the emitter uses.
    const float dt = m_Time->GetDeltaTime();
    // Below this limit an emitter skips its update, and the twenty updates that follow would prove
    // nothing.
    ASSERT_GE(dt, 0.0001f);

    // The same plan on a copy of the emission sequence is what the component must follow.
    Rand oracle(kLegacyEmissionRandomSeed);
    float fraction = 0.0f;
    size_t expectedCount = 0;
    // Frame is not called again inside the loop, so all twenty updates see the same delta.
    for (int frame = 0; frame < 20; ++frame)
    {
        UpdateAllParticleEmitters();
        // The oracle draws once per update even though both limits are 50. The emitter draws as
        // well, and the two sequences have to stay in step for the exact comparisons below.
        const float e = LegacyRangedRandom(oracle, 50.0f, 50.0f) * dt + fraction;
        expectedCount += static_cast<size_t>(e);
        // The cast truncates, which equals floor for these non-negative values. With a delta of
        // 0.016 the first update has 0.8 and emits nothing; the second has 1.6, emits one particle
        // and carries 0.6.
        fraction = e - static_cast<float>(static_cast<int>(e));
        EXPECT_EQ(emitter.GetParticles().size(), expectedCount) << frame;
        EXPECT_EQ(emitter.GetEmissionFraction(), fraction) << frame;
    }
    EXPECT_EQ(emitter.GetParticles().capacity(), 151u) << "50 per second for 3 s reserve 151";
    EXPECT_TRUE(emitter.GetUpdateData().hasEverEmitted);
    // This emitter was added without an animator, so nothing has aged its particles, and each
    // still has the little extra life given at birth.
    for (const LegacyParticle& particle : emitter.GetParticles())
        EXPECT_GT(particle.energy, particle.startEnergy);

    // The state is copied before both skipped updates, so one comparison at the end covers the two
    // of them.
    const RandState before = GetLegacyEmissionRandom().GetState();
    SetWorldPlaying(false);
    UpdateAllParticleEmitters();
    // Play is switched back on before the tiny frame, so that each skipped update has exactly one
    // cause.
    SetWorldPlaying(true);
    // 0.00005 s is half the smallest delta an emitter acts on.
    Frame(0.00005);
    ASSERT_LT(m_Time->GetDeltaTime(), 0.0001f);
    UpdateAllParticleEmitters();
    EXPECT_EQ(emitter.GetParticles().size(), expectedCount);
    EXPECT_EQ(GetLegacyEmissionRandom().GetState().x, before.x) << "no draw either";

    // An inactive GameObject leaves the list; a disabled emitter stays listed but does nothing.
    emitter.GetGameObjectPtr()->SetActive(false);
    EXPECT_FALSE(emitter.IsRegistered());
    // Leaving the list also resets the record of having emitted, so a reactivated emitter starts
    // like a new one.
    EXPECT_FALSE(emitter.GetUpdateData().hasEverEmitted);
}

// A one-shot bursts whenever its array is empty at the update. Without an animator the ten
// particles never age, so the second update finds the array occupied and adds nothing.
TEST_F(ParticleEmitterTest, AOneShotEmitsItsBurstOnceWhileParticlesLive)
{
    EllipsoidParticleEmitter& emitter = AddEmitter();
    emitter.SetOneShot(true);
    emitter.SetEmissionRange(10.0f, 10.0f);
    Frame(0.02);
    UpdateAllParticleEmitters();
    EXPECT_EQ(emitter.GetParticles().size(), 10u);
    Frame(0.02);
    UpdateAllParticleEmitters();
    EXPECT_EQ(emitter.GetParticles().size(), 10u);
    // Emptying the array by hand is enough to arm the burst again, because this emitter has no
    // autodestructing animator to hold it back.
    emitter.ClearParticles();
    UpdateAllParticleEmitters();
    EXPECT_EQ(emitter.GetParticles().size(), 10u) << "an empty one-shot bursts again";
}

TEST_F(ParticleEmitterTest, EmitterMotionReachesOnlyLaterEmissionsOfAWorldSpaceEmitter)
{
    EllipsoidParticleEmitter& emitter = AddEmitter();
    LegacyEllipsoidShape point;
    // Zero semi-axes shrink the ellipsoid to a point, so particles are born at the emitter's
    // centre.
    point.semiAxes = Vector3f(0.0f, 0.0f, 0.0f);
    emitter.SetShape(point);
    emitter.SetWorldVelocity(Vector3f(1.0f, 0.0f, 0.0f));
    // 1000 per second gives about twenty particles in a frame of 0.02 s, enough for both updates
    // to emit at least one.
    emitter.SetEmissionRange(1000.0f, 1000.0f);
    Transform& transform = *emitter.GetGameObjectPtr()->GetTransform();
    Frame(0.02);
    const float dt = m_Time->GetDeltaTime();
    UpdateAllParticleEmitters();
    ASSERT_GT(emitter.GetParticles().size(), 0u);
    EXPECT_EQ(emitter.GetParticles()[0].velocity.x, 1.0f) << "the first emission inherits no motion";

    // New particles are appended, so the old size is the index of the first one born after the
    // move.
    const size_t first = emitter.GetParticles().size();
    transform.SetPosition(Vector3f(0.1f, 0.0f, 0.0f));
    Frame(0.02);
    UpdateAllParticleEmitters();
    ASSERT_GT(emitter.GetParticles().size(), first);
    // The emitter's speed is scaled by the default 0.05 and added to the world velocity. With a
    // delta of 0.02 that is 1 + (0.1 / 0.02) * 0.05 = 1.25.
    const float expected = 1.0f + (0.1f - 0.0f) * (1.0f / dt) * 0.05f;
    EXPECT_FLOAT_EQ(emitter.GetParticles()[first].velocity.x, expected);
}

TEST_F(ParticleEmitterTest, ScriptEmissionIgnoresCountsBelowOneAndStopsAtTheCap)
{
    EllipsoidParticleEmitter& emitter = AddEmitter();
    Frame(0.02);
    struct Case
    {
        int count;
        size_t expected;
    };
    // The cases run on one emitter and their counts add up: 5 stays 5 through the large negative
    // request, and of the 20000 only 16245 are accepted before the cap of 16250.
    for (const Case c : {Case{0, 0u}, Case{-1, 0u}, Case{5, 5u}, Case{-16250, 5u}, Case{20000, 16250u}})
    {
        SCOPED_TRACE(c.count);
        emitter.EmitFromScript(c.count);
        EXPECT_EQ(emitter.GetParticles().size(), c.expected);
    }
    // The array is at the cap here, so this particle has to be refused.
    emitter.EmitOne(Vector3f(9.0f, 0.0f, 0.0f), Vector3f(), 1.0f, 1.0f, ColorRGBA32(255, 255, 255, 255), 0.0f, 0.0f);
    EXPECT_EQ(emitter.GetParticles().size(), 16250u);
    // The refused particle was placed at x = 9, so bounds that had taken it in would reach at
    // least 9.
    EXPECT_LT(emitter.GetUpdateData().bounds.m_Max.x, 9.0f) << "a refused particle widens nothing";

    emitter.ClearParticles();
    emitter.EmitOne(Vector3f(9.0f, 0.0f, 0.0f), Vector3f(), 1.0f, 2.0f, ColorRGBA32(1, 2, 3, 4), 180.0f, 360.0f);
    ASSERT_EQ(emitter.GetParticles().size(), 1u);
    // Script passes degrees and the particle stores radians: 180 becomes pi.
    EXPECT_FLOAT_EQ(emitter.GetParticles()[0].rotation, 3.1415927f);
    EXPECT_EQ(emitter.GetParticles()[0].startEnergy, 2.0f);
    // The script record is filled from the first particle, so its position has to be the one
    // passed to EmitOne.
    LegacyScriptParticle record{};
    EXPECT_TRUE(emitter.ReadParticles(&record, 0, 1));
    EXPECT_EQ(record.position.x, 9.0f);
}

TEST_F(ParticleEmitterTest, TheWalkUpdatesTheOldestFirstAndSkipsAnEmitterThatLeft)
{
    EllipsoidParticleEmitter& first = AddEmitter("first");
    EllipsoidParticleEmitter& second = AddEmitter("second");
    // One-shots with a range of 1 to 1 give each emitter a single particle whatever the delta, so
    // each takes the same number of draws.
    first.SetOneShot(true);
    second.SetOneShot(true);
    first.SetEmissionRange(1.0f, 1.0f);
    second.SetEmissionRange(1.0f, 1.0f);
    first.GetSpawnSettings().minEnergy = 1.0f;
    // A range of 1 to 5 makes the start energy depend on the draw; with equal limits both emitters
    // would get the same value and the order of the walk could not be seen.
    first.GetSpawnSettings().maxEnergy = 5.0f;
    second.GetSpawnSettings() = first.GetSpawnSettings();
    Frame(0.02);
    UpdateAllParticleEmitters();
    ASSERT_EQ(first.GetParticles().size(), 1u);
    ASSERT_EQ(second.GetParticles().size(), 1u);
    // The ellipsoid sequence's first draw, the energy of the first particle, went to `first`.
    Rand oracle(kLegacyEllipsoidRandomSeed);
    LegacyParticle expected{};
    InitLegacyParticleEnergy(oracle, expected, 1.0f, 5.0f, m_Time->GetDeltaTime());
    EXPECT_EQ(first.GetParticles()[0].startEnergy, expected.startEnergy);
    // The second emitter drew further along the shared sequence and got a different energy.
    EXPECT_NE(second.GetParticles()[0].startEnergy, expected.startEnergy);

    // An emitter switched off by its GameObject before its turn drops out; the walk goes on.
    first.GetGameObjectPtr()->SetActive(false);
    // A one-shot bursts only into an empty array, so after the clear a count of 1 proves that the
    // walk reached this emitter.
    second.ClearParticles();
    UpdateAllParticleEmitters();
    EXPECT_EQ(second.GetParticles().size(), 1u);
}

namespace
{
// Every stored setting of an animator unlike its default.
void FillAnimator(ParticleAnimator& animator)
{
    animator.worldRotationAxis = Vector3f(0.0f, 1.0f, 0.0f);
    animator.localRotationAxis = Vector3f(1.0f, 0.0f, 0.0f);
    animator.rndForce = Vector3f(0.5f, 0.5f, 0.5f);
    animator.force = Vector3f(0.0f, -9.81f, 0.0f);
    animator.damping = 0.25f;
    animator.sizeGrow = 0.5f;
    animator.doesAnimateColor = false;
    animator.stopSimulation = true;
    // Autodestruct is a state and not a plain flag, so it is set through its setter: 1 means
    // armed, 2 means that particles have been seen.
    animator.SetAutodestruct(true);
    const ColorRGBAf keys[5] = {ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f),
        ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f), ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f)};
    animator.SetColorAnimation(keys);
}

// The animator's counterpart of StoreEmitter, again with a tree that does not depend on the byte
// order.
StoredObject StoreAnimator(ParticleAnimator& animator, bool swapped = false)
{
    StoredObject stored;
    BuildStoredTree(stored.tree, animator, "ParticleAnimator");
    stored.bytes = swapped ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(animator)
                           : WriteStoredBytes<BinaryStreamWriteTransfer>(animator);
    return stored;
}
} // namespace

TEST_F(ParticleEmitterTest, TheAnimatorsStoredFormRoundTripsInEveryKindAndClampsDamping)
{
    ParticleAnimator& written = Bare<ParticleAnimator>();
    // The default keys have to be checked before FillAnimator replaces them. The first is nearly
    // transparent, with alpha 10, and the middle one is opaque.
    const ColorRGBA32* defaults = written.GetColorKeys();
    EXPECT_EQ(defaults[0].ToPacked(), ColorRGBA32(255, 255, 255, 10).ToPacked());
    EXPECT_EQ(defaults[2].ToPacked(), ColorRGBA32(255, 255, 255, 255).ToPacked());
    FillAnimator(written);
    const StoredObject stored = StoreAnimator(written);
    std::vector<std::string> names;
    for (TypeTreeIterator child = stored.tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    const std::vector<std::string> expected = {"m_GameObject", "Does Animate Color?", "colorAnimation[0]",
        "colorAnimation[1]", "colorAnimation[2]", "colorAnimation[3]", "colorAnimation[4]", "worldRotationAxis",
        "localRotationAxis", "sizeGrow", "rndForce", "force", "damping", "stopSimulation", "autodestruct"};
    EXPECT_EQ(names, expected);
    // A key is stored as one packed value named rgba and not as four floats, which is why five
    // keys take only 20 bytes.
    const TypeTreeIterator key = FindStoredChild(stored.tree.Root(), "colorAnimation[1]");
    EXPECT_STREQ(key.Type(), "ColorRGBA");
    EXPECT_EQ(key.GetNode().m_Version, 2);
    EXPECT_STREQ(key.FirstChild().Name(), "rgba");
    // 1 + 3 padding, five keys, four axes, two floats, two bools after the component reference.
    EXPECT_EQ(stored.bytes.size(), 12u + 4u + 20u + 48u + 8u + 2u);

    for (const bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped);
        const StoredObject source = StoreAnimator(written, swapped);
        ParticleAnimator& read = Bare<ParticleAnimator>();
        const StoredReadResult result = swapped ? ReadStoredBytes<SwappedBinaryStreamReadTransfer>(source.bytes, read)
                                                : ReadStoredBytes<BinaryStreamReadTransfer>(source.bytes, read);
        EXPECT_FALSE(result.outOfRange);
        EXPECT_EQ(StoreAnimator(read, swapped).bytes, source.bytes);
        EXPECT_EQ(read.GetColorKeys()[3].ToPacked(), written.GetColorKeys()[3].ToPacked());
    }
    ParticleAnimator& checked = Bare<ParticleAnimator>();
    ASSERT_FALSE(ReadTypeChecked(stored.tree, stored.bytes, checked, 0, nullptr, "ParticleAnimator").outOfRange);
    EXPECT_EQ(StoreAnimator(checked).bytes, stored.bytes);

    struct Case
    {
        float stored;
        float read;
    };
    // Values outside 0 to 1 move to the nearer limit and NaN becomes 0, while 0.5 passes
    // unchanged.
    for (const Case c : {Case{2.0f, 1.0f}, Case{-1.0f, 0.0f}, Case{NAN, 0.0f}, Case{0.5f, 0.5f}})
    {
        SCOPED_TRACE(c.stored);
        ParticleAnimator& source = Bare<ParticleAnimator>();
        source.damping = c.stored;
        // The writer clamps too, so the stored bytes are patched to hold the value outside the range.
        StoredObject bytes = StoreAnimator(source);
        // Damping starts at byte 88: the component reference, the padded bool, five keys, four
        // vectors and the sizeGrow float come before it. Changing the order of the stored fields
        // means changing this sum.
        const size_t dampingOffset = 12u + 4u + 20u + 48u + 4u;
        // The bytes were written in native order, so the float can be copied in directly.
        std::memcpy(bytes.bytes.data() + dampingOffset, &c.stored, sizeof(float));
        ParticleAnimator& read = Bare<ParticleAnimator>();
        ReadStoredBytes<BinaryStreamReadTransfer>(bytes.bytes, read);
        EXPECT_EQ(read.damping, c.read);
    }
    // Reading true arms a disarmed animator and keeps one that has seen particles.
    ParticleAnimator& armed = Bare<ParticleAnimator>();
    ReadStoredBytes<BinaryStreamReadTransfer>(stored.bytes, armed);
    // A fresh animator is disarmed, and reading a stored true brings it to state 1, as it has seen
    // no particles yet.
    EXPECT_EQ(armed.GetAutodestructState(), 1);
    // The last byte is the autodestruct bool, so losing one byte is already enough to make the
    // read fail.
    const std::vector<uint8_t> shortBytes(stored.bytes.begin(), stored.bytes.end() - 1);
    EXPECT_TRUE(ReadStoredBytes<BinaryStreamReadTransfer>(shortBytes, Bare<ParticleAnimator>()).outOfRange);
}

TEST_F(ParticleEmitterTest, TheAnimatorColourSetterClampsEveryChannel)
{
    ParticleAnimator& animator = Bare<ParticleAnimator>();
    // The first key holds a negative value, one above 1, NaN and infinity. The others test
    // rounding to the nearest of 256 steps.
    const ColorRGBAf keys[5] = {ColorRGBAf(-1.0f, 2.0f, NAN, INFINITY), ColorRGBAf(0.5f, 0.25f, 1.0f, 0.0f),
        ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), ColorRGBAf(0.999f, 0.001f, 0.002f, 0.5f)};
    animator.SetColorAnimation(keys);
    const ColorRGBA32* stored = animator.GetColorKeys();
    EXPECT_EQ(stored[0].ToPacked(), ColorRGBA32(0, 255, 0, 255).ToPacked());
    // 0.5 * 255 = 127.5 rounds to 128 and 0.25 * 255 = 63.75 rounds to 64.
    EXPECT_EQ(stored[1].ToPacked(), ColorRGBA32(128, 64, 255, 0).ToPacked());
    // 0.001 * 255 = 0.255 drops to 0, while 0.002 * 255 = 0.51 rises to 1.
    EXPECT_EQ(stored[4].ToPacked(), ColorRGBA32(255, 0, 1, 128).ToPacked());
    ColorRGBAf back[5];
    animator.GetColorAnimation(back);
    // Reading back returns the quantised value: 0.25 went in, 64 / 255 or about 0.251 comes out.
    EXPECT_EQ(back[1].g, 64.0f / 255.0f);
}

TEST_F(ParticleEmitterTest, TheEmittersFrameRunsItsAnimatorAfterEmission)
{
    EllipsoidParticleEmitter& emitter = AddEmitter("animated", true);
    ParticleAnimator& animator = Get<ParticleAnimator>(emitter);
    // Damping 0 removes all existing velocity in a step, so the random start velocity of up to 5
    // per axis set below must be gone after the first update.
    animator.damping = 0.0f;
    animator.force = Vector3f(0.0f, 10.0f, 0.0f);
    emitter.SetOneShot(true);
    emitter.SetEmissionRange(4.0f, 4.0f);
    emitter.GetSpawnSettings().rndVelocity = Vector3f(5.0f, 5.0f, 5.0f);
    Frame(0.02);
    const float dt = m_Time->GetDeltaTime();
    UpdateAllParticleEmitters();
    ASSERT_EQ(emitter.GetParticles().size(), 4u);
    for (const LegacyParticle& particle : emitter.GetParticles())
    {
        // Aged once: a newborn keeps its full life; damping 0 leaves the force's push alone.
        EXPECT_FLOAT_EQ(particle.energy, particle.startEnergy + 0.001f);
        EXPECT_EQ(particle.velocity.x, 0.0f);
        // The force acts after the damping, otherwise it would be wiped out too. With a delta of
        // 0.02 the result is 10 * 0.02 = 0.2.
        EXPECT_EQ(particle.velocity.y, 10.0f * dt);
    }
    EXPECT_TRUE(emitter.GetUpdateData().bounds.IsValid());

    // Stopped, the animator leaves the particles as they are.
    animator.stopSimulation = true;
    const Vector3f before = emitter.GetParticles()[0].position;
    Frame(0.02);
    UpdateAllParticleEmitters();
    // Only y is compared because the force gave the particles no velocity along x.
    EXPECT_EQ(emitter.GetParticles()[0].position.y, before.y);
}

TEST_F(ParticleEmitterTest, AnAutodestructingOneShotEmitsOnceAndTakesItsGameObjectAwayWhenItsParticlesDie)
{
    EllipsoidParticleEmitter& emitter = AddEmitter("burst", true);
    ParticleAnimator& animator = Get<ParticleAnimator>(emitter);
    animator.SetAutodestruct(true);
    emitter.SetOneShot(true);
    emitter.SetEmissionRange(3.0f, 3.0f);
    // A life of 0.05 s at 0.02 s per frame ends within a few frames, which keeps the loop below
    // short.
    emitter.GetSpawnSettings().minEnergy = 0.05f;
    emitter.GetSpawnSettings().maxEnergy = 0.05f;
    GameObject* gameObject = emitter.GetGameObjectPtr();
    // The ID is taken while the object exists, since after its destruction the lookup by ID is the
    // way to tell that it is gone.
    const int32_t id = gameObject->GetInstanceID();
    Frame(0.02);
    UpdateAllParticleEmitters();
    EXPECT_EQ(emitter.GetParticles().size(), 3u);
    EXPECT_EQ(animator.GetAutodestructState(), 2) << "particles seen";
    // The loop stops as soon as the array is empty, and the limit of five frames keeps it from
    // running forever if the particles never die.
    for (int frame = 0; frame < 5 && !emitter.GetParticles().empty(); ++frame)
    {
        Frame(0.02);
        UpdateAllParticleEmitters();
    }
    ASSERT_TRUE(emitter.GetParticles().empty());
    // Having seen particles and now finding none, the animator is due to destroy its object,
    // though the object itself still exists.
    EXPECT_TRUE(animator.WillAutodestruct(emitter.GetUpdateData()));
    Frame(0.02);
    // An ordinary one-shot would burst again into its empty array here; the pending autodestruct
    // holds it back.
    UpdateAllParticleEmitters();
    EXPECT_TRUE(emitter.GetParticles().empty()) << "no second burst";
    // The destruction waits in the delayed call manager and happens in this update. The references
    // to the emitter and its animator must not be used after it.
    m_Delayed->Update(kDelayedCallFrameUpdate);
    EXPECT_EQ(FindObjectByInstanceID(id, false), nullptr);
    // The pointer no longer refers to a live object, so it is taken out of the fixture's list. It
    // is only compared here, never dereferenced.
    m_GameObjects.erase(std::remove(m_GameObjects.begin(), m_GameObjects.end(), gameObject), m_GameObjects.end());
}
