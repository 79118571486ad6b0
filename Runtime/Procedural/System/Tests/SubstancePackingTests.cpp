// Packing batches of materials with the project's kit: the linked handle computes the graph, one
// holder is shared, prototypes push as often as they must, each broken step marks the right
// records with its text, clones reuse a stored binary with its size, fixed inputs become
// constants and the channel tables follow the textures' formats.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Procedural/Archive/SubstancePackageData.h"
#include "Runtime/Procedural/Kit/ProceduralPackageWriter.h"
#include "Runtime/Procedural/Kit/Tests/KitReferenceEvaluation.h"
#include "Runtime/Procedural/Kit/Tests/KitTestGraphs.h"
#include "Runtime/Procedural/Material/ProceduralMaterialData.h"
#include "Runtime/Procedural/System/SubstanceHandleHolder.h"
#include "Runtime/Procedural/System/SubstancePacking.h"

namespace
{
// Which step the wrapped calls fail, and what they saw.
struct PackingProbe
{
    // Compared by Fails with the step name that each wrapper passes, so a misspelt name makes
    // nothing fail.
    const char* failing = "";
    int pushes = 0;
    int links = 0;
    // One table per shuffle call in call order, so with a single record the index equals the
    // output's index.
    std::vector<KitChannelShuffle> tables;
    // Each entry holds the input's UID followed by the four values.
    std::vector<std::vector<int32_t>> constants;
};
// The wrappers capture nothing and reach the running test's probe through this pointer. It is set
// between SetUp and TearDown only, so the probed calls must not be used outside the fixture.
PackingProbe* g_Probe = nullptr;

bool Fails(const char* step)
{
    return std::strcmp(g_Probe->failing, step) == 0;
}

// Wraps the linker calls: a step that is told to fail returns its error without reaching the kit,
// and the others go on to the real kit, so a batch without failures is truly linked. Calls not
// replaced here keep their defaults.
SubstanceLinkerCalls ProbedCalls()
{
    SubstanceLinkerCalls calls;
    calls.createLinkerContext = [](KitLinkerContext** c, uint32_t v, uint32_t p) {
        return Fails("context") ? int32_t(kKitErrorInvalidArgument) : KitCreateLinkerContext(c, v, p);
    };
    calls.push = [](KitLinkerHandle* h, const void* d, size_t s) {
        // Counted before the failure test, so refused pushes count as well.
        ++g_Probe->pushes;
        return Fails("push") ? int32_t(kKitErrorBadData) : substanceLinkerHandlePushAssemblyMemory(h, d, s);
    };
    calls.shuffle = [](KitLinkerHandle* h, uint32_t* uid, uint32_t f, uint32_t m, uint32_t mode, const KitChannelShuffle* t) {
        // Stored by value, since the table is only lent for the duration of the call.
        g_Probe->tables.push_back(*t);
        return Fails("shuffle") ? int32_t(kKitErrorUnsupportedFormat) : KitShuffleOutput(h, uid, f, m, mode, t);
    };
    calls.setConstant = [](KitLinkerHandle* h, uint32_t uid, const int32_t v[4]) {
        g_Probe->constants.push_back({int32_t(uid), v[0], v[1], v[2], v[3]});
        return KitSetConstantInput(h, uid, v);
    };
    calls.select = [](KitLinkerHandle* h, uint32_t mode, uint32_t uid) {
        // Mode 2 and mode 1 have separate step names so that each can be broken alone. The cast
        // below gives both returns the same type, which the lambda's deduced return type needs.
        if ((mode == 2 && Fails("select all")) || (mode == 1 && Fails("select")))
            return int32_t(kKitErrorUnknownUid);
        return substanceLinkerHandleSelectOutputs(h, mode, uid);
    };
    calls.link = [](KitLinkerHandle* h, const void** d, size_t* s) {
        ++g_Probe->links;
        return Fails("link") ? int32_t(kKitErrorNothingSelected) : substanceLinkerHandleLink(h, d, s);
    };
    calls.handleInit = [](KitHandle** h, KitContext* c, const void* d, size_t s, void* r) {
        return Fails("handle") ? int32_t(kKitErrorBadData) : substanceHandleInit(h, c, d, s, r);
    };
    // A null holder plays the part of a failed allocation.
    calls.createHolder = []() -> SubstanceHandleHolder* { return Fails("holder") ? nullptr : SubstanceHandleHolder::Create(); };
    return calls;
}

class SubstancePackingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_Probe = &m_Probe;
        // Taken before the context and the package are made, so that TearDown's comparison covers
        // both.
        m_LiveBefore = GetMemoryLabelLiveBytes(kMemSubstance);
        ASSERT_EQ(kKitOk, KitCreateContext(&m_Context, nullptr, kKitEngineVersion, 0));
        m_Package = SubstancePackageData::Create();
        WriteProceduralPackage(m_Graph, m_Package->m_PackageData);
    }
    void TearDown() override
    {
        // Records go first. Deleting them drops their holder references and with them the kit
        // handles, which must be gone before the context is released. A clone's holder may also
        // point into a binary stored in the package, so the package has to outlive it.
        for (ProceduralMaterialData* record : m_Records)
            delete record;
        m_Records.clear();
        m_Package->Release();
        KitReleaseContext(m_Context);
        g_Probe = nullptr;
        // Also covers the failure tests: a holder, buffer or linker left behind by a batch that
        // stopped halfway shows up here.
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemSubstance), m_LiveBefore);
    }

    /// A material of the three-output graph: its inputs as the package declares them, one output
    /// record per graph output (RGBA 32 bit), textures 100 + output.
    ProceduralMaterialData* MakeRecord(const char* prototype = "proto", int32_t materialID = 1)
    {
        ProceduralMaterialData* record = new ProceduralMaterialData();
        record->m_MaterialID = materialID;
        record->m_PrototypeName.assign(prototype);
        record->SetPackageData(m_Package);
        for (size_t i = 0; i < m_Graph.inputs.size(); ++i)
        {
            SubstanceInput input;
            input.name.assign(m_Graph.inputs[i].name);
            input.internalIdentifier = m_Graph.inputs[i].uid;
            input.internalType = m_Graph.inputs[i].type;
            // Only a starting value. Packing replaces it with the input's place in the linked
            // handle.
            input.internalIndex = int32_t(i);
            record->m_Inputs.push_back(std::move(input));
        }
        for (size_t o = 0; o < m_Graph.outputs.size(); ++o)
        {
            SubstanceOutputRecord output;
            output.textureID = 100 + int32_t(o);
            output.engineFormat = 4;
            // The package's UID takes the upper 32 bits and the lower ones start at zero. After
            // packing, PackageUID still gives this value, while LinkedUID gives the output's UID
            // in the linked graph.
            output.substanceTextureUID = uint64_t(m_Graph.outputs[o].uid) << 32;
            record->m_Outputs.push_back(output);
        }
        // The fixture owns the record. A test that deletes records early must clear the list too,
        // or TearDown would delete them again.
        m_Records.push_back(record);
        return record;
    }

    // Lists the records in creation order as bare pointers, so it has to be built anew once
    // m_Records has changed.
    dynamic_array<ProceduralMaterialData*> Batch() const
    {
        dynamic_array<ProceduralMaterialData*> batch(kMemTempAlloc);
        for (ProceduralMaterialData* record : m_Records)
            batch.push_back(record);
        return batch;
    }

    PackingProbe m_Probe;
    KitGraph m_Graph = kittest::MakeThreeOutputGraph(5);
    KitContext* m_Context = nullptr;
    SubstancePackageData* m_Package = nullptr;
    std::vector<ProceduralMaterialData*> m_Records;
    int64_t m_LiveBefore = 0;
};
}

