// One computation of a linked material with the project's kit: every output at first, nothing
// when nothing changed, only the altered outputs after an input change, and the output cache
// written under a caching behaviour and read back by a later run without starting the kit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Bundles/Cache.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Procedural/Archive/SubstancePackageData.h"
#include "Runtime/Procedural/Inputs/SubstanceComputation.h"
#include "Runtime/Procedural/Kit/ProceduralPackageWriter.h"
#include "Runtime/Procedural/Kit/Tests/KitReferenceEvaluation.h"
#include "Runtime/Procedural/Kit/Tests/KitTestGraphs.h"
#include "Runtime/Procedural/Material/ProceduralMaterialData.h"
#include "Runtime/Procedural/System/SubstanceBudget.h"
#include "Runtime/Procedural/System/SubstanceHandleHolder.h"
#include "Runtime/Procedural/System/SubstancePacking.h"
#include "Tests/ScratchFolderRemoval.h"

namespace
{
// Counts the kit starts made through CountedStart. It is a global because the start hook is a
// plain function pointer, so SetUp sets it back to 0 for each test.
int g_KitStarts = 0;
int32_t CountedStart(KitHandle* handle, uint32_t flags)
{
    ++g_KitStarts;
    return KitStart(handle, flags);
}
// Returns null when memory runs out. It allocates under the label whose live bytes the fixture
// compares, so a buffer left unfreed by a test shows up in TearDown.
void* ComputeAllocate(size_t size, size_t alignment)
{
    return AllocateMemory(size, alignment, kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory);
}
void ComputeFree(void* pointer)
{
    FreeMemory(pointer, kMemSubstance);
}

// Gives each test a scratch cache folder, a package written from the three-output graph and a
// budget that counts kit starts. Tests call Link to get a material record, run a computation on
// it, and free the returned buffers before TearDown checks the label's live bytes.
class SubstanceComputationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        CreateFileSystem();
        // mkdtemp replaces the six X characters in place, so the template has to sit in the
        // writable member array, which then holds the real path for the cache and the removal.
        std::strcpy(m_Root, "/tmp/substance-compute-XXXXXX");
        ASSERT_NE(mkdtemp(m_Root), nullptr);
        m_Cache.SetPath(core::string(m_Root));
        m_Cache.StartReadingIndex(false);
        g_KitStarts = 0;
        // Has to be set before a computation runs, since the tests judge whether the kit was used
        // by the counter alone.
        m_Budget.m_Start = &CountedStart;
        // Taken before the package is created, so that the package, the records and the output
        // buffers all lie between the two readings that TearDown compares.
        m_LiveBefore = GetMemoryLabelLiveBytes(kMemSubstance);
        m_Package = SubstancePackageData::Create();
        WriteProceduralPackage(m_Graph, m_Package->m_PackageData);
    }
    void TearDown() override
    {
        // The record goes first, then the kit context, then the fixture's hold on the package. The
        // live bytes are compared after all three, as memory still held by one of them would count
        // as a leak.
        m_Data.reset();
        if (m_Context != nullptr)
            KitReleaseContext(m_Context);
        m_Context = nullptr;
        m_Package->Release();
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemSubstance), m_LiveBefore);
        RemoveFolderTreeNow(m_Root);
        DestroyFileSystem();
    }

    /// A linked record of the three-output graph whose computation reports to `computation`.
    ProceduralMaterialData& Link(SubstanceComputation& computation, int32_t behaviour = 1)
    {
        // Linking again destroys the earlier record and its context, so a reference returned by a
        // previous call is dead from here on.
        if (m_Context != nullptr)
        {
            m_Data.reset();
            KitReleaseContext(m_Context);
        }
        KitCreateContext(&m_Context, &computation, kKitEngineVersion, 0);
        KitSetCallback(m_Context, kKitCallbackOutputCompleted, reinterpret_cast<void*>(&SubstanceComputation::OutputCompletedCallback));
        m_Data.reset(new ProceduralMaterialData());
        ProceduralMaterialData& data = *m_Data;
        data.m_MaterialID = 5;
        data.m_LoadingBehavior = behaviour;
        data.m_PrototypeName.assign("proto");
        data.SetPackageData(m_Package);
        // The hash bytes are 40 to 55 at every call. A record linked later therefore has the same
        // hash, which lets it find the cache entry an earlier one wrote.
        for (int b = 0; b < 16; ++b)
            data.m_Hash[b] = uint8_t(b + 40);
        for (size_t i = 0; i < m_Graph.inputs.size(); ++i)
        {
            SubstanceInput input;
            input.name.assign(m_Graph.inputs[i].name);
            input.internalIdentifier = m_Graph.inputs[i].uid;
            input.internalType = m_Graph.inputs[i].type;
            // Input values are held as floats whatever the kit type. An integer default has to be
            // read through `i` and converted; reading its bits through `f` would give a different
            // number.
            for (int c = 0; c < 4; ++c)
                input.value.scalar[c] = IsSubstanceIntegerInput(input.internalType) ? float(m_Graph.inputs[i].defaultValue.i[c])
                                                                                    : m_Graph.inputs[i].defaultValue.f[c];
            data.m_Inputs.push_back(std::move(input));
        }
        // The tint alters the diffuse only.
        data.m_Inputs[2].alteredTexturesUID.push_back(kittest::kDiffuseOutput);
        // The outputs get texture IDs 100, 101 and 102 in graph order, which ExpectMatchesGraph
        // relies on to find the node. The graph's uid goes into the upper 32 bits of the 64-bit
        // texture UID.
        for (size_t o = 0; o < m_Graph.outputs.size(); ++o)
        {
            SubstanceOutputRecord output;
            output.textureID = 100 + int32_t(o);
            output.engineFormat = 4;
            output.alphaSourceIsGrayscale = false;
            output.substanceTextureUID = uint64_t(m_Graph.outputs[o].uid) << 32;
            data.m_Outputs.push_back(output);
        }
        dynamic_array<ProceduralMaterialData*> batch(kMemTempAlloc);
        batch.push_back(&data);
        // Packing is what links the record to the context. The flag checked next shows that it
        // succeeded, without which the computations below would have nothing to run.
        PackSubstances(batch, m_Context);
        EXPECT_NE(data.m_Flags & kProceduralLinked, 0u);
        return data;
    }

    // The buffers a computation hands back belong to the test. They are freed here before the
    // array is cleared, because clearing it alone would lose the pointers and upset the count in
    // TearDown.
    void Free(dynamic_array<SubstanceCachedTexture>& outputs)
    {
        for (SubstanceCachedTexture& output : outputs)
            ComputeFree(output.texture.buffer);
        outputs.clear();
    }

    void ExpectMatchesGraph(const SubstanceCachedTexture& output, const KitGraph& graph)
    {
        // Indexed by texture ID minus 100, so the order must be that of the graph's outputs: ID
        // 101 gives index 1, the normal node.
        const uint32_t nodes[3] = {kittest::kDiffuseNode, kittest::kNormalNode, kittest::kMaskNode};
        kittest::ReferenceEvaluation reference(graph, 32, 32, 7);
        const std::vector<uint8_t> expected = reference.Bytes(nodes[output.textureID - 100]);
        ASSERT_EQ(output.texture.width, 32);
        // Keeps the largest difference over all bytes and allows 1, so rounding may differ between
        // the kit and the reference while a wrong value still fails.
        int worst = 0;
        for (size_t i = 0; i < expected.size(); ++i)
            worst = std::max(worst, std::abs(int(static_cast<uint8_t*>(output.texture.buffer)[i]) - int(expected[i])));
        EXPECT_LE(worst, 1) << output.textureID;
    }

    char m_Root[64] = {};
    Cache m_Cache;
    // Declared after `m_Cache` because members are initialised in declaration order and this one
    // is built from it.
    SubstanceOutputCache m_OutputCache{m_Cache, ComputeAllocate, ComputeFree};
    SubstanceBudget m_Budget;
    KitGraph m_Graph = kittest::MakeThreeOutputGraph(5);
    SubstancePackageData* m_Package = nullptr;
    KitContext* m_Context = nullptr;
    std::unique_ptr<ProceduralMaterialData> m_Data;
    int64_t m_LiveBefore = 0;
};
}

