/*
 * Drives the particle system renderer through its public interface and checks its defaults,
 * clamping, stored form and vertex-stream bookkeeping. Tests get their renderers from the fixture,
 * which keeps them alive until the test ends and then destroys them. Two small structs stand in
 * for stored data: they write fields under the renderer's own type and field names, so the
 * type-checked read accepts old versions, missing fields and values that the setters would refuse.
 * The layout tests follow one protocol: change the list, switch or mode, call UpdateVertexStreams,
 * and take its answer as proof of whether a rebuild happened.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Particles/Renderer/ParticleSystemRenderer.h"
#include "Runtime/Rendering/Core/RendererInterface.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

namespace
{
// Owns the renderers a test makes. Tests hold several at once and compare them, so none is
// destroyed before TearDown.
class ParticleSystemRendererTest : public testing::Test
{
protected:
    void SetUp() override { EnsureAllClassesRegistered(); }
    void TearDown() override
    {
        for (ParticleSystemRenderer* renderer : m_Renderers)
            DestroyObjectInstance(renderer);
    }

    // The returned reference stays good when more renderers are made: the vector may move its
    // pointers as it grows, but not the objects they point to.
    ParticleSystemRenderer& MakeRenderer()
    {
        auto* renderer = static_cast<ParticleSystemRenderer*>(CreateObjectOfType(ParticleSystemRenderer::GetClassTypeRecord()));
        EXPECT_NE(renderer, nullptr);
        m_Renderers.push_back(renderer);
        return *renderer;
    }

    std::vector<ParticleSystemRenderer*> m_Renderers;
};

// Reads the stored custom list, not the active one, so it shows the list even while the custom
// switch is off. The count ends at the terminator, which is therefore not part of the result.
std::vector<int32_t> StreamsOf(const ParticleSystemRenderer& renderer)
{
    std::vector<int32_t> streams(size_t(renderer.GetActiveVertexStreamsCount()));
    renderer.GetActiveVertexStreams(streams.data(), int32_t(streams.size()));
    return streams;
}

// Older stored forms, as far as the fields the conversions read: the type-checked read takes the
// others' defaults.
struct StoredOldParticleRenderer
{
    int32_t version = 2;
    uint16_t renderMode = 0;
    Vector3f pivot{0.0f, 0.0f, 0.0f};
    int32_t renderAlignment = 0;
    // False leaves the mask field out of the stored tree altogether, which is different from
    // storing a mask of 0: the reader then has to fall back on its own default.
    bool writeMask = true;
    int32_t streamMask = 27;

    // Has to equal the type name handed to ReadTypeChecked, because the struct poses as a stored
    // renderer.
    static const char* GetTypeString() { return "ParticleSystemRenderer"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Written from a field and not as a constant, so one struct can pose as versions 1 to 4
        // and reach each conversion branch.
        transfer.SetVersion(version);
        transfer.Transfer(renderMode, "m_RenderMode");
        transfer.Transfer(renderAlignment, "m_RenderAlignment");
        transfer.Transfer(pivot, "m_Pivot");
        if (writeMask)
            transfer.Transfer(streamMask, "m_VertexStreamMask");
    }
};

// A current stored form with any stream list and render mode.
struct StoredStreamList
{
    // These defaults describe a billboard renderer with custom streams on; a test changes just the
    // field it is about.
    uint16_t renderMode = 0;
    bool useCustom = true;
    dynamic_array<uint8_t> streams;
    int32_t maskInteraction = 0;

    static const char* GetTypeString() { return "ParticleSystemRenderer"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(4);
        transfer.Transfer(renderMode, "m_RenderMode");
        transfer.Transfer(useCustom, "m_UseCustomVertexStreams");
        // The mode and the switch take three bytes together and the list can have any length, so
        // padding follows both to put the next field back on a boundary.
        transfer.Align();
        transfer.Transfer(streams, "m_VertexStreams");
        transfer.Align();
        transfer.Transfer(maskInteraction, "m_MaskInteraction");
    }
};
} // namespace

// A new renderer has been in no camera batch, so its particle and trail counts are zero.
// Flattening it must answer kNoRenderNode and also leave the queue untouched, not merely hide a
// node it already added.
TEST_F(ParticleSystemRendererTest, Class199IsARendererOfTypeEightThatAddsNoNode)
{
    const TypeRecord* record = ParticleSystemRenderer::GetClassTypeRecord();
    // Asserted and not just expected, since the next lines dereference the record.
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->persistentTypeID, 199);
    ASSERT_TRUE(record->HasRuntimeIndex());
    EXPECT_EQ(record->base, Renderer::GetClassTypeRecord());

    ParticleSystemRenderer& renderer = MakeRenderer();
    EXPECT_EQ(renderer.GetRendererType(), uint32_t(kRendererTypeParticleSystem));
    RenderNodeQueue queue;
    RenderNodeFlattenContext context{};
    EXPECT_EQ(renderer.AddAsRenderNode(queue, context), kNoRenderNode);
    EXPECT_EQ(queue.GetNodeCount(), 0u);
}

TEST_F(ParticleSystemRendererTest, AFreshRendererHasTheDrawingDefaultsAndAnUnusedCustomList)
{
    ParticleSystemRenderer& renderer = MakeRenderer();
    EXPECT_EQ(renderer.GetLengthScale(), 2.0f);
    EXPECT_EQ(renderer.GetNormalDirection(), 1.0f);
    EXPECT_EQ(renderer.GetMaxParticleSize(), 0.5f);
    EXPECT_EQ(renderer.GetMinParticleSize(), 0.0f);
    EXPECT_EQ(renderer.GetVelocityScale(), 0.0f);
    EXPECT_EQ(renderer.GetCameraVelocityScale(), 0.0f);
    EXPECT_EQ(renderer.GetRenderMode(), 0);
    EXPECT_EQ(renderer.GetMaskInteraction(), 0);
    EXPECT_FALSE(renderer.GetUseCustomVertexStreams());
    // The applied flag starts out opposite to the switch. That mismatch is what makes the first
    // UpdateVertexStreams build a layout for a renderer nobody has changed.
    EXPECT_TRUE(renderer.GetAppliedCustomStreams());
    EXPECT_EQ(StreamsOf(renderer), (std::vector<int32_t>{0, 1, 3, 4}));

    // Reset brings a changed renderer back to the same state.
    renderer.SetLengthScale(7.0f);
    const int32_t one = 9;
    // Changes two things at once, the list and the custom switch, so the checks after Reset must
    // cover both.
    renderer.SetActiveVertexStreams(&one, 1);
    renderer.Reset();
    EXPECT_EQ(renderer.GetLengthScale(), 2.0f);
    EXPECT_FALSE(renderer.GetUseCustomVertexStreams());
    EXPECT_EQ(StreamsOf(renderer), (std::vector<int32_t>{0, 1, 3, 4}));
}

TEST_F(ParticleSystemRendererTest, CheckConsistencyKeepsSizesOrderedTheNormalBlendInRangeAndTheMaskModeKnown)
{
    // NaN fails every ordered comparison, so a clamp written as "if below 0, set 0" would let it
    // through. The row with it expects a minimum of 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float min, max, normal;
        int32_t mask;
        float wantMin, wantMax, wantNormal;
        int32_t wantMask;
    };
    // In the first row the minimum -1 becomes 0 and the maximum -2 is then raised to it. In the
    // second the maximum 0.1 is raised to the minimum 0.25, not the minimum lowered. The order
    // matters: the maximum has to be compared with the minimum already corrected.
    const Case cases[] = {
        {-1.0f, -2.0f, 3.0f, 0, 0.0f, 0.0f, 1.0f, 0},
        {0.25f, 0.1f, -0.5f, 1, 0.25f, 0.25f, 0.0f, 1},
        {nan, 0.5f, 0.3f, 2, 0.0f, 0.5f, 0.3f, 2},
        {0.1f, 0.6f, 1.0f, 3, 0.1f, 0.6f, 1.0f, 2},
        {0.0f, 0.5f, 0.0f, -7, 0.0f, 0.5f, 0.0f, 0},
    };
    for (const Case& c : cases)
    {
        ParticleSystemRenderer& renderer = MakeRenderer();
        // These setters store what they are given, so the bad combination really reaches
        // CheckConsistency. The mask column is not used in this loop.
        renderer.SetMinParticleSize(c.min);
        renderer.SetMaxParticleSize(c.max);
        renderer.SetNormalDirection(c.normal);
        renderer.SetMaxParticleSize(c.max);
        renderer.CheckConsistency();
        EXPECT_EQ(renderer.GetMinParticleSize(), c.wantMin) << c.min;
        EXPECT_EQ(renderer.GetMaxParticleSize(), c.wantMax) << c.max;
        EXPECT_EQ(renderer.GetNormalDirection(), c.wantNormal) << c.normal;
    }
    // The mask interaction indexes per-mode tables, so a stored or scripted value outside 0..2
    // never survives either path.
    for (const Case& c : cases)
    {
        ParticleSystemRenderer& scripted = MakeRenderer();
        // The setter clamps by itself, without CheckConsistency: 3 becomes 2 and -7 becomes 0.
        scripted.SetMaskInteraction(c.mask);
        EXPECT_EQ(scripted.GetMaskInteraction(), c.wantMask) << c.mask;

        StoredStreamList file;
        file.maskInteraction = c.mask;
        const StoredObject stored = StoreObject(file);
        ParticleSystemRenderer& read = MakeRenderer();
        ReadTypeChecked(stored.tree, stored.bytes, read, 0, nullptr, "ParticleSystemRenderer");
        // A read can bring in a mask value that did not pass through the setter, so on this path
        // the clamp comes from CheckConsistency.
        read.CheckConsistency();
        EXPECT_EQ(read.GetMaskInteraction(), c.wantMask) << c.mask;
    }
}

TEST_F(ParticleSystemRendererTest, SetActiveVertexStreamsStoresAtMost45AndAtLeastThePosition)
{
    ParticleSystemRenderer& renderer = MakeRenderer();
    // A null pointer with count 0 is a valid call: nothing may be read from it, the position
    // stream is stored alone, and the switch still turns on.
    renderer.SetActiveVertexStreams(nullptr, 0);
    EXPECT_TRUE(renderer.GetUseCustomVertexStreams());
    EXPECT_EQ(StreamsOf(renderer), (std::vector<int32_t>{0}));

    std::vector<int32_t> fifty(50);
    for (int32_t i = 0; i < 50; ++i)
        fifty[size_t(i)] = i % 40;
    // Of the 50 entries the last five are dropped. Entries 40 to 44 repeat streams 0 to 4, so the
    // comparison also shows that duplicates are kept.
    renderer.SetActiveVertexStreams(fifty.data(), 50);
    EXPECT_EQ(renderer.GetActiveVertexStreamsCount(), 45);
    EXPECT_EQ(StreamsOf(renderer), std::vector<int32_t>(fifty.begin(), fifty.begin() + 45));
    EXPECT_EQ(renderer.GetVertexStreams()[45], kParticleVertexStreamEnd);

    // A short copy stops at the capacity.
    int32_t two[2] = {-1, -1};
    EXPECT_EQ(renderer.GetActiveVertexStreams(two, 2), 2);
    // The array was filled with -1, so a 1 here proves the second entry was copied and not just
    // counted.
    EXPECT_EQ(two[1], 1);
}

TEST_F(ParticleSystemRendererTest, TheStoredFormRoundTripsByteForByte)
{
    // Each setting below differs from its default, so a field that is lost in writing or reading
    // shows up as a default value.
    ParticleSystemRenderer& stored = MakeRenderer();
    stored.SetRenderMode(1);
    stored.SetSortMode(2);
    stored.SetMinParticleSize(0.1f);
    stored.SetMaxParticleSize(0.75f);
    stored.SetCameraVelocityScale(0.5f);
    stored.SetVelocityScale(1.5f);
    stored.SetLengthScale(3.0f);
    stored.SetSortingFudge(-2.0f);
    stored.SetNormalDirection(0.25f);
    stored.SetRenderAlignment(3);
    stored.SetPivot(Vector3f(0.5f, -1.0f, 2.0f));
    stored.SetMaskInteraction(2);
    // Seven one-byte entries leave the stream off a four-byte boundary, which exercises the
    // padding after the list; the repeated 10 must survive as well.
    const int32_t streams[] = {0, 3, 4, 8, 9, 10, 10};
    stored.SetActiveVertexStreams(streams, 7);
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(stored);

    ParticleSystemRenderer& read = MakeRenderer();
    EXPECT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(bytes, read).outOfRange);
    EXPECT_EQ(read.GetRenderMode(), 1);
    EXPECT_EQ(read.GetSortMode(), 2);
    EXPECT_EQ(read.GetMinParticleSize(), 0.1f);
    EXPECT_EQ(read.GetMaxParticleSize(), 0.75f);
    EXPECT_EQ(read.GetCameraVelocityScale(), 0.5f);
    EXPECT_EQ(read.GetVelocityScale(), 1.5f);
    EXPECT_EQ(read.GetLengthScale(), 3.0f);
    EXPECT_EQ(read.GetSortingFudge(), -2.0f);
    EXPECT_EQ(read.GetNormalDirection(), 0.25f);
    EXPECT_EQ(read.GetRenderAlignment(), 3);
    EXPECT_EQ(read.GetPivot().y, -1.0f);
    EXPECT_EQ(read.GetMaskInteraction(), 2);
    EXPECT_TRUE(read.GetUseCustomVertexStreams());
    EXPECT_EQ(StreamsOf(read), (std::vector<int32_t>{0, 3, 4, 8, 9, 10, 10}));
    // Writing the read object again and comparing bytes also covers stored fields that have no
    // check above, such as those of the base class.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(read), bytes);

    // Every prefix of the bytes reads without reading past them.
    LogCapture corruptionReports;
    // A step of 3 makes the cuts fall inside two- and four-byte fields as well as between them. At
    // least one byte is missing each time, so each read must report outOfRange.
    for (size_t cut = 0; cut < bytes.size(); cut += 3)
    {
        ParticleSystemRenderer& truncated = MakeRenderer();
        std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut));
        EXPECT_TRUE(ReadStoredBytes<BinaryStreamReadTransfer>(prefix, truncated).outOfRange) << cut;
        EXPECT_LE(truncated.GetActiveVertexStreamsCount(), 45);
    }
}

TEST_F(ParticleSystemRendererTest, OldStreamMasksBecomeStreamListsAndOldPivotsAndAlignmentsConvert)
{
    struct Case
    {
        const char* what;
        int32_t version;
        uint16_t renderMode;
        bool writeMask;
        int32_t mask;
        std::vector<int32_t> streams;
        bool custom;
        int32_t alignment;
        float pivotX;
    };
    // A mask bit can stand for several streams: 27 has four bits set and gives five streams,
    // 0x2001 has two and gives three, and all 14 bits give 23 entries with stream 5 twice. Without
    // a mask, version 2 acts as if 27 were stored, while versions 3 and 4 keep the default list.
    const Case cases[] = {
        {"version 2, mask 27", 2, 0, true, 27, {0, 1, 3, 4, 5}, false, 0, 1.0f},
        {"version 2, no mask means 27", 2, 0, false, 0, {0, 1, 3, 4, 5}, false, 0, 1.0f},
        {"version 1, mask 0x2001", 1, 0, true, 0x2001, {0, 25, 27}, true, 0, 1.0f},
        {"version 1, mask 27 stays default", 1, 0, true, 27, {0, 1, 3, 4, 5}, false, 0, 1.0f},
        {"version 2, every bit", 2, 0, true, 0x3FFF,
            {0, 1, 2, 3, 4, 5, 5, 8, 9, 10, 11, 14, 12, 16, 15, 19, 31, 21, 22, 34, 38, 25, 27}, false, 0, 1.0f},
        {"version 3, stretched halves the pivot", 3, 1, false, 0, {0, 1, 3, 4}, false, 0, 0.5f},
        {"version 3, mesh aligns locally", 3, 4, false, 0, {0, 1, 3, 4}, false, 2, 1.0f},
        {"version 4 converts nothing", 4, 1, false, 0, {0, 1, 3, 4}, false, 0, 1.0f},
    };
    for (const Case& c : cases)
    {
        StoredOldParticleRenderer old;
        old.version = c.version;
        old.renderMode = c.renderMode;
        old.pivot = Vector3f(1.0f, 2.0f, 4.0f);
        old.writeMask = c.writeMask;
        old.streamMask = c.mask;
        const StoredObject stored = StoreObject(old);
        ParticleSystemRenderer& read = MakeRenderer();
        EXPECT_FALSE(ReadTypeChecked(stored.tree, stored.bytes, read, 0, nullptr, "ParticleSystemRenderer").outOfRange)
            << c.what;
        EXPECT_EQ(StreamsOf(read), c.streams) << c.what;
        // The old form stores no switch. Version 1 turns it on when the mask is not 27; version 2
        // leaves it off even with every bit set.
        EXPECT_EQ(read.GetUseCustomVertexStreams(), c.custom) << c.what;
        // Mode 4 in version 3 turns alignment 0 into 2; the other rows keep the stored 0.
        EXPECT_EQ(read.GetRenderAlignment(), c.alignment) << c.what;
        EXPECT_EQ(read.GetPivot().x, c.pivotX) << c.what;
        // The stored pivot is (1, 2, 4), so z is four times x: the halved row must give 0.5 and 2.
        // Version 4 has the same mode 1 but keeps 1 and 4.
        EXPECT_EQ(read.GetPivot().z, c.pivotX * 4.0f) << c.what;
    }
}

TEST_F(ParticleSystemRendererTest, AStoredListOfMoreThan45StreamsKeeps45TerminatedAndLogsOnce)
{
    StoredStreamList list;
    for (int32_t i = 0; i < 60; ++i)
        list.streams.push_back(uint8_t(i % 30));
    const StoredObject stored = StoreObject(list);
    ParticleSystemRenderer& read = MakeRenderer();
    LogCapture log;
    // A list that is too long is not a range error: the read succeeds and shortens it.
    EXPECT_FALSE(ReadTypeChecked(stored.tree, stored.bytes, read, 0, nullptr, "ParticleSystemRenderer").outOfRange);
    // One message for the whole list, not one for each of the 15 dropped entries.
    EXPECT_EQ(log.CountContaining("more than 45 streams"), 1u);
    EXPECT_EQ(read.GetActiveVertexStreamsCount(), 45);
    EXPECT_EQ(read.GetVertexStreams()[45], kParticleVertexStreamEnd);
    // The value tells which end was kept: the first 45 entries end in 14, whereas the last 45
    // would end in 29.
    EXPECT_EQ(read.GetVertexStreams()[44], 44 % 30);

    // A list that fits logs nothing.
    StoredStreamList fits;
    // Exactly at the limit, which must pass without a message.
    for (int32_t i = 0; i < 45; ++i)
        fits.streams.push_back(1);
    const StoredObject storedFits = StoreObject(fits);
    ParticleSystemRenderer& readFits = MakeRenderer();
    LogCapture quiet;
    EXPECT_FALSE(ReadTypeChecked(storedFits.tree, storedFits.bytes, readFits, 0, nullptr, "ParticleSystemRenderer").outOfRange);
    EXPECT_EQ(quiet.CountContaining("more than 45 streams"), 0u);
    EXPECT_EQ(readFits.GetActiveVertexStreamsCount(), 45);
}

TEST_F(ParticleSystemRendererTest, ARenderModeChangedByAReadForcesALayoutRebuild)
{
    StoredStreamList billboard;
    billboard.renderMode = 0;
    StoredStreamList mesh;
    mesh.renderMode = 4;
    // Both forms get the same list and switch, so the render mode is the sole difference between
    // them.
    for (int32_t i = 0; i < 3; ++i)
    {
        billboard.streams.push_back(uint8_t(i));
        mesh.streams.push_back(uint8_t(i));
    }
    const StoredObject storedBillboard = StoreObject(billboard);
    const StoredObject storedMesh = StoreObject(mesh);

    ParticleSystemRenderer& read = MakeRenderer();
    // As after a layout build for the custom list.
    read.SetUseCustomVertexStreams(true);
    read.SetAppliedCustomStreams(true);
    ReadTypeChecked(storedBillboard.tree, storedBillboard.bytes, read, 0, nullptr, "ParticleSystemRenderer");
    EXPECT_TRUE(read.GetAppliedCustomStreams()) << "same mode: the layout stands";
    ReadTypeChecked(storedMesh.tree, storedMesh.bytes, read, 0, nullptr, "ParticleSystemRenderer");
    // The list and the switch are unchanged, so comparing those would miss the new mode. The read
    // signals it by setting the applied flag to the opposite of the switch, here false against
    // true, and the next UpdateVertexStreams rebuilds.
    EXPECT_EQ(read.GetAppliedCustomStreams(), !read.GetUseCustomVertexStreams()) << "mode 0 to 4: rebuilt";
    // Plays the part of the rebuild, so that the next read starts from a matching flag.
    read.SetAppliedCustomStreams(read.GetUseCustomVertexStreams());
    ReadTypeChecked(storedMesh.tree, storedMesh.bytes, read, 0, nullptr, "ParticleSystemRenderer");
    EXPECT_EQ(read.GetAppliedCustomStreams(), read.GetUseCustomVertexStreams()) << "mode 4 again: stands";
}

TEST_F(ParticleSystemRendererTest, TheSystemsBoundsAreKept)
{
    ParticleSystemRenderer& renderer = MakeRenderer();
    EXPECT_EQ(renderer.GetWorldBounds().m_Extent.x, 0.0f);
    // Six different numbers, so a swapped axis or a mix-up of centre and extent would show.
    renderer.SetBounds(AABB(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(4.0f, 5.0f, 6.0f)));
    EXPECT_EQ(renderer.GetWorldBounds().m_Center.y, 2.0f);
    EXPECT_EQ(renderer.GetWorldBounds().m_Extent.z, 6.0f);
}

TEST_F(ParticleSystemRendererTest, TheLayoutIsRebuiltOnlyWhenTheListTheSwitchOrTheModeAsksForIt)
{
    ParticleSystemRenderer& renderer = MakeRenderer();
    ASSERT_TRUE(renderer.UpdateVertexStreams()) << "the first call always builds";
    EXPECT_EQ(renderer.GetVertexStreamLayout().vertexStride, 36);
    EXPECT_EQ(renderer.GetVertexStreamLayout().texCoordSetCount, 1);
    // The key stays 0 while custom streams are off, although a layout has been built.
    EXPECT_EQ(renderer.GetStreamListHash(), 0u);
    EXPECT_FALSE(renderer.UpdateVertexStreams());

    // The custom list is stored but unused until the switch turns on.
    const int32_t custom[] = {0, 3, 4, 8, 9};
    renderer.SetActiveVertexStreams(custom, 5);
    // Storing a list switches custom streams on, so the switch has to be turned off again to get a
    // stored but unused list.
    renderer.SetUseCustomVertexStreams(false);
    EXPECT_FALSE(renderer.UpdateVertexStreams());
    renderer.SetUseCustomVertexStreams(true);
    ASSERT_TRUE(renderer.UpdateVertexStreams());
    // Stream 9 adds 4 bytes: the same list without it, further down, has a stride of 28.
    EXPECT_EQ(renderer.GetVertexStreamLayout().vertexStride, 32);
    EXPECT_EQ(renderer.GetStreamListHash(), HashParticleVertexStreams(renderer.GetActiveStreams()));
    EXPECT_FALSE(renderer.UpdateVertexStreams());
    const int32_t changed[] = {0, 3, 4, 8};
    // The switch stays on, so this rebuild comes from the changed list alone.
    renderer.SetActiveVertexStreams(changed, 4);
    ASSERT_TRUE(renderer.UpdateVertexStreams());
    EXPECT_EQ(renderer.GetVertexStreamLayout().vertexStride, 28);

    // Mesh particles without custom streams rebuild on every call.
    renderer.SetUseCustomVertexStreams(false);
    renderer.SetRenderMode(ParticleSystemRenderer::kRenderModeMesh);
    EXPECT_TRUE(renderer.UpdateVertexStreams());
    // The second call is the real proof: the first could also be explained by the switch that was
    // just turned off, but nothing changed between the two.
    EXPECT_TRUE(renderer.UpdateVertexStreams());
}

TEST_F(ParticleSystemRendererTest, PositionAlwaysLeadsTheActiveListSoTheStrideCoversWhatIsWritten)
{
    struct Case
    {
        std::vector<int32_t> custom;
        std::vector<int32_t> active;
        uint16_t stride;
    };
    // A missing position is inserted, and one further back is moved to the front, not duplicated.
    // If it were left out of the layout, the stride would be smaller than what the generators
    // write per vertex. Stream 1 accounts for the 12 bytes between 24 and 36.
    const Case cases[] = {
        {{3, 4}, {0, 3, 4}, 24},
        {{3, 0, 4}, {0, 3, 4}, 24},
        {{0, 1, 3, 4}, {0, 1, 3, 4}, 36},
    };
    for (const Case& c : cases)
    {
        ParticleSystemRenderer& renderer = MakeRenderer();
        renderer.SetActiveVertexStreams(c.custom.data(), int32_t(c.custom.size()));
        ASSERT_TRUE(renderer.UpdateVertexStreams());
        std::vector<int32_t> active;
        for (int32_t i = 0; renderer.GetActiveStreams()[i] != kParticleVertexStreamEnd; ++i)
            active.push_back(renderer.GetActiveStreams()[i]);
        EXPECT_EQ(active, c.active);
        EXPECT_EQ(renderer.GetVertexStreamLayout().vertexStride, c.stride);
        // Change detection has to compare with the custom list as it was given. Comparing {3, 4}
        // with the active {0, 3, 4} would find a difference on each call and rebuild forever.
        EXPECT_FALSE(renderer.UpdateVertexStreams()) << "a reordered list is built once";
    }

    // A full list without the position keeps 45 entries, the position first.
    std::vector<int32_t> full(45, 3);
    ParticleSystemRenderer& renderer = MakeRenderer();
    renderer.SetActiveVertexStreams(full.data(), 45);
    renderer.UpdateVertexStreams();
    EXPECT_EQ(renderer.GetActiveStreams()[0], 0);
    // With the position in front there would be 46 entries, one too many before the terminator, so
    // the last 3 is dropped and 44 of them remain.
    EXPECT_EQ(renderer.GetActiveStreams()[44], 3);
    EXPECT_EQ(renderer.GetActiveStreams()[45], kParticleVertexStreamEnd);
}

TEST_F(ParticleSystemRendererTest, AnUnknownStreamIsReportedAtEachRebuildAndEqualListsShareABatchKey)
{
    ParticleSystemRenderer& first = MakeRenderer();
    ParticleSystemRenderer& second = MakeRenderer();
    // The unknown 46 sits in the middle, to show that it does not end the list: 3 and 4 after it
    // still count.
    const int32_t list[] = {0, 46, 3, 4};
    LogCapture log;
    first.SetActiveVertexStreams(list, 4);
    second.SetActiveVertexStreams(list, 4);
    first.UpdateVertexStreams();
    second.UpdateVertexStreams();
    EXPECT_EQ(log.CountContaining("Unexpected Particle System vertex stream (46)"), 2u);
    // The same stride as {0, 3, 4}: an unknown stream is reported but takes no room in the vertex.
    EXPECT_EQ(first.GetVertexStreamLayout().vertexStride, 24);
    // The key depends on the list's content, not on the renderer, so two renderers with equal
    // lists get the same one.
    EXPECT_EQ(first.GetStreamListHash(), second.GetStreamListHash());
    // Zero is the key of renderers without custom streams, so this list must not share it.
    EXPECT_NE(first.GetStreamListHash(), 0u);

    const int32_t other[] = {0, 46, 3, 5};
    second.SetActiveVertexStreams(other, 4);
    second.UpdateVertexStreams();
    // The third rebuild reports again, so the message is not limited to once per stream or
    // renderer.
    EXPECT_EQ(log.CountContaining("Unexpected Particle System vertex stream (46)"), 3u);
    EXPECT_NE(first.GetStreamListHash(), second.GetStreamListHash());
}
