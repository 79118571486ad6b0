// Shader variant collections: the answers of adds, removes and lookups, the stored keyword names
// and the ordering of read lists, the keyword name lists, and warming up on a device that draws
// and on the null device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/GfxDevice/Geometry/SystemMemoryTransientGeometryBuffer.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Materials/Tests/MaterialTestSupport.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"
#include "Runtime/Rendering/Shaders/ShaderVariantCollection.h"
#include "Runtime/Rendering/Shaders/ShaderWarmup.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"

namespace
{
// The slot whose traced calls the warm-up test counts as draws.
constexpr int32_t kWarmupTestDrawBuffersSlot = 73;

// Names not used before, such as the QV_ ones of these tests, get a keyword bit through this
// conversion too.
ShaderKeywordBits VariantTestKeywords(std::vector<const char*> names)
{
    return KeywordNamesToBits(names.data(), int32_t(names.size()));
}

// Little-endian stored bytes of a collection, field by field.
struct VariantStoredBytes
{
    std::vector<uint8_t> bytes;

    // Copies the value's bytes as they lie in memory, so the result is little-endian on a
    // little-endian host. Returns the object so that fields can be chained in stored order.
    VariantStoredBytes& Int(int32_t value)
    {
        const uint8_t* raw = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), raw, raw + 4);
        return *this;
    }
    // A shader reference takes 12 bytes: the instance ID and two zero integers.
    VariantStoredBytes& Reference(int32_t instanceID) { return Int(instanceID).Int(0).Int(0); }
    // The length comes first, then the characters, then zeros up to a multiple of four. "QV_TEST_A
    // QV_TEST_B" has 19 characters, so 4 + 19 = 23 bytes get one zero. The padding is measured on
    // the whole buffer, which works because each field before it ended aligned.
    VariantStoredBytes& Text(const std::string& text)
    {
        Int(int32_t(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }
};

// A tracing device with a transient geometry buffer in system memory, so warm-ups can draw.
class WarmupTracingDevice : public TracingGfxDevice
{
public:
    // The buffer is built on this device, so what a warm-up draws through it ends up in this
    // device's trace, where the test counts it.
    TransientGeometryBuffer* CreateDynamicVBO() override
    {
        TracingGfxDevice::CreateDynamicVBO();
        return new SystemMemoryTransientGeometryBuffer(*this);
    }
};

class ShaderVariantCollectionTest : public MaterialTestBase
{
protected:
    std::unique_ptr<TracingGfxDevice> MakeDevice() override { return std::make_unique<WarmupTracingDevice>(); }

    void SetUp() override
    {
        MaterialTestBase::SetUp();
        // Has to follow the base set-up and come before a warm-up draws.
        ResolveStaticVertexLayouts();  // what graphics initialisation does
        m_Collection = static_cast<ShaderVariantCollection*>(
            CreateObjectOfType(ShaderVariantCollection::GetClassTypeRecord()));
        m_Shader = &LoadShader(kShaderFixturePass);
        // Taken from a real pass of the active sub-shader, so that variants added with this type
        // have something to warm.
        m_PassType = m_Shader->GetParsedForm()->GetActiveSubShader().GetPass(0)->GetPassType();
    }
    void TearDown() override
    {
        // The collection was made here and goes before the base fixture takes down what it set up;
        // the shader came from LoadShader and is not destroyed here.
        DestroyObjectInstance(m_Collection);
        MaterialTestBase::TearDown();
    }

    ShaderVariantCollection* m_Collection = nullptr;
    Shader* m_Shader = nullptr;
    int32_t m_PassType = 0;
};

TEST_F(ShaderVariantCollectionTest, AddsRemovesAndLookupsAnswerWhetherTheyChangedTheList)
{
    const ShaderKeywordBits fog = VariantTestKeywords({"FOG_LINEAR"});
    EXPECT_TRUE(m_Collection->AddVariant(m_Shader, 2, fog));
    EXPECT_FALSE(m_Collection->AddVariant(m_Shader, 2, fog)) << "the same variant again";
    EXPECT_EQ(m_Collection->GetVariantCount(), 1);
    EXPECT_TRUE(m_Collection->Contains(m_Shader, 2, fog));
    // A variant is the shader, the pass type and the exact keyword set together: changing the
    // type, or leaving out the keyword as the next line does, makes it a different one.
    EXPECT_FALSE(m_Collection->Contains(m_Shader, 3, fog));
    EXPECT_FALSE(m_Collection->Contains(m_Shader, 2, ShaderKeywordBits {}));
    EXPECT_FALSE(m_Collection->AddVariant(nullptr, 2, fog));

    EXPECT_TRUE(m_Collection->RemoveVariant(m_Shader, 2, fog));
    EXPECT_FALSE(m_Collection->RemoveVariant(m_Shader, 2, fog));
    EXPECT_EQ(m_Collection->GetVariantCount(), 0);
    EXPECT_EQ(m_Collection->GetShaderCount(), 1) << "a shader emptied of variants stays listed";
    m_Collection->Clear();
    EXPECT_EQ(m_Collection->GetShaderCount(), 0);
}

TEST_F(ShaderVariantCollectionTest, PassTypesOutsideTheRangeAreRefusedWithoutMakingAnEntry)
{
    // Valid pass types are 0 to 13, so 14 and -1 lie just outside both ends.
    for (int32_t passType : {14, -1, 1000})
    {
        SCOPED_TRACE(passType);
        EXPECT_FALSE(m_Collection->AddVariant(m_Shader, passType, ShaderKeywordBits {}));
        EXPECT_FALSE(m_Collection->Contains(m_Shader, passType, ShaderKeywordBits {}));
        EXPECT_FALSE(m_Collection->RemoveVariant(m_Shader, passType, ShaderKeywordBits {}));
        // The type is checked before the shader is entered. Otherwise a refused add would leave a
        // shader listed with no variants, the state that removing the last variant leaves.
        EXPECT_EQ(m_Collection->GetShaderCount(), 0);
    }
    EXPECT_TRUE(m_Collection->AddVariant(m_Shader, 13, ShaderKeywordBits {}));
    EXPECT_TRUE(m_Collection->AddVariant(m_Shader, 0, ShaderKeywordBits {}));
}

TEST_F(ShaderVariantCollectionTest, ListsAreOrderedByPassTypeThenByTheHighestKeywordWord)
{
    // Bit 200 lies in a higher word than bits 1 and 2. Compared from the highest word down, low
    // sorts before high; compared from the lowest word up, high would come first because its
    // lowest word is 0 and that of low is 6.
    ShaderKeywordBits high;
    high.Enable(200);
    ShaderKeywordBits low;
    low.Enable(1);
    low.Enable(2);
    ASSERT_TRUE(m_Collection->AddVariant(m_Shader, 3, low));
    ASSERT_TRUE(m_Collection->AddVariant(m_Shader, 1, high));
    ASSERT_TRUE(m_Collection->AddVariant(m_Shader, 1, low));
    ASSERT_TRUE(m_Collection->AddVariant(m_Shader, 1, ShaderKeywordBits {}));
    // Pass type weighs more than keywords, so the variant of type 3 ends last although it was
    // added first. The empty set leads its pass type.
    const ShaderVariantList& list = m_Collection->GetShaders().begin()->second;
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0], (ShaderVariant {ShaderKeywordBits {}, 1}));
    EXPECT_EQ(list[1], (ShaderVariant {low, 1}));
    EXPECT_EQ(list[2], (ShaderVariant {high, 1}));
    EXPECT_EQ(list[3], (ShaderVariant {low, 3}));
}