TEST_F(SubstancePackingTest, ABatchSharesOneHolderWhoseHandleComputesTheGraph)
{
    ProceduralMaterialData* first = MakeRecord("proto", 1);
    ProceduralMaterialData* second = MakeRecord("proto", 2);
    PackSubstances(Batch(), m_Context, ProbedCalls());
    ASSERT_EQ(first->m_Flags & (kProceduralLinked | kProceduralBroken), kProceduralLinked);
    ASSERT_EQ(second->m_Flags & (kProceduralLinked | kProceduralBroken), kProceduralLinked);
    SubstanceHandleHolder* holder = first->GetHolder();
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(second->GetHolder(), holder);
    // One reference and one user for each of the two records; the batch keeps none for itself.
    EXPECT_EQ(holder->GetRefCount(), 2);
    EXPECT_EQ(holder->m_UserCount.load(), 2);
    EXPECT_FALSE(holder->m_BufferNotOwned);
    // The mark describes only the linker of the running batch. It must be down afterwards, because
    // the next batch starts with an empty linker.
    EXPECT_FALSE(m_Package->m_AssemblyPushed);
    // The second material's copy of the graph has inputs and outputs of its own.
    for (size_t i = 0; i < first->m_Inputs.size(); ++i)
    {
        EXPECT_EQ(first->m_Inputs[i].internalIndex, int32_t(i));
        // The shared handle numbers its inputs through both copies of the graph. If the graph had
        // three inputs, the second material's input 0 would be number 3.
        EXPECT_EQ(second->m_Inputs[i].internalIndex, int32_t(i + first->m_Inputs.size()));
    }
    // Equal linked UIDs would make both materials fetch the same texture, although their inputs
    // may differ.
    EXPECT_NE(first->m_Outputs[0].LinkedUID(), second->m_Outputs[0].LinkedUID());
    EXPECT_EQ(first->m_Outputs[0].PackageUID(), kittest::kDiffuseOutput);

    // The second material's diffuse computed through the shared handle, against the test's own
    // evaluation of the graph.
    const uint32_t uid = second->m_Outputs[0].LinkedUID();
    // Outputs are pushed before the start, and the texture is fetched before the job is finished.
    ASSERT_EQ(kKitOk, KitPushOutputs(holder->m_KitHandle, 2, &uid, 1, 0));
    ASSERT_EQ(kKitOk, KitStart(holder->m_KitHandle, 0));
    SubstanceTexture texture;
    ASSERT_EQ(kKitOk, KitGetOutputTexture(holder->m_KitHandle, 2, uid, 1, &texture));
    KitFinishJob(holder->m_KitHandle);
    ASSERT_EQ(texture.width, 32);
    kittest::ReferenceEvaluation reference(m_Graph, 32, 32, 7);
    // Without an alpha source the alpha takes the output's own grey (red) channel.
    const int sources[4] = {0, 1, 2, 0};
    const std::vector<uint8_t> expected = reference.Bytes(kittest::kDiffuseNode, sources);
    int worst = 0;
    for (size_t i = 0; i < expected.size(); ++i)
        worst = std::max(worst, std::abs(int(static_cast<uint8_t*>(texture.buffer)[i]) - int(expected[i])));
    // The largest difference over all bytes. One step is allowed for rounding between the two
    // evaluations.
    EXPECT_LE(worst, 1);
    // The fetched buffer belongs to the caller and counts under this label, so leaving it would
    // fail TearDown's memory check.
    FreeMemory(texture.buffer, kMemSubstance);
}

