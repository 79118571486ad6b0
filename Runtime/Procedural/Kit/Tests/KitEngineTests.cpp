/*
 * Runs the kit end to end and compares its pixels with an independent reference evaluation. The
 * fixture writes a test graph as a package, links it with one shuffled output per package output,
 * and opens an engine handle on a copy of the linked bytes. Tests then push an output, start, take
 * the texture and finish the job. Callbacks record completed outputs, budget reports and live
 * allocations, and teardown expects the allocation count to be back at 0. The image tests at the
 * end add a callback that supplies an image input's texture during a start.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Procedural/Kit/KitEvaluator.h"
#include "Runtime/Procedural/Kit/KitInterface.h"
#include "Runtime/Procedural/Kit/ProceduralPackageWriter.h"
#include "Runtime/Procedural/Kit/Tests/KitReferenceEvaluation.h"
#include "Runtime/Procedural/Kit/Tests/KitTestGraphs.h"

namespace
{
// What the engine's callbacks saw, for the one context these tests make at a time.
struct EngineObservations
{
    // Output indices in the linked binary, in the order the engine completed them.
    std::vector<uint32_t> completed;
    int budgetCalls = 0;
    // Blocks handed out by CountingMalloc and not yet returned through CountingFree. Textures a
    // test has taken count until it frees them.
    int64_t liveBlocks = 0;
};
// The allocation callbacks receive no user data, so they reach the observations through this
// pointer. The other two callbacks get the same object as the context's user data.
EngineObservations* g_Observed = nullptr;

void* CountingMalloc(size_t size, size_t alignment)
{
    ++g_Observed->liveBlocks;
    return AllocateMemory(size, alignment, kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory);
}

// Needs `g_Observed`, so nothing may be freed through here after TearDown clears it.
void CountingFree(void* pointer)
{
    --g_Observed->liveBlocks;
    FreeMemory(pointer, kMemSubstance);
}

// A package linked with its outputs shuffled as given (identity RGBA8 by default) and an engine
// handle over the result.
class KitEngine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Observed = &m_Observed;
        ASSERT_EQ(kKitOk, KitCreateContext(&m_Context, &m_Observed, kKitEngineVersion, 0));
        KitSetCallback(m_Context, kKitCallbackMalloc, reinterpret_cast<void*>(&CountingMalloc));
        KitSetCallback(m_Context, kKitCallbackFree, reinterpret_cast<void*>(&CountingFree));
        // The unary plus turns the captureless lambda into a plain function pointer, which the
        // cast to void* needs.
        KitSetCallback(m_Context, kKitCallbackOutputCompleted, reinterpret_cast<void*>(+[](KitHandle*, uint32_t index, void* user) {
            static_cast<EngineObservations*>(user)->completed.push_back(index);
        }));
        KitSetCallback(m_Context, kKitCallbackBudgetExceeded, reinterpret_cast<void*>(+[](void* user) {
            ++static_cast<EngineObservations*>(user)->budgetCalls;
        }));
    }

    // The handle goes before its context, and both go before the count is read, since their
    // release may still free blocks. A count other than 0 means that a kit buffer or a texture
    // taken by the test was not freed.
    void TearDown() override
    {
        if (m_Handle != nullptr)
            KitReleaseHandle(m_Handle);
        KitReleaseContext(m_Context);
        EXPECT_EQ(m_Observed.liveBlocks, 0);
        g_Observed = nullptr;
    }

    /// Links `graph` with one shuffled output per package output (format, mipmaps) and opens it.
    void Open(const KitGraph& graph, uint32_t format = kKitFormatRGBA8, uint32_t mipmaps = 0)
    {
        WriteProceduralPackage(graph, m_Package);
        KitLinkerContext* linkerContext = nullptr;
        KitLinkerHandle* linker = nullptr;
        ASSERT_EQ(kKitOk, KitCreateLinkerContext(&linkerContext, kKitLinkerVersion, kKitLinkerPlatform));
        ASSERT_EQ(kKitOk, KitCreateLinkerHandle(&linker, linkerContext));
        ASSERT_EQ(kKitOk, substanceLinkerHandlePushAssemblyMemory(linker, m_Package.data(), m_Package.size()));
        ASSERT_EQ(kKitOk, substanceLinkerHandleSelectOutputs(linker, 2, 0));
        m_Outputs.clear();
        for (const KitOutput& output : graph.outputs)
        {
            // Identity shuffle: channel c comes from channel c of the same output. `useLevels`
            // stays 0, so the zero level bounds have no effect.
            KitChannelShuffle shuffle;
            for (uint32_t c = 0; c < 4; ++c)
                shuffle.channels[c] = {output.uid, c, 0.0f, 0.0f};
            uint32_t uid = 0;
            ASSERT_EQ(kKitOk, KitShuffleOutput(linker, &uid, format, mipmaps, 2, &shuffle));
            // Only the shuffled UIDs are selected, so the package outputs they come from stay out
            // of the binary. Linked output o is therefore the shuffle of `graph.outputs[o]`.
            ASSERT_EQ(kKitOk, substanceLinkerHandleSelectOutputs(linker, 1, uid));
            m_Outputs.push_back(uid);
        }
        const void* data = nullptr;
        size_t size = 0;
        ASSERT_EQ(kKitOk, substanceLinkerHandleLink(linker, &data, &size));
        // The linked bytes belong to the linker handle released on the next line, so they are
        // copied first. The engine handle goes on reading `m_Linked`, which must stay unchanged
        // until that handle is released.
        m_Linked.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        KitReleaseLinkerHandle(linker);
        KitReleaseLinkerContext(linkerContext);
        ASSERT_EQ(kKitOk, substanceHandleInit(&m_Handle, m_Context, m_Linked.data(), m_Linked.size(), nullptr));
    }

    // Evaluates one output and hands its texture to the caller, who passes it to Free. The texture
    // has to be taken before KitFinishJob, which frees the ones nobody took. Finishing also drops
    // the pushed output, so the next call starts with an empty list.
    SubstanceTexture Compute(uint32_t uid)
    {
        m_Observed.completed.clear();
        EXPECT_EQ(kKitOk, KitPushOutputs(m_Handle, 2, &uid, 1, 0));
        EXPECT_EQ(kKitOk, KitStart(m_Handle, 0));
        SubstanceTexture texture;
        EXPECT_EQ(kKitOk, KitGetOutputTexture(m_Handle, 2, uid, 1, &texture));
        KitFinishJob(m_Handle);
        return texture;
    }

    // Goes through CountingFree because the buffer came from CountingMalloc; freeing it another
    // way would leave `liveBlocks` too high.
    void Free(SubstanceTexture& texture) { CountingFree(texture.buffer); }

    EngineObservations m_Observed;
    KitContext* m_Context = nullptr;
    KitHandle* m_Handle = nullptr;
    dynamic_array<uint8_t> m_Package{kMemSubstance};
    std::vector<uint8_t> m_Linked;
    // UIDs of the shuffled outputs, in the order of the graph's own outputs.
    std::vector<uint32_t> m_Outputs;
};

// The largest difference between two bytes at the same position. The length comes from `b`, so `a`
// must hold at least that many bytes.
int MaxDifference(const uint8_t* a, const std::vector<uint8_t>& b)
{
    int worst = 0;
    for (size_t i = 0; i < b.size(); ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}
}

TEST_F(KitEngine, EachOutputMatchesTheDoublePrecisionEvaluationWithinOne)
{
    // The size input holds exponents of two, so 6 gives 64 × 64 pixels. The second argument is the
    // seed, and the reference gets the same 7.
    const KitGraph graph = kittest::MakeThreeOutputGraph(6, 7);
    Open(graph);
    kittest::ReferenceEvaluation reference(graph, 64, 64, 7);
    const uint32_t nodes[3] = {kittest::kDiffuseNode, kittest::kNormalNode, kittest::kMaskNode};
    for (int o = 0; o < 3; ++o)
    {
        SCOPED_TRACE(o);
        SubstanceTexture texture = Compute(m_Outputs[o]);
        ASSERT_NE(texture.buffer, nullptr);
        EXPECT_EQ(texture.width, 64);
        EXPECT_EQ(texture.height, 64);
        EXPECT_EQ(texture.pixelFormat, kKitFormatRGBA8);
        EXPECT_EQ(texture.mipCount, 1);
        // A single output is pushed each time, yet the callback reports o: the index is the
        // output's place in the binary, not its place in the push.
        EXPECT_EQ(m_Observed.completed, std::vector<uint32_t>{uint32_t(o)});
        // One step in 255 is allowed for the rounding of the engine's arithmetic against the
        // reference's doubles.
        EXPECT_LE(MaxDifference(static_cast<uint8_t*>(texture.buffer), reference.Bytes(nodes[o])), 1);
        Free(texture);
    }
}

TEST_F(KitEngine, TheNoiseDependsOnTheSeedAndTheHashIsTheDocumentedOne)
{
    EXPECT_EQ(KitNoiseHash(3, 5, 11), kittest::ReferenceEvaluation::Hash(3, 5, 11));
    // Negative lattice coordinates are hashed as their unsigned 32-bit pattern, so -1 has to match
    // 0xFFFFFFFF.
    EXPECT_EQ(KitNoiseHash(-1, 0, 0), kittest::ReferenceEvaluation::Hash(0xFFFFFFFFu, 0, 0));
    KitGraph graph = kittest::MakeThreeOutputGraph(4, 1);
    Open(graph);
    SubstanceTexture first = Compute(m_Outputs[0]);
    const int32_t seed = 2;
    // Input 1 is the seed. Setting it on the open handle replaces the default of 1 for the next
    // start, with no new link.
    ASSERT_EQ(kKitOk, KitSetInput(m_Handle, 0, 1, kKitValueInt, &seed, nullptr));
    SubstanceTexture second = Compute(m_Outputs[0]);
    // The first texture can still be read after the second start because the test owns its buffer.
    // An exponent of 4 gives 16 × 16 pixels of 4 bytes, 1024 bytes in all.
    EXPECT_NE(0, std::memcmp(first.buffer, second.buffer, 16 * 16 * 4));
    kittest::ReferenceEvaluation reference(graph, 16, 16, 2);
    EXPECT_LE(MaxDifference(static_cast<uint8_t*>(second.buffer), reference.Bytes(kittest::kDiffuseNode)), 1);
    Free(first);
    Free(second);
}

TEST_F(KitEngine, InputsAreDescribedInOrderAndTypeChecked)
{
    Open(kittest::MakeThreeOutputGraph(4));
    KitInputDesc description;
    // The order of the graph's inputs, which has to survive writing, linking and opening. Other
    // tests rely on it when they set an input by index.
    const uint32_t uids[4] = {kittest::kSizeInput, kittest::kSeedInput, kittest::kTintInput, kittest::kNormalFormatInput};
    for (uint32_t i = 0; i < 4; ++i)
    {
        ASSERT_EQ(kKitOk, KitGetInputDesc(m_Handle, i, &description));
        EXPECT_EQ(description.uid, uids[i]);
    }
    EXPECT_EQ(kKitErrorNoMore, KitGetInputDesc(m_Handle, 4, &description));
    const float tint[4] = {1, 0, 0, 1};
    // Input 2 is the float4 tint, so a float3 value is refused although the index exists. Index 9
    // on the next line lies past the four inputs.
    EXPECT_EQ(kKitErrorInvalidArgument, KitSetInput(m_Handle, 0, 2, kKitValueFloat3, tint, nullptr));
    EXPECT_EQ(kKitErrorNoMore, KitSetInput(m_Handle, 0, 9, kKitValueFloat4, tint, nullptr));
    ASSERT_EQ(kKitOk, KitSetInput(m_Handle, 0, 2, kKitValueFloat4, tint, nullptr));
    // The call takes a pointer to UIDs, so the lambda gives the unknown one a variable to live in.
    EXPECT_EQ(kKitErrorUnknownUid, [&] { uint32_t none = 12345; return KitPushOutputs(m_Handle, 2, &none, 1, 0); }());
}

TEST_F(KitEngine, FloatFormatsAndMipChainsHoldTheirDocumentedLayout)
{
    struct Case
    {
        uint32_t format, mipmaps, bytesPerPixel, levels;
    };
    const Case cases[] = {
        {kKitFormatRGBAFloat, 0, 16, 1},
        {kKitFormatRGFloat, 0, 8, 1},
        // 256 × 128 gives nine levels: 256×128 down to 1×1.
        {kKitFormatRGBA8, 1, 4, 9},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        KitGraph graph = kittest::MakeThreeOutputGraph(8);
        // The second size component becomes 7, so the image is 256 × 128. Unequal sides would
        // expose a mix-up of width and height, and make the mip chain clamp one side at 1 before
        // it ends.
        graph.inputs[0].defaultValue.i[1] = 7;
        // The handle reads `m_Linked`, which Open is about to replace, so it has to go first. It
        // is also cleared, so that TearDown does not release it again if Open fails.
        if (m_Handle != nullptr)
            KitReleaseHandle(m_Handle), m_Handle = nullptr;
        Open(graph, c.format, c.mipmaps);
        SubstanceTexture texture = Compute(m_Outputs[2]);
        EXPECT_EQ(texture.width, 256);
        EXPECT_EQ(texture.height, 128);
        EXPECT_EQ(texture.mipCount, c.levels);
        kittest::ReferenceEvaluation reference(graph, 256, 128, 7);
        const std::vector<double>& mask = reference.Image(kittest::kMaskNode);
        if (c.format != kKitFormatRGBA8)
        {
            const float* texels = static_cast<const float*>(texture.buffer);
            // 16 bytes a pixel are four floats and 8 bytes are two, so the RG format is compared
            // on its first two channels only.
            const uint32_t components = c.bytesPerPixel / 4;
            // Checks 338 of the 32768 texels. The step of 97 shares no factor with the width of
            // 256, so the samples move across the columns instead of staying in a few.
            for (size_t t = 0; t < 256 * 128; t += 97)
                for (uint32_t k = 0; k < components; ++k)
                    EXPECT_NEAR(texels[t * components + k], mask[t * 4 + k], 1e-5);
        }
        else
        {
            // The last level is the average of the whole image.
            size_t offset = 0;
            // Adds up the eight levels before the last one. They hold 32768 + 8192 + 2048 + 512 +
            // 128 + 32 + 8 + 2 = 43690 pixels, so the 1 × 1 level starts at byte 174760.
            for (uint32_t l = 0, w = 256, h = 128; l + 1 < c.levels; ++l, w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1)
                offset += size_t(w) * h * 4;
            double mean = 0.0;
            // The mean of the mask's red channel, compared below with the red byte of the last
            // level. The tolerance of 1 leaves room for rounding.
            for (size_t t = 0; t < 256 * 128; ++t)
                mean += mask[t * 4];
            mean /= 256 * 128;
            EXPECT_NEAR(static_cast<const uint8_t*>(texture.buffer)[offset], mean * 255.0, 1.0);
        }
        Free(texture);
    }
}

TEST_F(KitEngine, AStartOverItsBudgetReportsItOnceAndComputesAllTheSame)
{
    Open(kittest::MakeThreeOutputGraph(6));
    KitResourceSettings settings;
    // Far too little for this graph: a single 64 × 64 image takes 4096 bytes even at one byte a
    // pixel.
    const uint64_t budget = 1024;
    std::memcpy(settings.bytes + 72, &budget, 8);
    ASSERT_EQ(kKitOk, KitSetResources(m_Handle, 0, &settings, nullptr, 0));
    EXPECT_EQ(KitGetMemoryBudget(m_Handle), 1024u);
    SubstanceTexture texture = Compute(m_Outputs[0]);
    EXPECT_EQ(m_Observed.budgetCalls, 1);
    EXPECT_NE(texture.buffer, nullptr);
    Free(texture);
    // Unlimited (0) and idle (1 byte) budgets report nothing.
    for (uint64_t quiet : {uint64_t(0), uint64_t(1)})
    {
        std::memcpy(settings.bytes + 72, &quiet, 8);
        KitSetResources(m_Handle, 0, &settings, nullptr, 0);
        SubstanceTexture again = Compute(m_Outputs[0]);
        Free(again);
    }
    // The count is not reset between starts, so it is still 1 from the first one if the two quiet
    // budgets reported nothing.
    EXPECT_EQ(m_Observed.budgetCalls, 1);
}

TEST_F(KitEngine, FinishingAJobFreesTheOutputsNobodyTook)
{
    Open(kittest::MakeThreeOutputGraph(4));
    // The idle budget keeps no node images, so only the outputs are live after the start.
    KitResourceSettings idle;
    const uint64_t oneByte = 1;
    std::memcpy(idle.bytes + 72, &oneByte, 8);
    KitSetResources(m_Handle, 0, &idle, nullptr, 0);
    ASSERT_EQ(kKitOk, KitPushOutputs(m_Handle, 2, m_Outputs.data(), 3, 0));
    ASSERT_EQ(kKitOk, KitStart(m_Handle, 0));
    EXPECT_EQ(m_Observed.completed, (std::vector<uint32_t>{0, 1, 2}));
    // One buffer for each of the three outputs.
    EXPECT_EQ(m_Observed.liveBlocks, 3);
    KitFinishJob(m_Handle);
    EXPECT_EQ(m_Observed.liveBlocks, 0);
    SubstanceTexture texture;
    // The job's textures are gone once it is finished, so asking for one is an error even though
    // the output's UID exists.
    EXPECT_EQ(kKitErrorUnknownUid, KitGetOutputTexture(m_Handle, 2, m_Outputs[0], 1, &texture));
}

TEST_F(KitEngine, AShortenedOrDamagedLinkedBinaryIsRefused)
{
    Open(kittest::MakeThreeOutputGraph(4));
    KitHandle* other = nullptr;
    // One byte short of a binary that opened correctly in Open, so the missing byte is the sole
    // reason to refuse it.
    EXPECT_EQ(kKitErrorBadData, substanceHandleInit(&other, m_Context, m_Linked.data(), m_Linked.size() - 1, nullptr));
    EXPECT_EQ(other, nullptr);
    // A stored binary passed without its size (0) is refused rather than read past.
    EXPECT_EQ(kKitErrorBadData, substanceHandleInit(&other, m_Context, m_Linked.data(), 0, nullptr));
    // These bytes are a complete package, but the engine opens the linked form only.
    EXPECT_EQ(kKitErrorBadData, substanceHandleInit(&other, m_Context, m_Package.data(), m_Package.size(), nullptr));
}

TEST(KitContextCreation, OtherConstantsAreRefused)
{
    // Starts as a non-null value that is not dereferenced, so the check below proves that the
    // refused call wrote null.
    KitContext* context = reinterpret_cast<KitContext*>(1);
    EXPECT_EQ(kKitErrorInvalidArgument, KitCreateContext(&context, nullptr, kKitEngineVersion + 1, 0));
    EXPECT_EQ(context, nullptr);
    KitLinkerContext* linker = nullptr;
    EXPECT_EQ(kKitErrorInvalidArgument, KitCreateLinkerContext(&linker, kKitLinkerVersion, 20));
    EXPECT_EQ(linker, nullptr);
}

TEST_F(KitEngine, OneColourNodesFeedOutputsLevelsAndBlendsAsWholeImages)
{
    // A constant straight to an output, through levels, as a blend's mask and as a height.
    KitGraph graph;
    // Exponents 3 and 2 give 8 × 4 pixels. The UIDs of inputs, nodes and outputs are kept apart
    // (1, 10 to 14, 100 to 103) because they share one UID space.
    graph.inputs.push_back(kittest::MakeInput(1, "$outputsize", kKitValueInt2, 3, 2));
    graph.nodes.push_back(kittest::MakeNode(10, kKitNodeConstant, {}, {0.2f, 0.4f, 0.6f, 0.8f}));
    graph.nodes.push_back(kittest::MakeNode(11, kKitNodeLevels, {10}, {0.0f, 0.5f, 0.0f, 1.0f}));
    // The gradient has no output of its own; it gives the blend a source that varies next to the
    // constant ones.
    graph.nodes.push_back(kittest::MakeNode(12, kKitNodeLinearGradient, {}, {1.0f, 1.0f}));
    graph.nodes.push_back(kittest::MakeNode(13, kKitNodeBlend, {12, 10, 10}, {0.0f, 1.0f}));
    graph.nodes.push_back(kittest::MakeNode(14, kKitNodeNormalFromHeight, {10}, {3.0f}));
    const uint32_t nodes[4] = {10, 11, 13, 14};
    for (uint32_t o = 0; o < 4; ++o)
        graph.outputs.push_back(kittest::MakeOutput(100 + o, kKitUsageDiffuse, nodes[o]));
    Open(graph);
    kittest::ReferenceEvaluation reference(graph, 8, 4, 0);
    for (uint32_t o = 0; o < 4; ++o)
    {
        SCOPED_TRACE(o);
        SubstanceTexture texture = Compute(m_Outputs[o]);
        ASSERT_EQ(texture.width, 8);
        EXPECT_LE(MaxDifference(static_cast<uint8_t*>(texture.buffer), reference.Bytes(nodes[o])), 1);
        Free(texture);
    }
}

TEST_F(KitEngine, NodeImagesAreKeptBetweenStartsWithinTheBudget)
{
    Open(kittest::MakeThreeOutputGraph(4));
    SubstanceTexture first = Compute(m_Outputs[0]);
    Free(first);
    // Unlimited (never set): the node images stay for the next start, which gives the same pixels.
    const int64_t kept = m_Observed.liveBlocks;
    // Something has to be kept for the next check to mean anything.
    EXPECT_GT(kept, 0);
    SubstanceTexture again = Compute(m_Outputs[0]);
    // The one extra block is the texture just taken, so the second start left the number of kept
    // blocks unchanged.
    EXPECT_EQ(m_Observed.liveBlocks, kept + 1);
    const KitGraph graph = kittest::MakeThreeOutputGraph(4);
    kittest::ReferenceEvaluation reference(graph, 16, 16, 7);
    EXPECT_LE(MaxDifference(static_cast<uint8_t*>(again.buffer), reference.Bytes(kittest::kDiffuseNode)), 1);
    Free(again);
    // The idle budget lets go of them at once.
    KitResourceSettings idle;
    const uint64_t oneByte = 1;
    std::memcpy(idle.bytes + 72, &oneByte, 8);
    KitSetResources(m_Handle, 0, &idle, nullptr, 0);
    // No start lies between the new setting and this check, so KitSetResources itself has to free
    // the kept images.
    EXPECT_EQ(m_Observed.liveBlocks, 0);
}

namespace
{
// What the image-input callback saw and what it hands the kit: it points the input's texture at
// `pixels` described as `given`.
struct ImageFeed
{
    // Copies of the requests, so the tests can look at them after the start has ended.
    std::vector<KitImageRequest> requests;
    std::vector<uint32_t> inputIndices;
    // The texture whose address went to KitSetInput. The engine keeps that address, so writing
    // here during a start changes what the image node reads.
    SubstanceTexture* target = nullptr;
    SubstanceTexture given;
    std::vector<uint8_t> pixels;
};
// The context's user data already points at the observations, so the image callback finds its feed
// here. It must be set before a start that calls FeedImage.
ImageFeed* g_Feed = nullptr;

void FeedImage(KitHandle*, uint32_t inputIndex, const KitImageRequest* request, void*)
{
    g_Feed->requests.push_back(*request);
    g_Feed->inputIndices.push_back(inputIndex);
    *g_Feed->target = g_Feed->given;
    // Replaces whatever buffer `given` carried. Empty pixels become an explicit null, which is how
    // a test offers a texture without a buffer. The pixels stay owned by the feed and must last
    // through the start.
    g_Feed->target->buffer = g_Feed->pixels.empty() ? nullptr : g_Feed->pixels.data();
}

// 4 x 2 texels: a tint input first, so the image input's index is not 0, then the image and a
// node reading it in `format`, straight to one output.
KitGraph ImageGraph(uint32_t format)
{
    KitGraph graph;
    graph.inputs.push_back(kittest::MakeInput(1, "$outputsize", kKitValueInt2, 2, 1));
    graph.inputs.push_back(kittest::MakeInput(2, "tint", kKitValueFloat4, 1, 1, 1, 1));
    graph.inputs.push_back(kittest::MakeInput(3, "picture", kKitValueImage, 0));
    KitNode node = kittest::MakeNode(10, kKitNodeImage, {}, {0.0f, float(format)});
    // Ties the node to the image input by its UID, 3, which differs from that input's index, 2.
    node.parameters[0].inputUid = 3;
    graph.nodes.push_back(node);
    graph.outputs.push_back(kittest::MakeOutput(100, kKitUsageDiffuse, 10));
    return graph;
}
}

TEST_F(KitEngine, AnImageNodeAsksForItsImageAndReadsEachFormatTopRowFirst)
{
    struct Case
    {
        uint32_t format;
        uint32_t channels;
        bool wide;
    };
    // The layouts 0 (RGBA), 8 (RGB) and 12 (grey), then each plus 16 for 16 bits a channel.
    const Case cases[] = {{0, 4, false}, {8, 3, false}, {12, 1, false}, {16, 4, true}, {24, 3, true}, {28, 1, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        ImageFeed feed;
        g_Feed = &feed;
        KitSetCallback(m_Context, kKitCallbackImageInput, reinterpret_cast<void*>(&FeedImage));
        if (m_Handle != nullptr)
            KitReleaseHandle(m_Handle);
        m_Handle = nullptr;
        Open(ImageGraph(c.format));
        // Each texel's channels differ, so a swapped row, channel or byte order shows.
        const uint32_t texels = 8;
        std::vector<uint8_t> expected(texels * 4);
        feed.pixels.assign(texels * c.channels * (c.wide ? 2 : 1), 0);
        for (uint32_t t = 0; t < texels; ++t)
        {
            for (uint32_t k = 0; k < c.channels; ++k)
            {
                // The largest value is 20 × 7 + 5 × 3 + 3 = 158, so nothing wraps around in a
                // byte.
                const uint8_t value = uint8_t(20 * t + 5 * k + 3);
                if (c.wide)
                {
                    // Multiplying by 257 maps 0..255 exactly onto 0..65535: 158 becomes 40606, and
                    // scaling that back to 8 bits gives 158 again.
                    const uint16_t word = uint16_t(value * 257);
                    std::memcpy(&feed.pixels[(t * c.channels + k) * 2], &word, 2);
                }
                else
                    feed.pixels[t * c.channels + k] = value;
            }
            for (uint32_t k = 0; k < 4; ++k)
                expected[t * 4 + k] = k == 3 && c.channels != 4 ? 255 : uint8_t(20 * t + 5 * (c.channels == 1 ? 0 : k) + 3);
        }
        SubstanceTexture input;
        feed.target = &input;
        feed.given.width = 4;
        feed.given.height = 2;
        feed.given.pixelFormat = uint8_t(c.format);
        // The engine keeps the address of `input`, a local of this pass. That holds because the
        // handle is released before another start could read it.
        ASSERT_EQ(kKitOk, KitSetInput(m_Handle, 0, 2, kKitValueImage, &input, nullptr));
        SubstanceTexture texture = Compute(m_Outputs[0]);
        // One image node and one start make exactly one request.
        ASSERT_EQ(feed.requests.size(), 1u);
        EXPECT_EQ(feed.inputIndices[0], 2u) << "the index KitGetInputDesc gives the image";
        EXPECT_EQ(feed.requests[0].width, 4u);
        EXPECT_EQ(feed.requests[0].height, 2u);
        EXPECT_EQ(feed.requests[0].pixelFormat, c.format);
        EXPECT_EQ(feed.requests[0].texture.buffer, nullptr);
        EXPECT_EQ(feed.requests[0].texture.width, 4);
        ASSERT_NE(texture.buffer, nullptr);
        const uint8_t* bytes = static_cast<const uint8_t*>(texture.buffer);
        // Compared exactly, without the tolerance of one used for computed images, because the
        // image's values should pass through unchanged.
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + expected.size()), expected);
        Free(texture);
        g_Feed = nullptr;
    }
}

TEST_F(KitEngine, AnImageThatIsMissingOrOfAnotherSizeOrFormatReadsAsTransparentBlack)
{
    ImageFeed feed;
    g_Feed = &feed;
    KitSetCallback(m_Context, kKitCallbackImageInput, reinterpret_cast<void*>(&FeedImage));
    Open(ImageGraph(0));
    const std::vector<uint8_t> black(8 * 4, 0);
    {
        SCOPED_TRACE("no texture given");
        // KitSetInput has not been called yet, so the engine has no texture to read. The callback
        // still writes through `target`, so it is pointed at the feed's own description.
        feed.target = &feed.given;
        SubstanceTexture texture = Compute(m_Outputs[0]);
        EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(texture.buffer), static_cast<uint8_t*>(texture.buffer) + 32), black);
        Free(texture);
    }
    struct Case
    {
        const char* what;
        uint16_t width, height;
        uint8_t format;
        bool buffer;
    };
    // Each would read past the 32 bytes the callback gives if the kit trusted it.
    const Case cases[] = {{"wider", 8, 2, 0, true}, {"taller", 4, 4, 0, true}, {"16 bits a channel", 4, 2, 16, true},
        {"no buffer", 4, 2, 0, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SubstanceTexture input;
        feed.target = &input;
        feed.given.width = c.width;
        feed.given.height = c.height;
        feed.given.pixelFormat = c.format;
        // The fill of 200 makes a read of these pixels show up against the expected zeros.
        feed.pixels.assign(c.buffer ? 32 : 0, 200);
        // Called again in every pass, because the texture of the previous pass has gone out of
        // scope and the handle must not start with its address.
        ASSERT_EQ(kKitOk, KitSetInput(m_Handle, 0, 2, kKitValueImage, &input, nullptr));
        SubstanceTexture texture = Compute(m_Outputs[0]);
        EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(texture.buffer), static_cast<uint8_t*>(texture.buffer) + 32), black);
        Free(texture);
    }
    g_Feed = nullptr;
}
