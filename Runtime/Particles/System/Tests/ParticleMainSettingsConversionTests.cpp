/*
 * Writes particle system data in older forms, reads it into a current ParticleSystem and checks
 * the converted settings. Two small structs act as the old data: their Transfer methods yield both
 * the type tree and the bytes, and the fixture's Read passes these through the type-checked
 * reader. The version a struct reports selects the conversion, so the tests vary it along with the
 * fields. The fixture owns the systems it creates and destroys them before comparing particle
 * memory with the starting amount.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"

namespace
{
// The main settings as older particle system data held them, with only the fields a case needs.
struct OlderMainSettings
{
    int32_t version = 1;
    // A cleared flag leaves its field out of both the tree and the bytes, since both are built
    // through the same Transfer, so the reader meets data without that field.
    bool storeDelay = true;
    bool storeSpace = true;
    bool storeSeed = true;
    float startDelay = 0.0f;
    bool moveWithTransform = false;
    int32_t scalingMode = 0;
    int32_t randomSeed = 0;

    static const char* GetTypeString() { return "ParticleSystem"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Sent ahead of the fields, so that the stored form carries the version the conversion
        // depends on.
        transfer.SetVersion(version);
        if (storeDelay)
            transfer.Transfer(startDelay, "startDelay");
        if (storeSpace)
        {
            transfer.Transfer(moveWithTransform, "moveWithTransform");
            // The bool takes one byte; the padding puts the next int32 back on a four-byte
            // boundary, and it is left out together with the bool.
            transfer.Align();
        }
        transfer.Transfer(scalingMode, "scalingMode");
        if (storeSeed)
            transfer.Transfer(randomSeed, "randomSeed");
    }
};

// A system of the first stored forms holding only its initial module, with the initial module's
// own inherited-velocity factor.
struct OlderSystemWithInitialModule
{
    struct Initial
    {
        float inheritVelocity = 0.0f;
        static const char* GetTypeString() { return "InitialModule"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // The module's own version stays 1 in each case; the outer system's version is what
            // the cases vary.
            transfer.SetVersion(1);
            transfer.Transfer(inheritVelocity, "inheritVelocity");
        }
    };
    int32_t version = 1;
    Initial initial;

    static const char* GetTypeString() { return "ParticleSystem"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(initial, "InitialModule");
    }
};

class ParticleMainSettingsConversionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        // Taken after the classes are registered, so that memory registration might allocate does
        // not count against the test.
        m_ParticleBytes = GetMemoryManager().GetLiveBytes(kMemParticles);
    }
    void TearDown() override
    {
        // The systems have to give back their particle memory before the count below can return to
        // its starting value.
        for (ParticleSystem* system : m_Systems)
            DestroyObjectInstance(system);
        EXPECT_EQ(GetMemoryManager().GetLiveBytes(kMemParticles), m_ParticleBytes);
    }
    // The tree and the bytes come from the same object, so the tree describes what is stored. When
    // given, prepare runs on the new system before the read, which lets a test see what the read
    // leaves untouched. The returned reference is valid until TearDown.
    template<class Older>
    ParticleSystem& Read(Older& older, void (*prepare)(ParticleSystemReadOnlyState&) = nullptr)
    {
        StoredObject stored;
        BuildStoredTree(stored.tree, older, "ParticleSystem");
        stored.bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(older);
        auto* system = static_cast<ParticleSystem*>(CreateObjectOfType(ParticleSystem::GetClassTypeRecord()));
        // Recorded before the read, so TearDown destroys the system even when a check fails.
        m_Systems.push_back(system);
        if (prepare != nullptr)
            prepare(system->GetReadOnlyState());
        // ASSERT_FALSE would not compile here, as it needs a function returning void.
        EXPECT_FALSE(ReadTypeChecked(stored.tree, stored.bytes, *system, 0, nullptr, "ParticleSystem").outOfRange);
        return *system;
    }

    FileReferenceScope m_References;
    int64_t m_ParticleBytes = 0;
    std::vector<ParticleSystem*> m_Systems;
};
} // namespace

// Version 1 carries the delay over and fixes the scaling mode, while the rows for versions 3 and 4
// end with no delay and the stored scaling of 0. In versions 1 and 3 a stored seed of 0 means
// automatic and 7 or 1234 a fixed seed; version 4 stays automatic even with 55.
TEST_F(ParticleMainSettingsConversionTest, OlderVersionsConvertTheirMainSettings)
{
    struct Case
    {
        const char* name;
        int32_t version;
        float delay;
        bool local;
        int32_t seed;
        float expectedDelay;
        int32_t expectedSpace;
        int32_t expectedScaling;
        bool expectedAuto;
        uint32_t expectedSeed;
    };
    // A fresh system: no delay, local space, scaling 1, automatic seed 0.
    const Case cases[] = {
        {"version 1, local, seed 0", 1, 2.5f, true, 0, 2.5f, kParticleSimulationLocal, kParticleScalingShape, true, 0},
        {"version 1, world, seed 7", 1, 0.5f, false, 7, 0.5f, kParticleSimulationWorld, kParticleScalingShape, false, 7},
        {"version 3, seed 1234", 3, 1.0f, true, 1234, 0.0f, kParticleSimulationLocal, 0, false, 1234},
        {"version 3, seed 0", 3, 1.0f, false, 0, 0.0f, kParticleSimulationWorld, 0, true, 0},
        {"version 4, world", 4, 1.0f, false, 55, 0.0f, kParticleSimulationWorld, 0, true, 55},
        {"version 4, local", 4, 1.0f, true, 0, 0.0f, kParticleSimulationLocal, 0, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        OlderMainSettings older;
        older.version = c.version;
        older.startDelay = c.delay;
        older.moveWithTransform = c.local;
        older.randomSeed = c.seed;
        const ParticleSystemReadOnlyState& settings = Read(older).GetReadOnlyState();
        EXPECT_EQ(settings.startDelay.GetMode(), kMinMaxCurveScalar);
        EXPECT_EQ(settings.startDelay.GetScalar(), c.expectedDelay);
        EXPECT_EQ(settings.moveWithTransform, c.expectedSpace);
        EXPECT_EQ(settings.scalingMode, c.expectedScaling);
        EXPECT_EQ(settings.autoRandomSeed, c.expectedAuto);
        EXPECT_EQ(settings.randomSeed, c.expectedSeed);
    }
}

TEST_F(ParticleMainSettingsConversionTest, OldFieldsTheDataLacksChangeNothing)
{
    OlderMainSettings older;
    older.version = 1;
    older.storeDelay = false;
    older.storeSpace = false;
    older.storeSeed = false;
    // Each preset differs from a fresh system's value, so a conversion that ran for a missing
    // field would visibly overwrite it. The lambda captures nothing, which lets it convert to the
    // plain function pointer Read takes.
    const ParticleSystemReadOnlyState& settings = Read(older, [](ParticleSystemReadOnlyState& s) {
        s.startDelay.Reset(kMinMaxCurveTwoScalars, 3.0f);
        s.moveWithTransform = kParticleSimulationCustom;
        s.autoRandomSeed = false;
        s.randomSeed = 99;
    }).GetReadOnlyState();
    EXPECT_EQ(settings.startDelay.GetMode(), kMinMaxCurveTwoScalars);
    EXPECT_EQ(settings.moveWithTransform, kParticleSimulationCustom);
    EXPECT_FALSE(settings.autoRandomSeed);
    EXPECT_EQ(settings.randomSeed, 99u);
    // The scaling mode of the first form is fixed, stored or not.
    EXPECT_EQ(settings.scalingMode, kParticleScalingShape);
}

TEST_F(ParticleMainSettingsConversionTest, TheFirstFormsInheritedVelocityBecomesTheInheritVelocityModule)
{
    struct Case
    {
        int32_t version;
        float factor;
        bool converted;
    };
    // Of the version 1 factors only the positive 0.25 switches the module on; zero, a negative
    // number and NaN leave it off. The last row has the same 0.25 at version 2, where it is not
    // converted.
    const Case cases[] = {{1, 0.25f, true}, {1, 0.0f, false}, {1, -2.0f, false},
        {1, std::numeric_limits<float>::quiet_NaN(), false}, {2, 0.25f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " factor " << c.factor);
        OlderSystemWithInitialModule older;
        older.version = c.version;
        older.initial.inheritVelocity = c.factor;
        ParticleSystem& system = Read(older);
        const InheritVelocityModule& inherit = system.GetModules().inheritVelocity;
        EXPECT_EQ(inherit.GetEnabled(), c.converted);
        if (c.converted)
        {
            EXPECT_EQ(inherit.curve.GetMode(), kMinMaxCurveScalar);
            EXPECT_EQ(inherit.curve.GetScalar(), 0.25f);
        }
    }
}