TEST_F(SubstancePackingTest, APrototypeIsPushedOncePerMaterialAndAnotherPrototypeOfThePackageNotAgain)
{
    MakeRecord("proto");
    MakeRecord("proto");
    PackSubstances(Batch(), m_Context, ProbedCalls());
    // Both materials use the same prototype, and each needs a copy of the graph with its own
    // inputs, so the package is pushed again for the second.
    EXPECT_EQ(m_Probe.pushes, 2);
    for (ProceduralMaterialData* record : m_Records)
        delete record;
    m_Records.clear();
    // The probe counts over the whole test, so the second batch needs a fresh start.
    m_Probe.pushes = 0;
    MakeRecord("proto");
    MakeRecord("other");
    PackSubstances(Batch(), m_Context, ProbedCalls());
    // Here both prototypes appear for the first time, and the single push made for "proto" already
    // brought in the graph that "other" uses.
    EXPECT_EQ(m_Probe.pushes, 1);
}

TEST_F(SubstancePackingTest, EachBrokenStepMarksItsRecordsAndLogsItsText)
{
    struct Case
    {
        const char* failing;
        const char* message;
        // Every row expects both, because the probe fails the step each time it is called and not
        // only for the first record.
        bool firstBroken, secondBroken;
    };
    const Case cases[] = {
        {"context", "Failed to initialize substance linker", true, true},
        {"push", "Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)", true, true},
        {"shuffle", "Failed to pack substance (ShuffleOutputs, 5)", true, true},
        {"select all", "Failed to pack substances (substanceLinkerHandleSelectOutputs)", true, true},
        {"select", "Failed to pack substance (Substance_Linker_Select_Select, 4)", true, true},
        {"link", "Failed to pack substances (substanceLinkerHandleLink)", true, true},
        {"holder", "Could not allocate memory for Substance data (PackSubstances)", true, true},
        {"handle", "Failed to pack substances (substanceHandleInit)", true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.failing);
        // Each case needs new records: a record already marked broken is skipped by packing and
        // would log nothing.
        for (ProceduralMaterialData* record : m_Records)
            delete record;
        m_Records.clear();
        ProceduralMaterialData* first = MakeRecord("proto", 1);
        ProceduralMaterialData* second = MakeRecord("proto", 2);
        m_Probe.failing = c.failing;
        LogCapture capture;
        PackSubstances(Batch(), m_Context, ProbedCalls());
        EXPECT_TRUE(capture.Contains(c.message));
        EXPECT_EQ((first->m_Flags & kProceduralBroken) != 0, c.firstBroken);
        EXPECT_EQ((second->m_Flags & kProceduralBroken) != 0, c.secondBroken);
        // Even when the failure comes late, as with "handle" after a successful link, a broken
        // record must be neither linked nor left with a holder.
        EXPECT_EQ(first->m_Flags & kProceduralLinked, 0u);
        EXPECT_EQ(first->GetHolder(), nullptr);
    }
}

