/*
 * Drives the linker through its C interface: packages are pushed into a handle, outputs are
 * shuffled or selected, and the linked binary is read back with ReadKitGraph or run in the engine.
 * The fixture gives each test a fresh context and handle, a package ready to push, and a list of
 * the UID changes the linker reports. A push has to come before any shuffle, constant or selection
 * that names a UID of the package, and a selection before the link.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Runtime/Procedural/Kit/KitGraph.h"
#include "Runtime/Procedural/Kit/KitInterface.h"
#include "Runtime/Procedural/Kit/ProceduralPackageWriter.h"
#include "Runtime/Procedural/Kit/Tests/KitTestGraphs.h"

namespace
{
// One call of the UID callback. The tests count kind 0 as an output, 1 as an input and 2 as a
// node.
struct Renaming
{
    uint32_t kind, from, to;
};
// The callback receives no user pointer, so it finds the running test's list through this global.
// It is set only between SetUp and TearDown, which suits tests that run one after another in a
// process.
std::vector<Renaming>* g_Renamings = nullptr;

void RecordRenaming(uint32_t kind, uint32_t from, uint32_t to)
{
    // The pointer is not checked, so the linker may call this only while a fixture is set up.
    g_Renamings->push_back({kind, from, to});
}

class KitLinker : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Renamings = &m_Renamings;
        ASSERT_EQ(kKitOk, KitCreateLinkerContext(&m_Context, kKitLinkerVersion, kKitLinkerPlatform));
        // The callback is registered before any package is pushed, so no renaming can go
        // unrecorded.
        ASSERT_EQ(kKitOk, KitSetLinkerCallback(m_Context, kKitLinkerCallbackUidChanged, reinterpret_cast<void*>(&RecordRenaming)));
        ASSERT_EQ(kKitOk, KitCreateLinkerHandle(&m_Handle, m_Context));
        // The renaming test builds its own graph with the same argument 4 and compares counts with
        // it, so the two calls have to change together.
        WriteProceduralPackage(kittest::MakeThreeOutputGraph(4), m_Package);
    }
    void TearDown() override
    {
        // The handle goes before the context it was created from. The global is cleared last, so a
        // callback during either release would still find the list.
        KitReleaseLinkerHandle(m_Handle);
        KitReleaseLinkerContext(m_Context);
        g_Renamings = nullptr;
    }

    // Links what has been selected so far and parses the result in its linked form. The checks are
    // EXPECT because the function returns a value, so after a failure the graph may be empty;
    // callers assert the number of outputs before indexing them.
    KitGraph Link()
    {
        const void* data = nullptr;
        size_t size = 0;
        KitGraph graph;
        EXPECT_EQ(kKitOk, substanceLinkerHandleLink(m_Handle, &data, &size));
        const char* error = nullptr;
        EXPECT_TRUE(ReadKitGraph(data, size, KitGraphForm::kLinked, graph, error)) << error;
        return graph;
    }

    std::vector<Renaming> m_Renamings;
    KitLinkerContext* m_Context = nullptr;
    KitLinkerHandle* m_Handle = nullptr;
    dynamic_array<uint8_t> m_Package{kMemSubstance};
};
}

TEST_F(KitLinker, APackagePushedTwiceHasEveryUidOfItsSecondCopyRenamedAndReported)
{
    ASSERT_EQ(kKitOk, substanceLinkerHandlePushAssemblyMemory(m_Handle, m_Package.data(), m_Package.size()));
    // The first copy meets no UID already in use, so it keeps its own.
    EXPECT_TRUE(m_Renamings.empty());
    ASSERT_EQ(kKitOk, substanceLinkerHandlePushAssemblyMemory(m_Handle, m_Package.data(), m_Package.size()));
    const KitGraph graph = kittest::MakeThreeOutputGraph(4);
    // Each UID of the second copy clashes with the first copy, so there must be one report per
    // input, node and output.
    ASSERT_EQ(m_Renamings.size(), graph.inputs.size() + graph.nodes.size() + graph.outputs.size());
    size_t inputs = 0, nodes = 0, outputs = 0;
    for (const Renaming& r : m_Renamings)
    {
        EXPECT_NE(r.from, r.to);
        inputs += r.kind == 1;
        nodes += r.kind == 2;
        outputs += r.kind == 0;
    }
    EXPECT_EQ(inputs, graph.inputs.size());
    EXPECT_EQ(nodes, graph.nodes.size());
    EXPECT_EQ(outputs, graph.outputs.size());

    // The second copy's outputs link under their new UIDs, to their own renamed nodes.
    ASSERT_EQ(kKitOk, substanceLinkerHandleSelectOutputs(m_Handle, 1, kittest::kDiffuseOutput));
    // `from` is the UID as written in the package, so searching for the known diffuse UID among
    // the output reports yields the name its second copy now has.
    const Renaming& renamedDiffuse = *std::find_if(m_Renamings.begin(), m_Renamings.end(),
        [](const Renaming& r) { return r.kind == 0 && r.from == kittest::kDiffuseOutput; });
    // Selecting again adds to the selection, so the link below holds both diffuse outputs, in the
    // order they were selected.
    ASSERT_EQ(kKitOk, substanceLinkerHandleSelectOutputs(m_Handle, 1, renamedDiffuse.to));
    const KitGraph linked = Link();
    ASSERT_EQ(linked.outputs.size(), 2u);
    EXPECT_EQ(linked.outputs[0].channelNode[0], kittest::kDiffuseNode);
    // Had the linker renamed the output but not its reference to the node, the second copy would
    // still draw from the first copy's node.
    EXPECT_NE(linked.outputs[1].channelNode[0], kittest::kDiffuseNode);
    // The inputs of both copies are kept, although only one output of each was selected.
    EXPECT_EQ(linked.inputs.size(), 2 * graph.inputs.size());
}

TEST_F(KitLinker, APackageOfAnotherHeaderIsRefusedAndMergesNothing)
{
    // A copy is damaged, so the fixture's own package stays intact.
    dynamic_array<uint8_t> other(m_Package, kMemSubstance);
    other[0] = 'S';
    other[1] = 'B';
    EXPECT_EQ(kKitErrorBadData, substanceLinkerHandlePushAssemblyMemory(m_Handle, other.data(), other.size()));
    // The refused package must leave nothing behind: its outputs cannot be selected, and so the
    // link has nothing to work on.
    EXPECT_EQ(kKitErrorUnknownUid, substanceLinkerHandleSelectOutputs(m_Handle, 1, kittest::kDiffuseOutput));
    const void* data = nullptr;
    size_t size = 0;
    EXPECT_EQ(kKitErrorNothingSelected, substanceLinkerHandleLink(m_Handle, &data, &size));
}

TEST_F(KitLinker, ShuffledOutputsTakeTheirChannelsAndLevelsFromTheSources)
{
    ASSERT_EQ(kKitOk, substanceLinkerHandlePushAssemblyMemory(m_Handle, m_Package.data(), m_Package.size()));
    // Alpha first (an ARGB layout), alpha from the mask's red, inverted.
    KitChannelShuffle shuffle;
    // Each entry gives the source output, its channel, then the level minimum and maximum. A
    // minimum of 1 with a maximum of 0 reverses the range, so 0 comes out as 1 and 1 as 0.
    shuffle.channels[0] = {kittest::kMaskOutput, 0, 1.0f, 0.0f};
    shuffle.channels[1] = {kittest::kDiffuseOutput, 0, 0.0f, 1.0f};
    shuffle.channels[2] = {kittest::kDiffuseOutput, 1, 0.0f, 1.0f};
    shuffle.channels[3] = {kittest::kDiffuseOutput, 2, 0.0f, 1.0f};
    shuffle.useLevels = 1;
    uint32_t uid = 0;
    ASSERT_EQ(kKitOk, KitShuffleOutput(m_Handle, &uid, kKitFormatRGBA8, 1, 2, &shuffle));
    EXPECT_NE(uid, 0u);
    ASSERT_EQ(kKitOk, substanceLinkerHandleSelectOutputs(m_Handle, 1, uid));
    const KitGraph linked = Link();
    // Only the new output is linked; the mask and diffuse outputs it draws from were not selected
    // and do not appear.
    ASSERT_EQ(linked.outputs.size(), 1u);
    const KitOutput& output = linked.outputs[0];
    EXPECT_EQ(output.uid, uid);
    EXPECT_EQ(output.mipmaps, 1);
    EXPECT_EQ(output.useLevels, 1);
    // The shuffle names output UIDs, but the linked output stores the nodes behind them, so the
    // linker has to resolve one to the other.
    EXPECT_EQ(output.channelNode[0], kittest::kMaskNode);
    EXPECT_EQ(output.channelNode[3], kittest::kDiffuseNode);
    EXPECT_EQ(output.channelSource[3], 2u);
    EXPECT_EQ(output.levelMin[0], 1.0f);
    EXPECT_EQ(output.levelMax[0], 0.0f);
}

TEST_F(KitLinker, ShuffleAndSelectionRefuseWhatTheKitCannotMake)
{
    ASSERT_EQ(kKitOk, substanceLinkerHandlePushAssemblyMemory(m_Handle, m_Package.data(), m_Package.size()));
    KitChannelShuffle shuffle;
    for (uint32_t c = 0; c < 4; ++c)
        shuffle.channels[c] = {kittest::kDiffuseOutput, c, 0.0f, 0.0f};
    uint32_t uid = 0;
    // The block formats: the kit has no encoder for them.
    for (uint32_t format : {1u, 17u, 7u, 11u})
        EXPECT_EQ(kKitErrorUnsupportedFormat, KitShuffleOutput(m_Handle, &uid, format, 0, 2, &shuffle));
    shuffle.channels[2].sourceUid = 4242;
    // The format is a supported one again, which leaves the unknown source in channel 2 as the
    // reason for the refusal.
    EXPECT_EQ(kKitErrorUnknownUid, KitShuffleOutput(m_Handle, &uid, kKitFormatRGBA8, 0, 2, &shuffle));
    EXPECT_EQ(kKitErrorUnknownUid, substanceLinkerHandleSelectOutputs(m_Handle, 1, 4242));
    EXPECT_EQ(kKitErrorInvalidArgument, substanceLinkerHandleSelectOutputs(m_Handle, 3, 0));
}

TEST_F(KitLinker, AConstantInputIsFixedAndHiddenFromTheEngine)
{
    ASSERT_EQ(kKitOk, substanceLinkerHandlePushAssemblyMemory(m_Handle, m_Package.data(), m_Package.size()));
    // The components are powers of two, so 3 and 5 must give a texture of 8 by 32.
    const int32_t size[4] = {3, 5, 0, 0};
    ASSERT_EQ(kKitOk, KitSetConstantInput(m_Handle, kittest::kSizeInput, size));
    EXPECT_EQ(kKitErrorUnknownUid, KitSetConstantInput(m_Handle, 777, size));
    ASSERT_EQ(kKitOk, substanceLinkerHandleSelectOutputs(m_Handle, 1, kittest::kMaskOutput));
    // The raw bytes are needed for the engine here, so this does not use Link(). The engine handle
    // made from them is released before TearDown releases the linker handle that supplied them.
    const void* data = nullptr;
    size_t bytes = 0;
    ASSERT_EQ(kKitOk, substanceLinkerHandleLink(m_Handle, &data, &bytes));
    KitContext* context = nullptr;
    KitHandle* handle = nullptr;
    ASSERT_EQ(kKitOk, KitCreateContext(&context, nullptr, kKitEngineVersion, 0));
    ASSERT_EQ(kKitOk, substanceHandleInit(&handle, context, data, bytes, nullptr));
    KitInputDesc description;
    ASSERT_EQ(kKitOk, KitGetInputDesc(handle, 0, &description));
    // The fixed size input is no longer listed, so index 0 is now the seed.
    EXPECT_EQ(description.uid, kittest::kSeedInput);
    const uint32_t output = kittest::kMaskOutput;
    ASSERT_EQ(kKitOk, KitPushOutputs(handle, 2, &output, 1, 0));
    ASSERT_EQ(kKitOk, KitStart(handle, 0));
    SubstanceTexture texture;
    ASSERT_EQ(kKitOk, KitGetOutputTexture(handle, 2, output, 1, &texture));
    EXPECT_EQ(texture.width, 8);
    EXPECT_EQ(texture.height, 32);
    // The texture's buffer belongs to the caller once fetched and has to be freed under the same
    // memory label.
    FreeMemory(texture.buffer, kMemSubstance);
    KitFinishJob(handle);
    KitReleaseHandle(handle);
    KitReleaseContext(context);
}