TEST_F(ShaderVariantCollectionTest, KeywordsAreStoredAsSortedNamesAndReadBackToTheSameSet)
{
    // Given in the order B, A so that the sorted "QV_TEST_A QV_TEST_B" in the expected bytes
    // cannot come from the order of the call.
    const ShaderKeywordBits keywords = VariantTestKeywords({"QV_TEST_B", "QV_TEST_A"});
    ASSERT_TRUE(m_Collection->AddVariant(m_Shader, 4, keywords));
    m_Collection->SetName("kept");
    const std::vector<uint8_t> written = WriteStoredBytes<BinaryStreamWriteTransfer>(*m_Collection);
    VariantStoredBytes expected;
    // Stored order: the collection's name, the number of shaders, then per shader its reference,
    // the number of variants and, for each variant, the keyword names joined by a space followed
    // by the pass type.
    expected.Text("kept").Int(1).Reference(m_Shader->GetInstanceID()).Int(1).Text("QV_TEST_A QV_TEST_B").Int(4);
    EXPECT_EQ(written, expected.bytes);

    auto* read = static_cast<ShaderVariantCollection*>(CreateObjectOfType(ShaderVariantCollection::GetClassTypeRecord()));
    ReadStoredBytes<BinaryStreamReadTransfer>(written, *read);
    EXPECT_TRUE(read->Contains(m_Shader, 4, keywords));
    EXPECT_EQ(read->GetVariantCount(), 1);
    // Writing what was read gives the same bytes, so nothing is lost or reordered on the way.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*read), written);
    DestroyObjectInstance(read);
}