TEST_F(SubstancePackingTest, ARecordWithAMissingInputIsBrokenWhileTheOthersKeepTheHolder)
{
    ProceduralMaterialData* first = MakeRecord("proto", 1);
    ProceduralMaterialData* second = MakeRecord("proto", 2);
    SubstanceInput ghost;
    ghost.name.assign("ghost");
    // No input of the graph has this identifier, so the lookup in the finished handle fails for
    // this record alone.
    ghost.internalIdentifier = 4242;
    second->m_Inputs.push_back(std::move(ghost));
    LogCapture capture;
    PackSubstances(Batch(), m_Context, ProbedCalls());
    EXPECT_TRUE(capture.Contains("Failed to pack substances (SubstanceInputDesc)"));
    EXPECT_NE(first->m_Flags & kProceduralLinked, 0u);
    EXPECT_NE(second->m_Flags & kProceduralBroken, 0u);
    EXPECT_EQ(second->GetHolder(), nullptr);
    // The broken record must not keep a share in the holder, or the count would be 2 and its kit
    // handle would outlive the first material.
    EXPECT_EQ(first->GetHolder()->GetRefCount(), 1);
}

TEST_F(SubstancePackingTest, APackageOfAnotherHeaderBreaksItsMaterial)
{
    // Changes the first byte of the header. The default calls are used below, so it is the kit
    // itself that refuses the package.
    m_Package->m_PackageData[0] = 'S';
    ProceduralMaterialData* record = MakeRecord();
    LogCapture capture;
    PackSubstances(Batch(), m_Context);
    EXPECT_TRUE(capture.Contains("Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)"));
    // The entry carries the material's ID, 1 by default in MakeRecord, so the message can be
    // traced to its material.
    EXPECT_EQ(capture.Entries().front().instanceID, 1);
    EXPECT_NE(record->m_Flags & kProceduralBroken, 0u);
}

