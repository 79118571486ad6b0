/*
 * Stores the module in its older layouts, reads those into the current class and checks which
 * values are converted, kept or ignored, then checks what the current class itself writes.
 * OlderInitialModule supplies the old data: StoreObject turns it into a tree and bytes, and
 * ReadTypeChecked reads them by that tree. The live bytes of the particle memory label are
 * compared from start to end to catch leaks.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Particles/Modules/InitialModule.h"
#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

namespace
{
// The initial module as its first two stored forms held it: a switch, a plain gravity factor and,
// in the first, the inherited-velocity factor.
struct OlderInitialModule
{
    int32_t version = 1;
    bool enabled = false;
    float inheritVelocity = 2.0f;
    float gravityModifier = 0.5f;
    bool storeGravity = true;

    static const char* GetTypeString() { return "InitialModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        // Only version 1 holds this field, so for version 2 the reader finds none and the expected
        // factor is 0.
        if (version <= 1)
            transfer.Transfer(inheritVelocity, "inheritVelocity");
        // Leaving the field out gives data in which the reader has no old gravity to convert.
        if (storeGravity)
            transfer.Transfer(gravityModifier, "gravityModifier");
    }
};
} // namespace

TEST(InitialModuleStoredForm, OlderFormsGiveAConstantGravityAndTheFirstFormsInheritedVelocity)
{
    const int64_t liveBefore = GetMemoryLabelLiveBytes(kMemParticles);
    struct Case
    {
        int32_t version;
        bool storeGravity;
        int16_t gravityMode;
        float gravity;
        float inherit;
    };
    const Case cases[] = {
        {1, true, kMinMaxCurveScalar, 0.5f, 2.0f},
        {2, true, kMinMaxCurveScalar, 0.5f, 0.0f},
        // Without the old field the current curve stays.
        {2, false, kMinMaxCurveTwoScalars, 3.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "version " << c.version << (c.storeGravity ? "" : " without gravity"));
        OlderInitialModule older;
        older.version = c.version;
        older.storeGravity = c.storeGravity;
        const StoredObject stored = StoreObject(older);
        InitialModule read;
        // Differs from the stored factor in both mode and value, so a converted curve (constant
        // 0.5) can be told from an untouched one (two scalars, 3).
        read.gravityModifier.Reset(kMinMaxCurveTwoScalars, 3.0f);
        ReadTypeChecked(stored.tree, stored.bytes, read);
        // The older data was stored with enabled false, so the value on disk does not decide this.
        EXPECT_TRUE(read.GetEnabled()) << "the initial module is always on";
        EXPECT_EQ(read.gravityModifier.GetMode(), c.gravityMode);
        EXPECT_EQ(read.gravityModifier.GetScalar(), c.gravity);
        EXPECT_EQ(read.inheritVelocity, c.inherit);
    }

    // The current form is written on even when switched off in memory, and never stores the old factor.
    InitialModule off;
    off.SetEnabled(false);
    off.inheritVelocity = 4.0f;
    const StoredObject stored = StoreObject(off);
    // The switch is the first field, so byte 0 holds it.
    EXPECT_EQ(stored.bytes[0], 1u);
    EXPECT_EQ(stored.tree.Root().GetNode().m_Version, 3);
    InitialModule read;
    ReadStoredBytes<BinaryStreamReadTransfer>(stored.bytes, read);
    // The object written had a factor of 4, so 0 shows that it did not travel with the data.
    EXPECT_EQ(read.inheritVelocity, 0.0f);
    // Both off and read are still alive here, so the counts match only if neither holds memory
    // under this label.
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemParticles), liveBefore);
}