// Stored lists may come in another order than this run's keyword numbering gives (or repeat a
// record); read lists are ordered again so that lookups and adds find what is there.
TEST_F(ShaderVariantCollectionTest, AReadListOutOfOrderOrWithRepeatsIsSortedAndFreeOfDuplicates)
{
    // Written by hand because a collection keeps its lists sorted and would never produce these
    // bytes itself.
    VariantStoredBytes stored;
    // An empty name, then two shader entries, both for the same shader.
    stored.Text("").Int(2);
    stored.Reference(m_Shader->GetInstanceID()).Int(5);
    stored.Text("QV_ORDER_LATE").Int(5);
    stored.Text("").Int(5);
    stored.Text("QV_ORDER_EARLY").Int(2);
    // Repeats the first of the five records, which leaves four distinct variants.
    stored.Text("QV_ORDER_LATE").Int(5);
    // Runs of blanks between, before and after the names do not make keywords: this is the set of
    // EARLY and LATE.
    stored.Text("  QV_ORDER_EARLY   QV_ORDER_LATE ").Int(5);
    // A second entry for the same shader is dropped.
    stored.Reference(m_Shader->GetInstanceID()).Int(1).Text("QV_ORDER_DROPPED").Int(1);

    ReadStoredBytes<BinaryStreamReadTransfer>(stored.bytes, *m_Collection);
    ASSERT_EQ(m_Collection->GetShaderCount(), 1);
    const ShaderVariantList& list = m_Collection->GetShaders().begin()->second;
    ASSERT_EQ(list.size(), 4u);
    // Strictly less between neighbours proves both the order and the absence of duplicates,
    // without fixing which of the keywords has the lower number.
    for (size_t i = 1; i < list.size(); ++i)
        EXPECT_TRUE(ShaderVariantLess(list[i - 1], list[i])) << "at " << i;
    const ShaderKeywordBits late = VariantTestKeywords({"QV_ORDER_LATE"});
    EXPECT_TRUE(m_Collection->Contains(m_Shader, 5, late));
    EXPECT_TRUE(m_Collection->Contains(m_Shader, 5, VariantTestKeywords({"QV_ORDER_LATE", "QV_ORDER_EARLY"})));
    // Refused as already present. On a list left in its stored order a search that relies on
    // sorting could miss the record and add it a second time.
    EXPECT_FALSE(m_Collection->AddVariant(m_Shader, 5, late));
    EXPECT_FALSE(m_Collection->AddVariant(m_Shader, 2, VariantTestKeywords({"QV_ORDER_EARLY"})));
    // Neither merged into the first entry's list nor replacing it.
    EXPECT_FALSE(m_Collection->Contains(m_Shader, 1, VariantTestKeywords({"QV_ORDER_DROPPED"})));
}

// Maps each instance ID through a table (unlisted IDs unchanged) and records what it was given.
class VariantCollectionRemap : public RemapFunctor
{
public:
    int32_t Remap(int32_t instanceID, uint32_t) override
    {
        m_Seen.push_back(instanceID);
        // The first match is returned and not looked up again, so a table that swaps A and B turns
        // A into B and not back into A.
        for (const auto& [from, to] : m_Table)
        {
            if (from == instanceID)
                return to;
        }
        return instanceID;
    }

    std::vector<std::pair<int32_t, int32_t>> m_Table;
    std::vector<int32_t> m_Seen;
};