TEST_F(SubstanceComputationTest, TheFirstComputationGivesEveryOutputAndAnUnchangedOneNothing)
{
    // Without an output cache the results can't come from disk, so this test sees the computation
    // itself.
    SubstanceComputation computation(m_Budget, nullptr);
    ProceduralMaterialData& data = Link(computation);
    dynamic_array<SubstanceCachedTexture> outputs(kMemTempAlloc);
    ASSERT_TRUE(computation.StartComputation(data, outputs));
    EXPECT_TRUE(computation.GetPostedErrors().empty());
    ASSERT_EQ(outputs.size(), 3u);
    for (const SubstanceCachedTexture& output : outputs)
        ExpectMatchesGraph(output, m_Graph);
    Free(outputs);
    // Marks the outputs as having content. With that and no input touched, the second call finds
    // nothing to do, returns false and adds no output.
    for (SubstanceOutputRecord& record : data.m_Outputs)
        record.hasGeneratedContent = true;

    EXPECT_FALSE(computation.StartComputation(data, outputs));
    EXPECT_TRUE(outputs.empty());
}

TEST_F(SubstanceComputationTest, AChangedInputRecomputesTheOutputsItAlters)
{
    SubstanceComputation computation(m_Budget, nullptr);
    ProceduralMaterialData& data = Link(computation);
    dynamic_array<SubstanceCachedTexture> outputs(kMemTempAlloc);
    ASSERT_TRUE(computation.StartComputation(data, outputs));
    Free(outputs);
    for (SubstanceOutputRecord& record : data.m_Outputs)
        record.hasGeneratedContent = true;

    // The components not set here stay at their defaults; the reference graph below has to
    // describe the same red for the comparison to hold.
    SubstanceValue red;
    red.scalar[0] = 1.0f;
    red.scalar[3] = 1.0f;
    ASSERT_TRUE(StoreSubstanceInputValue(data.m_Inputs[2], red));
    // The test raises the changed flag itself after storing the value; it marks the input as one
    // whose altered outputs need computing again.
    data.m_Inputs[2].flags |= kSubstanceInputChanged;
    ASSERT_TRUE(computation.StartComputation(data, outputs));
    // Link listed just the diffuse output among the textures this input alters, so one output
    // comes back, with ID 100, and the other two are left as they were.
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0].textureID, 100);
    // A second graph with red as the tint's default stands for the first graph with red as its
    // input, so the same reference evaluation can check the result.
    KitGraph redGraph = kittest::MakeThreeOutputGraph(5);
    redGraph.inputs[2].defaultValue.f[0] = 1.0f;
    redGraph.inputs[2].defaultValue.f[1] = 0.0f;
    redGraph.inputs[2].defaultValue.f[2] = 0.0f;
    ExpectMatchesGraph(outputs[0], redGraph);
    Free(outputs);
}

