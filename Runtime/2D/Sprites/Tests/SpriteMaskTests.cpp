// The sprite mask: its two sorting entries (the whole range without a custom one, the back end
// never in front of the front end), the layer-ID check, the cutoff's clamp and property block, the
// two nodes a mask makes (back end incrementing, front end decrementing the stencil with the
// reference 0), its place among a sorting group's members, and its stored form.
// The end states follow the device's object lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/2D/Sorting/SortingGroup.h"
#include "Runtime/2D/Sorting/SortingGroupsManager.h"
#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/2D/Sprites/SpriteMask.h"
#include "Runtime/2D/Sprites/Tests/SpriteRendererTestFixture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceObjectCallbacks.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Core/RenderBatchBuilder.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"

namespace
{
constexpr int32_t kMaskTestSetStencilStateSlot = 20;
constexpr int32_t kMaskTestDrawBuffersSlot = 73;

class SpriteMaskTest : public SpriteRendererTest
{
protected:
    void RegisterHandlers(MessageHandlerTable& table) override
    {
        SpriteRendererTest::RegisterHandlers(table);
        SpriteMask::InitializeClass();
        SortingGroup::InitializeClass();
    }
    void TearDownClasses() override
    {
        SortingGroup::CleanupClass();
        SpriteMask::CleanupClass();
        SpriteRendererTest::TearDownClasses();
    }
    // Nodes left in the queue hold references to sprite geometry, so the queue is emptied before
    // the base fixture's own tear-down.
    void TearDown() override
    {
        m_Queue.Cleanup();
        SpriteRendererTest::TearDown();
    }

    // A null sprite leaves the mask without one, which is enough for tests of sorting alone; a
    // parent places the mask among a sorting group's members.
    SpriteMask& MakeMask(Sprite* sprite, GameObject* parent = nullptr)
    {
        SpriteMask& mask = *Add<SpriteMask>(*MakeNode("mask", parent));
        if (sprite != nullptr)
            mask.SetSprite(sprite->GetInstanceID());
        return mask;
    }
    // Viewed as unsigned, the keys' numeric order is the sorting order, from 0 at the very back to
    // 0xFFFFFFFF at the very front.
    static uint32_t KeyOf(const SpriteMask& mask, int32_t end) { return uint32_t(mask.GetSortingData(end)); }

    RenderNodeQueue m_Queue;
};
} // namespace

TEST_F(SpriteMaskTest, WithoutACustomRangeTheMaskSpansEverySortingPosition)
{
    SpriteMask& mask = MakeMask(nullptr);
    EXPECT_EQ(mask.GetSortingEntryCount(), 2);
    EXPECT_EQ(KeyOf(mask, SpriteMask::kBackEnd), 0u);
    EXPECT_EQ(KeyOf(mask, SpriteMask::kFrontEnd), 0xFFFFFFFFu);
    for (int32_t end : {SpriteMask::kBackEnd, SpriteMask::kFrontEnd})
        EXPECT_EQ(mask.GetSortingGroupID(end), kSortingGroupNone);

    mask.SetCustomRangeActive(true);
    mask.SetRangeSortingOrder(SpriteMask::kFrontEnd, 5);
    // The upper 16 bits stay at 0x8000 for the default layer, and the lower 16 hold the order plus
    // 0x8000, so that negative orders sort below positive ones as unsigned numbers. Order 5 gives
    // 0x8005, and order -3 further down gives 0x7FFD.
    EXPECT_EQ(KeyOf(mask, SpriteMask::kFrontEnd), 0x80008005u);
    mask.SetRangeSortingOrder(SpriteMask::kBackEnd, 10);
    EXPECT_EQ(mask.GetRangeSortingOrder(SpriteMask::kBackEnd), 5) << "the back end never passes the front end";
    EXPECT_EQ(KeyOf(mask, SpriteMask::kBackEnd), 0x80008005u);
    mask.SetRangeSortingOrder(SpriteMask::kBackEnd, -3);
    EXPECT_EQ(KeyOf(mask, SpriteMask::kBackEnd), 0x80007FFDu);
    // 70000 - 65536 = 4464, which is still in front of the back end's -3.
    mask.SetRangeSortingOrder(SpriteMask::kFrontEnd, 70000);
    EXPECT_EQ(mask.GetRangeSortingOrder(SpriteMask::kFrontEnd), 4464) << "16 bits";

    // The capture has to exist before the call. No layer has the ID 77 here, so the setter reports
    // the ID together with the end it was meant for.
    LogCapture log;
    mask.SetRangeSortingLayerID(SpriteMask::kFrontEnd, 77);
    EXPECT_EQ(log.CountContaining("UniqueID : 77 Node : 1"), 1u);
}