TEST_F(ShaderVariantCollectionTest, RemappingRewritesTheShaderKeysAndKeepsTheirLists)
{
    Shader& other = LoadShader(kShaderFixtureColor);
    const ShaderKeywordBits fog = VariantTestKeywords({"FOG_LINEAR"});
    ASSERT_TRUE(m_Collection->AddVariant(m_Shader, 1, fog));
    ASSERT_TRUE(m_Collection->AddVariant(&other, 2, ShaderKeywordBits {}));
    ASSERT_TRUE(m_Collection->AddVariant(&other, 3, ShaderKeywordBits {}));

    // The table is still empty, so each ID maps to itself and this transfer serves to record which
    // IDs are shown to the functor.
    VariantCollectionRemap remap;
    PPtrRemapTransfer collect;
    collect.Init(0, false);
    collect.SetRemapFunctor(&remap);
    collect.TransferRoot(*m_Collection, "ShaderVariantCollection");
    std::vector<int32_t> expectedSeen {m_Shader->GetInstanceID(), other.GetInstanceID()};
    // The loading order of the shaders says nothing about how their IDs compare, so the expected
    // IDs are sorted to match the key order.
    std::sort(expectedSeen.begin(), expectedSeen.end());
    EXPECT_EQ(remap.m_Seen, expectedSeen) << "every key once, in key order";

    // The two shaders swap their IDs: each list follows its key.
    remap.m_Table = {{m_Shader->GetInstanceID(), other.GetInstanceID()}, {other.GetInstanceID(), m_Shader->GetInstanceID()}};
    // A swap is the hard case: the new key of the first list is still the old key of the second.
    // Changing keys one by one in place could merge or overwrite a list, so all of them have to be
    // mapped before the result is put together.
    PPtrRemapTransfer rewrite;
    rewrite.Init(0, true);
    rewrite.SetRemapFunctor(&remap);
    rewrite.TransferRoot(*m_Collection, "ShaderVariantCollection");
    EXPECT_TRUE(m_Collection->Contains(&other, 1, fog));
    EXPECT_TRUE(m_Collection->Contains(m_Shader, 2, ShaderKeywordBits {}));
    EXPECT_TRUE(m_Collection->Contains(m_Shader, 3, ShaderKeywordBits {}));
    EXPECT_FALSE(m_Collection->Contains(m_Shader, 1, fog));
    // Still one variant under one shader and two under the other, so neither list was lost or
    // merged.
    EXPECT_EQ(m_Collection->GetVariantCount(), 3);
}

TEST(KeywordNamesToBits, NamesAreTrimmedOfBlanksAndTabsAndEmptyOnesSkipped)
{
    // Only the first entry holds a name once trimmed. The empty and the blank one must not become
    // keywords, hence the count of 1.
    const char* padded[] = {"  FOG_LINEAR\t", "", " "};
    ShaderKeywordBits fog;
    fog.Enable(GetShaderKeywordIndex("FOG_LINEAR"));
    EXPECT_EQ(KeywordNamesToBits(padded, 3), fog);
    EXPECT_EQ(KeywordNamesToBits(padded, 3).Count(), 1);

    // The set depends on which names are given, not on their order, even when the names are new.
    const char* forward[] = {"QV_NAMES_X", "QV_NAMES_Y"};
    const char* backward[] = {"QV_NAMES_Y", "QV_NAMES_X"};
    EXPECT_EQ(KeywordNamesToBits(forward, 2), KeywordNamesToBits(backward, 2));
    EXPECT_EQ(KeywordNamesToBits(forward, 2).Count(), 2);
    // A null list gives the empty set whatever count comes with it.
    EXPECT_TRUE(KeywordNamesToBits(nullptr, 4).IsEmpty());
}

TEST_F(ShaderVariantCollectionTest, ASecondWarmUpDrawsNothingUntilTheListChanges)
{
    ASSERT_TRUE(m_Collection->AddVariant(m_Shader, m_PassType, ShaderKeywordBits {}));
    ASSERT_TRUE(m_Collection->AddVariant(m_Shader, m_PassType, VariantTestKeywords({"FOG_LINEAR"})));
    // A pass type no pass has draws nothing.
    ASSERT_TRUE(m_Collection->AddVariant(m_Shader, m_PassType == 13 ? 12 : 13, ShaderKeywordBits {}));
    EXPECT_FALSE(m_Collection->IsWarmedUp());

    // The set-pass counter keeps running over the test, so it is compared with an earlier reading,
    // while the trace can simply be cleared.
    int32_t before = SetPassCalls();
    m_Device->GetTrace().Clear();
    m_Collection->WarmUp();
    EXPECT_TRUE(m_Collection->IsWarmedUp());
    // Three variants are listed, but the one whose pass type no pass has sets none, which leaves
    // two.
    EXPECT_EQ(SetPassCalls(), before + 2);
    EXPECT_EQ(m_Device->GetTrace().CountCalls(kWarmupTestDrawBuffersSlot), 2) << "one triangle per variant";
    EXPECT_FALSE(m_Device->IsInsideFrame()) << "the frame begun for the warm-up is ended";

    before = SetPassCalls();
    // The flag is still set, so the call returns without touching the device.
    m_Collection->WarmUp();
    EXPECT_EQ(SetPassCalls(), before);

    // A change to the list clears the flag but does not remember what was drawn: the next warm-up
    // goes through the whole remaining list and sets the pass for the FOG_LINEAR variant again,
    // which gives one more.
    ASSERT_TRUE(m_Collection->RemoveVariant(m_Shader, m_PassType, ShaderKeywordBits {}));
    EXPECT_FALSE(m_Collection->IsWarmedUp());
    m_Collection->WarmUp();
    EXPECT_EQ(SetPassCalls(), before + 1);
    m_Collection->Clear();
    EXPECT_FALSE(m_Collection->IsWarmedUp());
    // An empty list sets no pass, yet it still counts as warmed up.
    m_Collection->WarmUp();
    EXPECT_TRUE(m_Collection->IsWarmedUp());
    EXPECT_EQ(SetPassCalls(), before + 1);
}

