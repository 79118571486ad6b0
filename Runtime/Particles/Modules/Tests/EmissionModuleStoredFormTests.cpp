/*
 * Checks how an emission module is read from stored data, both in its current form and in older
 * ones. A test fills a writable form of the module, turns it into bytes and a type tree with
 * StoreObject, reads those into an EmissionModule and checks the fields. The current layout goes
 * through both the plain binary reader and the type-checked one; older layouts go through the
 * type-checked reader, which is also given the stored tree. Values set on the module before a read
 * show whether the read replaced or kept them. The fixture checks that particle memory returns to
 * its starting level.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Particles/Modules/EmissionModule.h"
#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"
#include "Runtime/Particles/Modules/Tests/OlderModuleForms.h"
#include "Runtime/Serialization/FieldTypes/VectorTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

namespace
{
// A module followed by a field of its owner, to show the stream stays aligned after the module.
template<class Module>
struct EmissionOwner
{
    Module module;
    // The written value differs from this default, so a reader that stops short of the field or
    // lands beside it cannot pass by luck.
    int32_t after = 0x5EED;

    static const char* GetTypeString() { return "EmissionOwner"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The same names and order serve for writing StoredEmission and reading EmissionModule.
        // The type-checked reader is therefore given matching names for the owner and its fields,
        // although the C++ types differ.
        transfer.Transfer(module, "EmissionModule");
        transfer.Transfer(after, "after");
    }
};

// Makes a stored burst with a constant count. The version parameter picks the burst layout, 2
// unless the caller asks for another.
template<int32_t kVersion = 2>
StoredBurstOf<kVersion> Burst(float time, float count)
{
    StoredBurstOf<kVersion> burst;
    burst.time = time;
    burst.countCurve.Reset(kMinMaxCurveScalar, count);
    return burst;
}

class EmissionModuleStoredFormTest : public testing::Test
{
protected:
    void SetUp() override { m_LiveBefore = GetMemoryLabelLiveBytes(kMemParticles); }
    void TearDown() override { EXPECT_EQ(GetMemoryLabelLiveBytes(kMemParticles), m_LiveBefore); }
    int64_t m_LiveBefore = 0;
};
} // namespace

TEST_F(EmissionModuleStoredFormTest, BurstCountsThatDisagreeWithTheArrayReadAtMostEightSlotsAndKeepTheStreamAligned)
{
    struct Case
    {
        const char* name;
        // The count field as written, which may contradict the array. The number in use after
        // reading is the array's length capped at 8, whatever this says: -3 over two elements
        // gives 2, and 12 over none gives 0.
        int32_t storedCount;
        int elements;
        int32_t inUse;
    };
    const Case cases[] = {
        {"agreeing", 3, 3, 3},
        {"ten of ten", 10, 10, 8},
        {"negative count over two", -3, 2, 2},
        {"two over five", 2, 5, 5},
        {"twelve over none", 12, 0, 0},
        {"eight over forty", 8, 40, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EmissionOwner<StoredEmission> written;
        written.module.burstCount = c.storedCount;
        for (int i = 0; i < c.elements; ++i)
            written.module.bursts.push_back(Burst(0.1f * float(i), float(10 + i)));
        written.after = 0x1234567;
        const StoredObject stored = StoreObject(written);

        for (int kind = 0; kind < 2; ++kind)
        {
            SCOPED_TRACE(kind == 0 ? "binary" : "type-checked");
            EmissionOwner<EmissionModule> read;
            // The binary reader gets the bytes alone and has to meet the fields in exactly the
            // stored order; the type-checked reader also gets the tree.
            const StoredReadResult result = kind == 0 ? ReadStoredBytes<BinaryStreamReadTransfer>(stored.bytes, read)
                                                      : ReadTypeChecked(stored.tree, stored.bytes, read);
            EXPECT_FALSE(result.outOfRange);
            // Holds only if the elements beyond the eighth were read past as well: with forty
            // stored, the other 32 must be consumed before the owner's next field.
            EXPECT_EQ(read.after, 0x1234567);
            EXPECT_EQ(read.module.burstCount, c.inUse);
            for (int i = 0; i < c.inUse; ++i)
            {
                EXPECT_FLOAT_EQ(read.module.bursts[i].time, 0.1f * float(i));
                EXPECT_EQ(read.module.bursts[i].countCurve.GetScalar(), float(10 + i));
            }
            // Slots past the count in use keep their defaults.
            for (int i = c.inUse; i < EmissionModule::kMaxBursts; ++i)
                EXPECT_EQ(read.module.bursts[i].countCurve.GetScalar(), 30.0f);
        }
    }
}

TEST_F(EmissionModuleStoredFormTest, TheCurrentFormIsRewrittenByteForByte)
{
    EmissionModule written;
    written.rateOverTime.Reset(kMinMaxCurveCurve, 12.0f);
    written.rateOverDistance.Reset(kMinMaxCurveTwoScalars, 2.0f);
    written.burstCount = 3;
    written.bursts[2].countCurve.Reset(kMinMaxCurveTwoCurves, 4.0f);
    // A cycle count of 0 is a value of its own and has to survive the round trip.
    written.bursts[1].cycleCount = 0;
    written.bursts[7].time = 3.0f;  // not in use: never stored
    const StoredObject stored = StoreObject(written);
    for (int kind = 0; kind < 2; ++kind)
    {
        EmissionModule read;
        if (kind == 0)
            ReadStoredBytes<BinaryStreamReadTransfer>(stored.bytes, read);
        else
            ReadTypeChecked(stored.tree, stored.bytes, read);
        // Storing the module again and comparing bytes covers all stored fields at once, including
        // those that no check here names.
        EXPECT_EQ(StoreObject(read).bytes, stored.bytes) << kind;
        EXPECT_EQ(read.bursts[7].time, 0.0f);
    }
}

TEST_F(EmissionModuleStoredFormTest, OlderFormsConvertToTheCurrentFields)
{
    // Version 2, rate over time: the rate moves, the distance rate becomes 0, the bursts convert.
    {
        StoredEmission old;
        old.version = 2;
        old.rate.Reset(kMinMaxCurveScalar, 7.0f);
        old.counts[0] = 2;
        old.maxCounts[0] = 6;
        old.counts[1] = 5;
        old.maxCounts[1] = 5;
        old.times[1] = 1.5f;
        old.burstCount = 2;
        const StoredObject stored = StoreObject(old);
        EmissionModule read;
        // Set to 9 beforehand so that the 0 expected below shows that the conversion wrote the
        // field.
        read.rateOverDistance.Reset(kMinMaxCurveScalar, 9.0f);
        ReadTypeChecked(stored.tree, stored.bytes, read);
        read.CheckConsistency(5.0f);
        EXPECT_EQ(read.rateOverTime.GetScalar(), 7.0f);
        EXPECT_EQ(read.rateOverDistance.GetScalar(), 0.0f);
        // Differing lower and upper counts become a random range: 2 and 6 give a two-scalar curve
        // with minimum 2 and scalar 6. Equal counts, 5 and 5 in the second burst, collapse to a
        // plain scalar.
        EXPECT_EQ(read.bursts[0].countCurve.GetMode(), kMinMaxCurveTwoScalars);
        EXPECT_EQ(read.bursts[0].countCurve.GetMinScalar(), 2.0f);
        EXPECT_EQ(read.bursts[0].countCurve.GetScalar(), 6.0f);
        EXPECT_EQ(read.bursts[1].countCurve.GetMode(), kMinMaxCurveScalar);
        EXPECT_EQ(read.bursts[1].countCurve.GetScalar(), 5.0f);
        EXPECT_EQ(read.bursts[1].time, 1.5f);
    }
    // Version 2, rate over distance: no bursts, no rate over time.
    {
        StoredEmission old;
        old.version = 2;
        // Type 1 marks the single old rate as a rate over distance. The burst added below must
        // then be dropped, so the count in use reads back as 0.
        old.type = 1;
        old.rate.Reset(kMinMaxCurveScalar, 3.0f);
        old.burstCount = 1;
        old.bursts.push_back(Burst(0.0f, 4.0f));
        const StoredObject stored = StoreObject(old);
        EmissionModule read;
        ReadTypeChecked(stored.tree, stored.bytes, read);
        EXPECT_EQ(read.rateOverDistance.GetScalar(), 3.0f);
        EXPECT_EQ(read.rateOverTime.GetMode(), kMinMaxCurveScalar);
        EXPECT_EQ(read.rateOverTime.GetScalar(), 0.0f);
        EXPECT_EQ(read.burstCount, 0);
    }
    // Version 1: single counts, whatever upper counts the file holds.
    {
        StoredEmission old;
        old.version = 1;
        old.rate.Reset(kMinMaxCurveScalar, 1.0f);
        for (int i = 0; i < 4; ++i)
        {
            old.counts[i] = 10 + i;
            // The upper counts differ from the lower ones on purpose. Version 2 rules would make a
            // range of 10 to 20 from the first slot, whereas version 1 must give a constant 10.
            old.maxCounts[i] = 20 + i;
        }
        const StoredObject stored = StoreObject(old);
        EmissionModule read;
        ReadTypeChecked(stored.tree, stored.bytes, read);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(read.bursts[i].countCurve.GetMode(), kMinMaxCurveScalar) << i;
            EXPECT_EQ(read.bursts[i].countCurve.GetScalar(), float(10 + i)) << i;
        }
    }
}

TEST_F(EmissionModuleStoredFormTest, OldFieldsTheFileLacksChangeNothing)
{
    StoredEmission old;
    old.version = 2;
    // These switches leave the fields out of the stored tree, so the reader finds no such names
    // and the conversion has to cope with their absence.
    old.storeType = false;
    old.storeCounts = false;
    old.storeMaxCounts = false;
    const StoredObject stored = StoreObject(old);
    EmissionModule read;
    read.rateOverDistance.Reset(kMinMaxCurveScalar, 9.0f);
    // The bursts get modes and values unlike the defaults, so a conversion that ran on missing
    // counts would show. Reset comes first because it sets the mode and the scalar together.
    read.bursts[0].countCurve.Reset(kMinMaxCurveTwoScalars, 1.0f);
    read.bursts[0].countCurve.SetMinScalar(3.0f);
    read.bursts[0].countCurve.SetScalar(8.0f);
    read.bursts[1].countCurve.Reset(kMinMaxCurveCurve, 2.0f);
    ReadTypeChecked(stored.tree, stored.bytes, read);
    // Without "m_Type" the rate is taken as a rate over time.
    EXPECT_EQ(read.rateOverDistance.GetScalar(), 0.0f);
    // Without any count, no burst changes.
    EXPECT_EQ(read.bursts[0].countCurve.GetMode(), kMinMaxCurveTwoScalars);
    EXPECT_EQ(read.bursts[0].countCurve.GetMinScalar(), 3.0f);
    EXPECT_EQ(read.bursts[0].countCurve.GetScalar(), 8.0f);
    EXPECT_EQ(read.bursts[1].countCurve.GetMode(), kMinMaxCurveCurve);

    // A version-3 file has no "rate": both rates stay.
    StoredEmission three;
    three.version = 3;
    three.storeCounts = false;
    three.storeMaxCounts = false;
    three.rateOverTime.Reset(kMinMaxCurveScalar, 4.0f);
    three.rateOverDistance.Reset(kMinMaxCurveScalar, 6.0f);
    const StoredObject storedThree = StoreObject(three);
    EmissionModule readThree;
    readThree.bursts[2].countCurve.Reset(kMinMaxCurveScalar, 17.0f);
    ReadTypeChecked(storedThree.tree, storedThree.bytes, readThree);
    EXPECT_EQ(readThree.rateOverTime.GetScalar(), 4.0f);
    // The conversion for older versions would have set this rate to 0, so 6 shows that it did not
    // run.
    EXPECT_EQ(readThree.rateOverDistance.GetScalar(), 6.0f);
    EXPECT_EQ(readThree.bursts[2].countCurve.GetScalar(), 17.0f);
}

// An element of the first burst form holds a lower and an upper count as whole numbers. Equal
// numbers become a constant and different ones a random range, by the same rule as the old
// per-slot counts.
TEST_F(EmissionModuleStoredFormTest, AFirstFormBurstElementTakesItsCountRange)
{
    struct Case
    {
        uint32_t minCount;
        uint32_t maxCount;
        int16_t mode;
        float minScalar;
        float scalar;
    };
    const Case cases[] = {
        {10u, 10u, kMinMaxCurveScalar, 10.0f, 10.0f},
        {10u, 20u, kMinMaxCurveTwoScalars, 10.0f, 20.0f},
        {0u, 0u, kMinMaxCurveScalar, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.maxCount);
        StoredEmissionOf<StoredBurstOf<1>> old;
        old.burstCount = 1;
        // The curve is given 99 so that the result shows which source wins: the counts 10 and 20
        // must replace it. The 0, 0 case must likewise give 0, not 99 or the default 30.
        StoredBurstOf<1> burst = Burst<1>(0.5f, 99.0f);
        burst.minCount = c.minCount;
        burst.maxCount = c.maxCount;
        old.bursts.push_back(burst);
        const StoredObject stored = StoreObject(old);
        EmissionModule read;
        ReadTypeChecked(stored.tree, stored.bytes, read);
        const MinMaxCurve& count = read.bursts[0].countCurve;
        EXPECT_EQ(count.GetMode(), c.mode);
        EXPECT_EQ(count.GetScalar(), c.scalar);
        // The minimum is compared just for a range; for a constant count the test makes no demand
        // on it.
        if (c.mode == kMinMaxCurveTwoScalars)
        {
            EXPECT_EQ(count.GetMinScalar(), c.minScalar);
        }
        EXPECT_EQ(read.bursts[0].time, 0.5f);
    }
}