TEST_F(SubstanceComputationTest, ACachingBehaviourWritesTheOutputsAndALaterRunReadsThemWithoutTheKit)
{
    SubstanceComputation first(m_Budget, &m_OutputCache);
    // Behaviour 4 together with an output cache makes the run store its results; the other tests
    // use behaviour 1 and pass no cache.
    ProceduralMaterialData& data = Link(first, 4);
    dynamic_array<SubstanceCachedTexture> computed(kMemTempAlloc);
    ASSERT_TRUE(first.StartComputation(data, computed));
    EXPECT_NE(data.m_Flags & kProceduralCached, 0u);
    // The entry is looked up by the material's hash and a description of its outputs, so both have
    // to agree between the run that writes and the run that reads.
    EXPECT_TRUE(m_OutputCache.IsCachedDataAvailable(data.m_Hash, SubstanceComputation::DescribeOutputs(data)));
    const int startsAfterFirst = g_KitStarts;
    // Makes sure the counter really moves in a computing run. If it stayed at 0, the equality
    // checked after the second run would prove nothing.
    EXPECT_GT(startsAfterFirst, 0);

    // A later run of the same material: a fresh record, linked again, reads every output back.
    SubstanceComputation second(m_Budget, &m_OutputCache);
    // This call destroys the first record, so `data` must not be used any more. The buffers in
    // `computed` stay valid, since the test owns them.
    ProceduralMaterialData& again = Link(second, 4);
    dynamic_array<SubstanceCachedTexture> read(kMemTempAlloc);
    ASSERT_TRUE(second.StartComputation(again, read));
    EXPECT_EQ(g_KitStarts, startsAfterFirst);
    ASSERT_EQ(read.size(), 3u);
    for (const SubstanceCachedTexture& output : read)
    {
        // The outputs are paired by texture ID, so the order in which they are read back doesn't
        // matter. The bytes must then be identical, all 32 * 32 * 4 = 4096 of them, with no
        // tolerance as there is against the reference.
        const SubstanceCachedTexture* same = nullptr;
        for (const SubstanceCachedTexture& c : computed)
            if (c.textureID == output.textureID)
                same = &c;
        ASSERT_NE(same, nullptr);
        EXPECT_EQ(0, std::memcmp(output.texture.buffer, same->texture.buffer, 32 * 32 * 4)) << output.textureID;
    }
    Free(read);
    Free(computed);
}