TEST_F(SubstancePackingTest, BrokenAndBakedRecordsLinkNothingAndLogNothing)
{
    MakeRecord()->m_Flags |= kProceduralBroken;
    MakeRecord()->m_LoadingBehavior = kProceduralBakeAndDiscard;
    LogCapture capture;
    PackSubstances(Batch(), m_Context, ProbedCalls());
    EXPECT_TRUE(capture.Entries().empty());
    // With no record left to pack, the batch must end before the link call, which would otherwise
    // fail and log an error.
    EXPECT_EQ(m_Probe.links, 0);
    for (ProceduralMaterialData* record : m_Records)
        EXPECT_EQ(record->GetHolder(), nullptr);
}

TEST_F(SubstancePackingTest, ASingleCloneStoresItsBinaryOnceAndReusesItWithItsSize)
{
    ProceduralMaterialData* clone = MakeRecord();
    clone->m_Flags |= kProceduralClone;
    PackSubstances(Batch(), m_Context, ProbedCalls());
    ASSERT_NE(clone->m_Flags & kProceduralLinked, 0u);
    const SubstanceLinkedBinary* stored = m_Package->FindLinkedData(core::string("proto"));
    ASSERT_NE(stored, nullptr);
    // The holder points straight at the binary stored under the prototype's name. The flag checked
    // next keeps it from freeing memory that belongs to the package.
    EXPECT_EQ(clone->GetHolder()->m_LinkedBuffer, stored->data);
    EXPECT_TRUE(clone->GetHolder()->m_BufferNotOwned);
    EXPECT_EQ(m_Probe.links, 1);

    ProceduralMaterialData* again = MakeRecord();
    again->m_Flags |= kProceduralClone;
    // Built by hand to hold the new clone alone; Batch would bring in the first one too.
    dynamic_array<ProceduralMaterialData*> batch(kMemTempAlloc);
    batch.push_back(again);
    PackSubstances(batch, m_Context, ProbedCalls());
    // Not linked again: the stored binary, with the size kept beside it, made the handle.
    EXPECT_EQ(m_Probe.links, 1);
    ASSERT_NE(again->m_Flags & kProceduralLinked, 0u);
    // The handle is initialised from pointer and size together, so a stored binary without its
    // size could not be used again.
    EXPECT_EQ(again->GetHolder()->m_LinkedSize, stored->size);
    EXPECT_NE(again->GetHolder()->m_KitHandle, nullptr);
}

TEST_F(SubstancePackingTest, FixedSizeAndSeedBecomeTruncatedConstants)
{
    ProceduralMaterialData* record = MakeRecord();
    record->m_Flags |= kProceduralFixedSizeAndSeed;
    // Values just below the next whole number tell truncation from rounding: 9.7 must become 9 and
    // not 10, and 3.9 must become 3.
    record->m_Inputs[0].value.scalar[0] = 9.7f;
    record->m_Inputs[0].value.scalar[1] = 9.2f;
    record->m_Inputs[1].value.scalar[0] = 3.9f;
    PackSubstances(Batch(), m_Context, ProbedCalls());
    // Only the size and seed inputs are fixed, one call each. Components that the seed does not
    // use are passed as zero.
    ASSERT_EQ(m_Probe.constants.size(), 2u);
    EXPECT_EQ(m_Probe.constants[0], (std::vector<int32_t>{int32_t(kittest::kSizeInput), 9, 9, 0, 0}));
    EXPECT_EQ(m_Probe.constants[1], (std::vector<int32_t>{int32_t(kittest::kSeedInput), 3, 0, 0, 0}));
    // The fixed inputs are hidden from the handle: not a missing input.
    EXPECT_NE(record->m_Flags & kProceduralLinked, 0u);
    // -1 marks an input that has no place in the linked handle. Treating it as missing would break
    // the record, as the ghost input does in another test.
    EXPECT_EQ(record->m_Inputs[0].internalIndex, -1);
}