TEST_F(SpriteMaskTest, TheCutoffStaysInsideZeroToOneAndReachesThePropertyBlock)
{
    Sprite* sprite = MakeSprite(Rectf(0, 0, 64, 64));
    SpriteMask& mask = MakeMask(sprite);
    int32_t cutoffName = -1;
    // The parameter sheet is searched by interned id and not by text, so the name is turned into
    // its id once up front.
    InternPropertyName(cutoffName, "_Cutoff");
    struct Row
    {
        float set;
        float stored;
    };
    for (const Row& row : {Row{0.5f, 0.5f}, Row{-2.0f, 0.0f}, Row{7.0f, 1.0f}})
    {
        mask.SetAlphaCutoff(row.set);
        EXPECT_FLOAT_EQ(mask.GetAlphaCutoff(), row.stored);
        const ShaderParameterSheet* block = mask.GetPropertyBlock();
        ASSERT_NE(block, nullptr);
        // Find gives the value's position in the sheet and GetFloatAt reads it there. Checking
        // after each row shows that the block follows every change and not just the first.
        EXPECT_FLOAT_EQ(block->GetFloatAt(block->Find(kShaderParamFloat, cutoffName)), row.stored);
    }
    EXPECT_FLOAT_EQ(mask.GetBounds().m_Extent.x, 0.32f) << "the sprite's own bounds";
}

TEST_F(SpriteMaskTest, AMaskMakesTwoNodesThatIncrementAndDecrementTheStencil)
{
    Sprite* sprite = MakeSprite(Rectf(0, 0, 64, 64));
    SpriteMask& mask = MakeMask(sprite);
    mask.SetCustomRangeActive(true);
    mask.SetRangeSortingOrder(SpriteMask::kFrontEnd, 4);
    mask.SetRangeSortingOrder(SpriteMask::kBackEnd, -4);
    RenderBatchItem item;
    item.m_Renderer = &mask;
    RenderBatchBuilder builder;
    builder.m_Queue = &m_Queue;
    builder.m_FirstNode = uint32_t(m_Queue.AddNodes(1));
    builder.m_PageCursor = &m_Queue.GetPageCursor(0);
    builder.m_Items = &item;
    builder.m_ItemCount = 1;
    CollectSpriteMaskNodes(builder);
    EXPECT_EQ(builder.m_NodeCount, 0u);
    ASSERT_EQ(builder.m_Deferred.size(), 1u) << "masks are made on the main thread";

    // The builder keeps its state between calls, so the position goes back to the only item and
    // the deferred list is emptied; otherwise the 1 checked below could be left over from the
    // collecting pass.
    builder.m_Position = 0;
    builder.m_Deferred.clear();
    // A mask needs two nodes side by side, and none is written when just one fits: a lone back end
    // would raise the stencil with nothing to lower it again.
    BuildSpriteMaskNodes(builder);
    EXPECT_EQ(builder.m_NodeCount, 0u);
    ASSERT_EQ(builder.m_Deferred.size(), 1u) << "room for one node defers the mask";

    m_Queue.AddNodes(1);
    builder.m_Position = 0;
    builder.m_Deferred.clear();
    builder.m_NodeCapacity = 2;
    BuildSpriteMaskNodes(builder);
    ASSERT_EQ(builder.m_NodeCount, 2u);
    const RenderNode& back = m_Queue.GetNode(builder.m_FirstNode);
    const RenderNode& front = m_Queue.GetNode(builder.m_FirstNode + 1);
    // Orders -4 and 4 plus the 0x8000 offset give 0x7FFC and 0x8004, so the incrementing node
    // sorts before the decrementing one.
    EXPECT_EQ(back.m_RendererData.m_SortingValue, 0x80007FFCu);
    EXPECT_EQ(front.m_RendererData.m_SortingValue, 0x80008004u);
    EXPECT_EQ(static_cast<const SpriteMaskNodeData*>(back.m_CustomData)->m_Increment, 1);
    EXPECT_EQ(static_cast<const SpriteMaskNodeData*>(front.m_CustomData)->m_Increment, 0);
    // One reference is the sprite's own and two belong to the nodes; emptying the queue at the end
    // brings the count back to 1.
    EXPECT_EQ(sprite->GetRenderData().GetGeometry().GetRefCount(), 3) << "each node holds the geometry";

    // Drops what was recorded so far, so that the counts below cover the two mask draws alone.
    m_Device.GetTrace().Clear();
    for (uint32_t n = 0; n < 2; ++n)
        DrawSpriteMaskNode(m_Queue.GetNodes(), builder.m_FirstNode + n, 0x09, 0);
    EXPECT_EQ(m_Device.GetTrace().ArgumentsOf(kMaskTestSetStencilStateSlot), (std::vector<std::string>{"set, 0", "set, 0"}));
    EXPECT_EQ(m_Device.GetTrace().CountCalls(kMaskTestDrawBuffersSlot), 2);
    for (const bool increment : {true, false})
    {
        const GfxStencilState state = GetSpriteMaskStencilDescription(increment);
        EXPECT_TRUE(state.stencilEnable);
        EXPECT_EQ(state.writeMask, 255);
        // Both faces must carry the same operations, so that the triangles' winding makes no
        // difference to the count in the stencil.
        for (const GfxStencilFaceState* face : {&state.front, &state.back})
        {
            EXPECT_EQ(face->compareFunction, 8) << "always";
            EXPECT_EQ(face->passOperation, increment ? 3 : 4) << "saturating increment or decrement";
            // With a comparison that passes every time, the fail operation does not come into
            // play; it stays at 0.
            EXPECT_EQ(face->failOperation, 0);
        }
    }
    m_Queue.Cleanup();
    EXPECT_EQ(sprite->GetRenderData().GetGeometry().GetRefCount(), 1);
}