TEST_F(SubstanceComputationTest, ABrokenRecordIsSettledWithoutComputing)
{
    SubstanceComputation computation(m_Budget, nullptr);
    ProceduralMaterialData& data = Link(computation);
    data.m_Flags |= kProceduralBroken;
    dynamic_array<SubstanceCachedTexture> outputs(kMemTempAlloc);
    // A broken record returns true with no outputs, unlike an unchanged one, which returns false.
    // The kit isn't started for it at all.
    EXPECT_TRUE(computation.StartComputation(data, outputs));
    EXPECT_TRUE(outputs.empty());
    EXPECT_EQ(g_KitStarts, 0);
}

namespace
{
// Stands for the main thread: fills the image the processing thread asks for with a pattern whose
// channels differ, and counts the asks.
struct TextureFeed
{
    int calls = 0;
    int32_t textureID = 0;
};

// Pixel 0 gives 7, 57, 107 and 157; pixel 1 gives 20, 70, 120 and 170. In the 4 by 2 images used
// here the largest value is 7 * 13 + 3 * 50 + 7 = 248, so nothing wraps and a swapped channel or
// pixel shows.
uint8_t FedChannel(size_t pixel, size_t channel)
{
    return uint8_t((pixel * 13 + channel * 50 + 7) % 256);
}

// Called back with the TextureFeed given to SetTextureRequester as `user`. It writes 4 bytes a
// pixel for RGBA32 and 3 otherwise, with the rows following each other without padding.
void FeedTexture(void* user, int32_t, int32_t textureID, ImageView* image)
{
    TextureFeed& feed = *static_cast<TextureFeed*>(user);
    ++feed.calls;
    feed.textureID = textureID;
    const size_t bytes = image->format == kTexFormatRGBA32 ? 4 : 3;
    for (size_t p = 0; p < size_t(image->width) * size_t(image->height); ++p)
        for (size_t c = 0; c < bytes; ++c)
            static_cast<uint8_t*>(image->data)[p * bytes + c] = FedChannel(p, c);
}

// The size is stored twice, and the kit texture's copy holds 16 bits. A side of 1 << 20 becomes 0
// there, while `width` and `height` keep the full value.
KitImageRequest RequestOf(uint8_t format, uint32_t width = 4, uint32_t height = 2)
{
    KitImageRequest request;
    request.texture.width = uint16_t(width);
    request.texture.height = uint16_t(height);
    request.texture.pixelFormat = format;
    request.width = width;
    request.height = height;
    request.pixelFormat = format;
    request.mipCount = 1;
    return request;
}

// A number input at index 0, then the image input at index 3 whose texture is `textureID`.
void AddImageInput(ProceduralMaterialData& data, int32_t textureID)
{
    SubstanceInput number;
    number.name.assign("amount");
    number.internalType = 0;
    number.internalIndex = 0;
    data.m_Inputs.push_back(std::move(number));
    SubstanceInput image;
    image.name.assign("picture");
    image.internalType = kSubstanceInternalImage;
    // The input sits at position 1 of the array but has kit index 3, so a lookup by position
    // instead of by `internalIndex` would fail. Its texture record is at position 0, as it is the
    // first image input.
    image.internalIndex = 3;
    data.m_Inputs.push_back(std::move(image));
    data.m_TextureInputs.push_back(SubstanceTextureInputRecord(textureID));
}
}

