/*
 * Covers the lights module from choosing particles to storing, resetting and animating its
 * settings. SelectNewParticles marks particles in the storage's light flags, either by random draw
 * or by an even spread, and OnPlay restarts both from a seed. The stored-form tests write a
 * hand-made layout and load it into a real module through ReadStoredLights. The animation test
 * works on a whole particle system, because the property functions take the system and an index
 * rather than the module.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Memory/Hashing/PropertyNameId.h"
#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Particles/AnimatedProperties/ParticleSystemAnimationBinding.h"
#include "Runtime/Particles/Modules/LightsModule.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"

TEST(LightsModuleSelection, NewParticlesArePickedByDrawOrByAnEvenSpreadOfTheRatio)
{
    ParticleSystemParticles* p = ParticleSystemParticles::Create(kMemParticles);
    p->ReserveForCount(16);
    p->Resize(16);
    LightsModule m;
    // Without flags in the storage nothing is picked (and nothing is written).
    m.ratio = 1.0f;
    // Called before EnableLightFlags on purpose: the module has to cope with a storage that has no
    // flags.
    m.SelectNewParticles(*p, 0, 16);
    p->EnableLightFlags();
    const auto picked = [p](size_t first, size_t count) {
        size_t n = 0;
        for (size_t i = first; i < first + count; ++i)
            n += p->lightFlags.Test(i) ? 1 : 0;
        return n;
    };
    const struct
    {
        bool random;
        float ratio;
        size_t expected;
    } rows[] = {{true, 0.0f, 0}, {true, 1.0f, 16}, {false, 0.25f, 4}, {false, 0.0f, 0}, {false, 1.0f, 16}};
    for (const auto& row : rows)
    {
        // Restarts the draws and the carried fraction, so no row depends on the one before.
        m.OnPlay(5);
        m.randomDistribution = row.random;
        m.ratio = row.ratio;
        // Has to clear flags as well as set them: the second row marks all 16 particles and the
        // third expects only 4 of the same slots to remain marked.
        m.SelectNewParticles(*p, 0, 16);
        EXPECT_EQ(picked(0, 16), row.expected) << row.random << " " << row.ratio;
    }
    // The even spread picks every fourth particle, carrying its fraction to the next emission.
    m.OnPlay(5);
    m.ratio = 0.25f;
    // Three particles add up to 0.75, which is not yet a whole light. The single particle of the
    // next call brings the sum to 1 and is picked, so the fraction must survive between calls.
    m.SelectNewParticles(*p, 0, 3);
    EXPECT_EQ(picked(0, 3), 0u);
    m.SelectNewParticles(*p, 3, 1);
    EXPECT_TRUE(p->lightFlags.Test(3));
    // A random half picks about half and the same ones for the same seed.
    m.randomDistribution = true;
    m.ratio = 0.5f;
    m.OnPlay(11);
    m.SelectNewParticles(*p, 0, 16);
    const size_t first = picked(0, 16);
    // The bounds are wide around the expected 8 of 16, so the test does not depend on the exact
    // draws of this seed.
    EXPECT_GT(first, 2u);
    EXPECT_LT(first, 14u);
    // Without this restart the draws would go on from where the last selection stopped, and the
    // count could differ.
    m.OnPlay(11);
    m.SelectNewParticles(*p, 0, 16);
    EXPECT_EQ(picked(0, 16), first);
    p->Release();
}

TEST(LightsModuleSelection, AnEvenQuarterGivesEveryFourthParticleALight)
{
    ParticleSystemParticles* p = ParticleSystemParticles::Create(kMemParticles);
    p->ReserveForCount(16);
    p->Resize(16);
    p->EnableLightFlags();
    LightsModule m;
    m.OnPlay(3);
    m.randomDistribution = false;
    m.ratio = 0.25f;
    m.SelectNewParticles(*p, 0, 16);
    // The sum grows by 0.25 per particle and reaches a whole at particles 3, 7, 11 and 15. A
    // quarter is exact in binary, so no rounding error moves the picks.
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ(p->lightFlags.Test(i), i % 4 == 3) << i;
    p->Release();
}

namespace
{
// The module's fields as data may store them: under the script names, or with values to clamp.
struct StoredLightsModule
{
    bool scriptNames = false;
    float ratio = 0.5f;
    bool flags = false;
    float rangeScalar = 1.0f;
    float rangeMinScalar = 1.0f;
    int32_t maxLights = 20;

    static const char* GetTypeString() { return "LightsModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Stored as true, while a new module starts disabled, so an enabled module after loading
        // shows that the field was read.
        bool enabled = true;
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        transfer.Transfer(ratio, "ratio");
        // One value serves all three switches; only the names they are stored under change.
        transfer.Transfer(flags, scriptNames ? "useParticleColor" : "color");
        transfer.Transfer(flags, scriptNames ? "sizeAffectsRange" : "range");
        transfer.Transfer(flags, scriptNames ? "alphaAffectsIntensity" : "intensity");
        transfer.Align();
        MinMaxCurve range;
        range.Reset(kMinMaxCurveScalar, rangeScalar);
        range.SetMinScalar(rangeMinScalar);
        transfer.Transfer(range, "rangeCurve");
        transfer.Transfer(maxLights, "maxLights");
    }
};

// Loads as the tests need it: builds the tree and the bytes from the same object, reads them by
// that tree and then runs CheckConsistency, so callers see the values after both steps. The
// outOfRange check confirms that the read stayed within the stored bytes.
void ReadStoredLights(StoredLightsModule& written, LightsModule& read)
{
    StoredObject stored;
    BuildStoredTree(stored.tree, written, "LightsModule");
    stored.bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(written);
    EXPECT_FALSE(ReadTypeChecked(stored.tree, stored.bytes, read).outOfRange);
    read.CheckConsistency();
}
} // namespace

TEST(LightsModuleStoredForm, OutOfRangeValuesAreClampedOnLoad)
{
    StoredLightsModule written;
    const struct
    {
        float ratio;
        float expectedRatio;
        int32_t maxLights;
        int32_t expectedMaxLights;
        float rangeScalar;
        // The rows go past each limit and also stay inside it: a ratio of 1.5 becomes 1 and -3
        // becomes 0, while 0.25 is kept. Negative light counts and range scalars become 0, but a
        // count of 7 or a range of 2 passes unchanged.
        float expectedRangeScalar;
    } rows[] = {{1.5f, 1.0f, -3, 0, -2.0f, 0.0f}, {-3.0f, 0.0f, 7, 7, 2.0f, 2.0f}, {0.25f, 0.25f, 0, 0, 0.0f, 0.0f}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.ratio);
        written.ratio = row.ratio;
        written.maxLights = row.maxLights;
        written.rangeScalar = row.rangeScalar;
        written.rangeMinScalar = -5.0f;
        LightsModule read;
        ReadStoredLights(written, read);
        EXPECT_EQ(read.ratio, row.expectedRatio);
        EXPECT_EQ(read.maxLights, row.expectedMaxLights);
        EXPECT_EQ(read.rangeCurve.GetScalar(), row.expectedRangeScalar);
        EXPECT_EQ(read.rangeCurve.GetMinScalar(), -5.0f) << "the minimum is not clamped";
        EXPECT_TRUE(read.GetEnabled());
    }
}

// The switches start as true in a new module and are stored as false, so false after loading means
// the name was matched and true means it was skipped.
TEST(LightsModuleStoredForm, TheFlagsAreReadUnderTheirShortNamesOnlyNotTheScriptNames)
{
    StoredLightsModule written;
    written.flags = false;
    LightsModule stored;
    ReadStoredLights(written, stored);
    EXPECT_FALSE(stored.useParticleColor);
    EXPECT_FALSE(stored.sizeAffectsRange);
    EXPECT_FALSE(stored.alphaAffectsIntensity);
    written.scriptNames = true;
    LightsModule scriptNamed;
    ReadStoredLights(written, scriptNamed);
    EXPECT_TRUE(scriptNamed.useParticleColor) << "not recognised: the value stays";
    EXPECT_TRUE(scriptNamed.sizeAffectsRange);
    EXPECT_TRUE(scriptNamed.alphaAffectsIntensity);
    // The module's own default ratio is 0, so 0.5 can only come from the data. Unknown names
    // therefore do not disturb the fields around them.
    EXPECT_EQ(scriptNamed.ratio, 0.5f) << "the other fields still read";
}

// Settings are moved off their defaults first, so the reset is visible. The light is the exception
// and must still be 55 afterwards.
TEST(LightsModuleDefaults, AResetKeepsTheTemplateLightAndRestoresTheSettings)
{
    LightsModule m;
    EXPECT_FALSE(m.GetEnabled());
    EXPECT_EQ(m.light, 0);
    m.SetEnabled(true);
    m.light = 55;
    m.ratio = 0.7f;
    m.maxLights = 3;
    m.useParticleColor = false;
    m.rangeCurve.Reset(kMinMaxCurveScalar, 4.0f);
    m.Reset();
    EXPECT_FALSE(m.GetEnabled());
    EXPECT_EQ(m.light, 55);
    EXPECT_EQ(m.ratio, 0.0f);
    EXPECT_EQ(m.maxLights, 20);
    EXPECT_TRUE(m.useParticleColor);
    EXPECT_TRUE(m.randomDistribution);
    EXPECT_EQ(m.rangeCurve.GetScalar(), 1.0f);
    EXPECT_EQ(m.intensityCurve.GetScalar(), 1.0f);
}

TEST(LightsModuleAnimation, TenPropertiesAreGotAndSetByIndex)
{
    // The classes have to be registered before an object can be created from its type record.
    EnsureAllClassesRegistered();
    auto* system = static_cast<ParticleSystem*>(CreateObjectOfType(ParticleSystem::GetClassTypeRecord()));
    ASSERT_NE(system, nullptr);
    LightsModule& m = system->GetModules().lights;
    const struct
    {
        uint32_t index;
        float value;
        float readBack;
    } rows[] = {
        {0, 1.0f, 1.0f}, {1, 7.0f, 7.0f}, {2, 0.0005f, 0.0f}, {3, 0.0005f, 0.0f}, {3, -0.002f, 1.0f},
        {4, 0.0f, 0.0f}, {5, 0.5f, 1.0f}, {6, -2.0f, -2.0f}, {7, 3.0f, 3.0f}, {8, 9.0f, 9.0f}, {9, -1.0f, -1.0f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.index);
        LightsModule::SetAnimatedProperty(*system, row.index, row.value);
        EXPECT_EQ(LightsModule::GetAnimatedProperty(*system, row.index), row.readBack);
    }
    EXPECT_EQ(m.ratio, 7.0f) << "stored without the load clamps";
    EXPECT_TRUE(m.useParticleColor);
    EXPECT_FALSE(m.sizeAffectsRange);
    EXPECT_EQ(m.rangeCurve.GetMinScalar(), 3.0f);
    EXPECT_EQ(m.intensityCurve.GetScalar(), 9.0f);
    // Unknown indices read 0 and change nothing.
    LightsModule::SetAnimatedProperty(*system, 10, 5.0f);
    EXPECT_EQ(LightsModule::GetAnimatedProperty(*system, 10), 0.0f);
    EXPECT_EQ(m.intensityCurve.GetMinScalar(), -1.0f);

    // The names reach the system's table: each found by its name's hash at its index.
    const ModulePropertyBinding binding{&LightsModule::CollectAnimatedProperties, &LightsModule::GetAnimatedProperty,
        &LightsModule::SetAnimatedProperty};
    std::vector<AnimatedPropertyEntry> entries;
    LightsModule::CollectAnimatedProperties(binding, entries);
    ASSERT_EQ(entries.size(), 10u);
    // The hash covers the module name, a dot and the property path, so renaming a property changes
    // the key by which it is found.
    EXPECT_EQ(entries[3].nameHash, Crc32OfText("LightsModule.useParticleColor"));
    EXPECT_EQ(entries[3].propertyIndex, 3);
    EXPECT_EQ(entries[9].nameHash, Crc32OfText("LightsModule.intensityCurve.minScalar"));
    // The reference m points into the system and must not be used after this.
    DestroyObjectInstance(system);
}