TEST_F(SpriteMaskTest, InAGroupTheMaskEndsEncloseTheOtherMembers)
{
    Sprite* sprite = MakeSprite(Rectf(0, 0, 64, 64));
    GameObject* root = MakeNode("G");
    SortingGroup& group = *Add<SortingGroup>(*root);
    SpriteMask& mask = MakeMask(sprite, root);
    SpriteRenderer& inside = *Add<SpriteRenderer>(*MakeNode("inside", root));
    inside.SetSprite(sprite->GetInstanceID());
    // The group indices and member orders checked below are handed out by this update, so it has
    // to follow the set-up of all members.
    SortingGroupsManager::Get()->Update();
    EXPECT_EQ(mask.GetSortingGroupID(SpriteMask::kBackEnd), group.GetIndex());
    EXPECT_EQ(mask.GetSortingGroupID(SpriteMask::kFrontEnd), group.GetIndex());
    // Without a custom range the mask's two keys are the lowest and the highest possible, so the
    // renderer falls between them: 1 for the back end, 2 for the renderer, 3 for the front end.
    EXPECT_EQ(mask.GetSortingGroupOrder(SpriteMask::kBackEnd), 1u);
    EXPECT_EQ(inside.GetSortingGroupOrder(0), 2u);
    EXPECT_EQ(mask.GetSortingGroupOrder(SpriteMask::kFrontEnd), 3u);
}

TEST_F(SpriteMaskTest, TheStoredFormRoundTripsByteForByte)
{
    Sprite* sprite = MakeSprite(Rectf(0, 0, 64, 64));
    SpriteMask& stored = MakeMask(sprite);
    stored.SetAlphaCutoff(0.75f);
    stored.SetCustomRangeActive(true);
    stored.SetRangeSortingOrder(SpriteMask::kFrontEnd, 9);
    stored.SetRangeSortingOrder(SpriteMask::kBackEnd, -9);
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(stored);
    // This mask starts with no sprite and none of the values set above, so what is checked below
    // must come from the bytes.
    SpriteMask& read = MakeMask(nullptr);
    EXPECT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(bytes, read).outOfRange);
    EXPECT_EQ(read.GetSpriteInstanceID(), sprite->GetInstanceID());
    EXPECT_FLOAT_EQ(read.GetAlphaCutoff(), 0.75f);
    EXPECT_TRUE(read.IsCustomRangeActive());
    EXPECT_EQ(read.GetRangeSortingOrder(SpriteMask::kBackEnd), -9);
    // Comparing the bytes also covers what is not checked singly, such as the front end's order of
    // 9.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(read), bytes);
}

TEST_F(SpriteMaskTest, TheEndStatesFollowTheDevicesObjectsUntilTheClassCleanUp)
{
    const auto expectHeld = [](bool held) {
        for (const bool increment : {true, false})
        {
            const DeviceStencilState* state = GetSpriteMaskStencilState(increment);
            if (!held)
            {
                EXPECT_EQ(state, nullptr) << increment;
                continue;
            }
            // ASSERT_NE leaves only the lambda and not the test, but that is enough to keep a null
            // state from being read on the next line.
            ASSERT_NE(state, nullptr) << increment;
            EXPECT_EQ(state->sourceState.front.passOperation, increment ? 3 : 4);
        }
    };
    expectHeld(false);
    SetupSpriteMaskGraphics();
    expectHeld(true);
    const DeviceStencilState* increment = GetSpriteMaskStencilState(true);
    ReleaseDeviceObjects();
    expectHeld(false);
    RecreateDeviceObjects();
    expectHeld(true);
    EXPECT_EQ(GetSpriteMaskStencilState(true), increment) << "the device interns the same description";

    SpriteMask::CleanupClass();
    expectHeld(false);
    RecreateDeviceObjects();
    expectHeld(false); // the class's entries are gone
    // TearDownClasses cleans the class up once more, so it is initialized again here to keep the
    // two calls paired.
    SpriteMask::InitializeClass();
}