TEST_F(SubstanceComputationTest, AnImageRequestFetchesTheTextureAndConvertsItToTheFormatAsked)
{
    struct Case
    {
        uint8_t format;
        uint32_t bytesPerPixel;
    };
    // Each format is paired with its bytes per pixel. Adding 16 to a format doubles them: 8 takes
    // 3 bytes and 24 takes 6.
    for (const Case& c : {Case{0, 4}, Case{8, 3}, Case{12, 1}, Case{16, 8}, Case{24, 6}, Case{28, 2}})
    {
        SCOPED_TRACE(int(c.format));
        SubstanceComputation computation(m_Budget, nullptr);
        TextureFeed feed;
        computation.SetTextureRequester(&FeedTexture, &feed);
        ProceduralMaterialData data;
        AddImageInput(data, 55);
        computation.ApplyTextureInput(data, 3, RequestOf(c.format));
        EXPECT_TRUE(computation.GetPostedErrors().empty());
        ASSERT_EQ(feed.calls, 1);
        EXPECT_EQ(feed.textureID, 55);
        const SubstanceTextureInputRecord& record = data.m_TextureInputs[0];
        EXPECT_EQ(record.kitTexture.width, 4);
        EXPECT_EQ(record.kitTexture.height, 2);
        EXPECT_EQ(record.kitTexture.pixelFormat, c.format);
        EXPECT_EQ(record.requestSize[0], 4u);
        ASSERT_NE(record.kitTexture.buffer, nullptr);
        // Bit 16 means 16 bits a channel, and what remains tells the layout, with 12 for a single
        // grey channel. Format 28 is thus wide and grey, with 2 / 2 = 1 channel; format 24 is wide
        // with 6 / 2 = 3.
        const bool wide = (c.format & 16) != 0;
        const bool grey = (c.format & ~16) == 12;
        const uint32_t channels = c.bytesPerPixel / (wide ? 2 : 1);
        for (size_t p = 0; p < 8; ++p)
            for (uint32_t k = 0; k < channels; ++k)
            {
                // Grey is the mean of the first three channels: pixel 0 sums to 171, giving 57 in
                // 8 bits and 171 * 256 / 3 = 14592 in 16. Wide colour is multiplied by 257
                // instead, so 7 becomes 1799 and 255 would become 65535.
                const uint32_t sum = uint32_t(FedChannel(p, 0)) + FedChannel(p, 1) + FedChannel(p, 2);
                uint32_t expected = FedChannel(p, k);
                if (grey)
                    expected = wide ? sum * 256 / 3 : sum / 3;
                else if (wide)
                    expected *= 257;
                // The buffer's element type follows the format, so the index counts channels and
                // not bytes in both branches.
                const uint32_t got = wide ? static_cast<const uint16_t*>(record.kitTexture.buffer)[p * channels + k]
                                          : static_cast<const uint8_t*>(record.kitTexture.buffer)[p * channels + k];
                EXPECT_EQ(got, expected) << "pixel " << p << " channel " << k;
            }
    }
}