TEST_F(SubstancePackingTest, ChannelTablesFollowUsageAndFormat)
{
    ProceduralMaterialData* record = MakeRecord();
    record->m_Outputs[0].engineFormat = 5;   // ARGB: alpha first
    record->m_Outputs[1].lastUsageMode = 4;  // normal map
    record->m_Outputs[2].alphaSourceIsInverted = true;
    record->m_Outputs[2].alphaSourceIsGrayscale = false;
    PackSubstances(Batch(), m_Context, ProbedCalls());
    ASSERT_EQ(m_Probe.tables.size(), 3u);
    const KitChannelShuffle& argb = m_Probe.tables[0];
    // In this order slot 0 is alpha and slots 1 to 3 are red, green and blue, so slot 3 reads
    // source channel 2.
    EXPECT_EQ(argb.channels[0].sourceChannel, 0u);  // alpha from the grey source channel
    EXPECT_EQ(argb.channels[1].sourceChannel, 0u);
    EXPECT_EQ(argb.channels[3].sourceChannel, 2u);
    EXPECT_EQ(argb.useLevels, 0u);
    const KitChannelShuffle& normal = m_Probe.tables[1];
    // Levels running from 1 to 0 invert a channel, so 0.25 becomes 0.75. For a normal map this is
    // done to green.
    EXPECT_EQ(normal.channels[1].levelMin, 1.0f);
    EXPECT_EQ(normal.channels[1].levelMax, 0.0f);
    EXPECT_EQ(normal.useLevels, 1u);
    const KitChannelShuffle& inverted = m_Probe.tables[2];
    // An alpha source that is not greyscale supplies its own alpha, channel 3, and not its red
    // channel.
    EXPECT_EQ(inverted.channels[3].sourceChannel, 3u);
    EXPECT_EQ(inverted.channels[3].levelMin, 1.0f);
    EXPECT_EQ(inverted.channels[3].levelMax, 0.0f);
    // useLevels applies to the whole table, so channels that are not inverted must carry the plain
    // range from 0 to 1, or they would be altered as well.
    EXPECT_EQ(inverted.channels[0].levelMax, 1.0f);
    EXPECT_EQ(inverted.useLevels, 1u);
}

TEST_F(SubstancePackingTest, ARunThatEndsBeforeLinkingLeavesTheNextBatchToPushThePackage)
{
    MakeRecord("proto");
    // This step fails after the package was pushed and before anything is linked, so the early
    // exit has to take back the pushed mark itself.
    m_Probe.failing = "select all";
    PackSubstances(Batch(), m_Context, ProbedCalls());
    EXPECT_FALSE(m_Package->m_AssemblyPushed);
    for (ProceduralMaterialData* record : m_Records)
        delete record;
    m_Records.clear();
    // Another prototype of the same package, in a new linker: it must be pushed there.
    ProceduralMaterialData* other = MakeRecord("other");
    m_Probe.failing = "";
    m_Probe.pushes = 0;
    PackSubstances(Batch(), m_Context, ProbedCalls());
    // Had the mark stayed up, the new linker would be taken to hold the package already, and the
    // push would be left out for "other".
    EXPECT_EQ(m_Probe.pushes, 1);
    EXPECT_EQ(other->m_Flags & (kProceduralLinked | kProceduralBroken), kProceduralLinked);
}