TEST_F(ShaderVariantCollectionTest, WarmingUpEveryShaderPrintsItsCountsOnADeviceThatDraws)
{
    ConsoleCapture console;
    const int32_t before = SetPassCalls();
    WarmupAllShaders();
    EXPECT_GT(SetPassCalls(), before);
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // output begins with the text.
    EXPECT_EQ(console.Text().rfind("Shader warmup: ", 0), 0u) << console.Text();
    EXPECT_NE(console.Text().find(" combinations "), std::string::npos) << console.Text();
    EXPECT_EQ(console.Text().back(), '\n');
}

// The counts of one warm-up of every loaded shader, read from its line.
struct WarmupAllCounts
{
    // Stays -1 when the line cannot be parsed, which no real count can be.
    int shaders = -1;
    int combinations = -1;
};

WarmupAllCounts WarmUpAllShadersAndReadCounts()
{
    ConsoleCapture console;
    WarmupAllShaders();
    WarmupAllCounts counts;
    double seconds = 0.0;
    // A result of 3 means that both counts and the time were read, so the wording of the line is
    // checked as well. The seconds differ from run to run and are not returned.
    EXPECT_EQ(std::sscanf(console.Text().c_str(), "Shader warmup: %d shaders %d combinations %lfs", &counts.shaders,
                  &counts.combinations, &seconds),
        3)
        << console.Text();
    return counts;
}

// Measured against what was loaded before ("Test/Pass" and the shaders the fixture keeps): a
// shader that cannot run borrows the error shader's passes, which are warmed once for both. All
// three sub-shaders of "Test/Color" count, whatever their LOD, each pass with one variant.
TEST_F(ShaderVariantCollectionTest, WarmingUpEveryShaderCountsEachPassAndProgramOnce)
{
    // Other loaded shaders are counted too, so only the difference between two warm-ups has a
    // fixed value.
    const WarmupAllCounts before = WarmUpAllShadersAndReadCounts();
    Shader& errorShader = InstallFixtureErrorShader(kShaderFixtureColor);
    Shader& unsupported = LoadShader(kShaderFixtureOldState);
    // The counts below hold only if both shaders point to one parsed form, so the test stops here
    // if they do not.
    ASSERT_EQ(unsupported.GetParsedForm(), errorShader.GetParsedForm());

    const WarmupAllCounts after = WarmUpAllShadersAndReadCounts();
    // Both shaders are counted, but the three combinations of the shared form appear once; warming
    // them for each shader would give 6.
    EXPECT_EQ(after.shaders - before.shaders, 2);
    EXPECT_EQ(after.combinations - before.combinations, 3);
}

TEST_F(ShaderVariantCollectionTest, OnTheNullDeviceNothingIsDrawnOrPrintedAndTheFlagIsStillSet)
{
    // Lives on the stack of this test, so the fixture's device has to be installed again before
    // the test returns.
    NullGfxDevice nullDevice;
    InstallDevice(&nullDevice);
    ASSERT_TRUE(m_Collection->AddVariant(m_Shader, m_PassType, ShaderKeywordBits {}));
    {
        // The capture covers both ways of warming up, all shaders and a single collection.
        ConsoleCapture console;
        WarmupAllShaders();
        m_Collection->WarmUp();
        EXPECT_EQ(console.Text(), "");
    }
    // The flag means that the list was handled, not that something was drawn, so later calls on
    // such a device have nothing left to do.
    EXPECT_TRUE(m_Collection->IsWarmedUp());
    EXPECT_EQ(nullDevice.GetFrameStats().GetCounters().m_SetPassCalls, 0);
    // Puts the fixture's device back while the null device still exists, so that tear-down runs on
    // the device that set-up made.
    InstallDevice(m_Device.get());
}
} // namespace