TEST_F(SubstanceComputationTest, AnImageRequestWithoutTextureGivesBlackAndOneItCannotServeIsReported)
{
    {
        SCOPED_TRACE("no texture");
        SubstanceComputation computation(m_Budget, nullptr);
        TextureFeed feed;
        computation.SetTextureRequester(&FeedTexture, &feed);
        ProceduralMaterialData data;
        AddImageInput(data, 0);
        // The three formats go through one record in turn, so each request also has to replace the
        // pixels left by the one before.
        for (uint8_t format : {uint8_t(0), uint8_t(12), uint8_t(24)})
        {
            computation.ApplyTextureInput(data, 3, RequestOf(format));
            const SubstanceTextureInputRecord& record = data.m_TextureInputs[0];
            ASSERT_NE(record.kitTexture.buffer, nullptr);
            // Eight pixels of the 4 by 2 request; format 24 at 6 bytes a pixel gives 48 bytes to
            // compare with zero.
            const size_t bytes = size_t(8) * GetKitImageFormatBytes(format);
            EXPECT_EQ(std::vector<uint8_t>(static_cast<const uint8_t*>(record.kitTexture.buffer),
                          static_cast<const uint8_t*>(record.kitTexture.buffer) + bytes),
                std::vector<uint8_t>(bytes, 0))
                << int(format);
        }
        EXPECT_EQ(feed.calls, 0) << "the main thread is not asked for nothing";
    }
    // An error is expected in one of two places: `posted` is the message kept by the computation,
    // `logged` the one written to the log. Here the unsupported formats are logged, and the other
    // failures are posted.
    struct Case
    {
        const char* what;
        uint32_t index;
        bool record;
        KitImageRequest request;
        const char* posted;
        const char* logged;
    };
    const Case cases[] = {
        {"an index no input has", 2, true, RequestOf(0), "Failed to push Substance texture input : unexpected error", nullptr},
        {"an input without its record", 3, false, RequestOf(0), "Failed to push Substance texture input : unexpected error", nullptr},
        {"a block format", 3, true, RequestOf(1), nullptr, "Failed to push Substance texture input : unsupported format 1 for input picture"},
        {"a format past 28", 3, true, RequestOf(32), nullptr, "Failed to push Substance texture input : unsupported format 32 for input picture"},
        {"a side of 0", 3, true, RequestOf(0, 0, 2), "Failed to push Substance texture input : unexpected error", nullptr},
        {"a side past the kit's largest", 3, true, RequestOf(0, 1u << 20, 1u << 20), "Failed to push Substance texture input : unexpected error",
            nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SubstanceComputation computation(m_Budget, nullptr);
        TextureFeed feed;
        computation.SetTextureRequester(&FeedTexture, &feed);
        ProceduralMaterialData data;
        AddImageInput(data, 55);
        // The image input stays in place while its record goes, so the lookup by index succeeds
        // and the missing record is what fails.
        if (!c.record)
            data.m_TextureInputs.clear();
        // Has to exist before the call, so that the message is captured when it is written.
        LogCapture log;
        computation.ApplyTextureInput(data, c.index, c.request);
        // Texture 55 is set, so a request would have been possible; each of these cases is refused
        // before the main thread is asked.
        EXPECT_EQ(feed.calls, 0);
        if (c.posted != nullptr)
        {
            ASSERT_EQ(computation.GetPostedErrors().size(), 1u);
            EXPECT_STREQ(computation.GetPostedErrors()[0].message, c.posted);
        }
        else
        {
            EXPECT_TRUE(computation.GetPostedErrors().empty());
        }
        if (c.logged != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.logged));
        }
        // The array is empty in the case without a record, so element 0 may be read only when one
        // was kept.
        if (c.record)
        {
            EXPECT_EQ(data.m_TextureInputs[0].kitTexture.buffer, nullptr) << "the kit is given nothing";
        }
    }
}
