/*
 * Builds LOD groups on real GameObjects and compares what a group reports, what the manager's
 * record holds and what ends up in the renderers' culling nodes. Levels name renderers by instance
 * ID, so a test makes its renderers first and then the group. Appending the group to an active
 * GameObject registers it and binds the renderers its IDs resolve to. Index 0 means "not
 * registered": the manager counts one entry with no group alive, so the first group gets index 1.
 * The last two tests go through the script-facing functions, which clamp or refuse input before it
 * reaches the component.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Objects/Scripting/ScriptComponentServices.h"
#include "Runtime/Rendering/Culling/CullingNode.h"
#include "Runtime/Rendering/Culling/LODGroup.h"
#include "Runtime/Rendering/Culling/LODGroupManager.h"
#include "Runtime/Rendering/Culling/LODGroupScriptCalls.h"
#include "Runtime/Rendering/Renderers/BillboardRenderer.h"
#include "Runtime/Rendering/Renderers/Tests/RendererTestSupport.h"

namespace
{
/// One level for a test: its height and the renderer IDs it lists.
struct LODGroupTestLevel
{
    float height;
    std::vector<int32_t> renderers;
    // Last and defaulted, so a level without a fade can be written as {height, {ids}}.
    float fadeWidth = 0.0f;
};

// Levels keep the order of the list, so position i becomes level i and bit i of a mask. IDs,
// heights and fade widths are passed on unchecked, which lets tests feed in 0, unknown IDs and
// values out of range.
std::vector<LOD> LODGroupTestLevels(std::initializer_list<LODGroupTestLevel> levels)
{
    std::vector<LOD> lods;
    for (const LODGroupTestLevel& level : levels)
    {
        LOD lod;
        lod.screenRelativeHeight = level.height;
        lod.fadeTransitionWidth = level.fadeWidth;
        for (int32_t id : level.renderers)
            lod.renderers.push_back(id);
        lods.push_back(lod);
    }
    return lods;
}

// The exception callback is a plain function pointer and can capture nothing, so its messages go
// to this shared list. The list outlives a test; clear it before each call whose messages are
// compared.
std::vector<std::string>& LODGroupTestArgumentExceptions()
{
    static std::vector<std::string> s_Messages;
    return s_Messages;
}

// Copies the text, so the pointer need not outlive the call. It returns normally instead of
// throwing, so the function that raised the error runs on after it.
void RecordLODGroupTestArgumentException(const char* message)
{
    LODGroupTestArgumentExceptions().push_back(message);
}

// Checks before and after each test that the manager holds nothing but its one permanent entry.
// Tests rely on this when they expect fixed indices such as 1 and 2.
class LODGroupTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        // Must come before Manager(), which dereferences the pointer. A fatal failure in SetUp
        // also keeps the test body from running.
        ASSERT_NE(GetLODGroupManager(), nullptr);
        ASSERT_EQ(Manager().GetGroupCount(), 1u) << "another test left groups behind";
    }
    void TearDown() override
    {
        // The base class tears down first, because most tests leave their groups alive; a count
        // taken before it would still include them.
        RendererTest::TearDown();
        EXPECT_EQ(Manager().GetGroupCount(), 1u) << "a destroyed group stayed in the manager";
    }

    static LODGroupManager& Manager() { return *GetLODGroupManager(); }

    /// A new group (reset and post-reset) with `levels`, attached to `gameObject`: registered when
    /// the GameObject is active.
    LODGroup* AddGroup(GameObject& gameObject, const std::vector<LOD>& levels)
    {
        LODGroup* group = Make<LODGroup>();
        // Resetting has to precede SetLODs, since it installs three default levels and would
        // replace the ones passed in.
        group->Reset();
        group->PostReset();
        group->SetLODs(levels.data(), int32_t(levels.size()));
        // Attached last, so the group already has its levels when registration binds the
        // renderers.
        gameObject.AppendComponent(*group);
        return group;
    }
    /// An active GameObject named `name` holding a group of `levels`.
    LODGroup* MakeGroup(const char* name, const std::vector<LOD>& levels)
    {
        GameObject* gameObject = MakeNode(name);
        // Activated before the group is added, so the group is registered and has a nonzero index
        // by the time this returns.
        gameObject->Activate();
        return AddGroup(*gameObject, levels);
    }

    // The scene handle is the index into the registry's node array, so the renderer must be in the
    // scene. The reference is to the live node, and a test may write through it.
    static CullingNode& NodeOf(const Renderer& renderer)
    {
        return GetRendererRegistry().GetNodes()[size_t(renderer.GetSceneHandle())];
    }
    // Bit i of the mask stands for level i: a renderer in levels 0 and 2 has 0b101. A renderer
    // bound to no group has group index 0 and mask 0.
    static void ExpectNode(const Renderer& renderer, uint32_t groupIndex, uint8_t mask)
    {
        // Guards the node lookup below. In a helper a fatal assertion leaves just the helper, so
        // the calling test carries on.
        ASSERT_TRUE(renderer.IsInScene());
        const CullingNode& node = NodeOf(renderer);
        EXPECT_EQ(node.m_LodDataIndex, 0);
        EXPECT_EQ(node.GetLodGroupIndex(), groupIndex);
        // Compared as int, because gtest would print uint8_t values as characters.
        EXPECT_EQ(int(node.m_LodMask), int(mask));
    }
};
} // namespace

TEST_F(LODGroupTest, ANewGroupHasThreeDefaultLevelsUnitSizeAndTheOrigin)
{
    LODGroup* group = Make<LODGroup>();
    // Values other than the defaults go in first, so the checks below prove that the reset
    // overwrites them.
    group->SetSize(7.0f);
    group->SetLocalReferencePoint(Vector3f(1.0f, 2.0f, 3.0f));
    group->Reset();
    group->PostReset();
    ASSERT_EQ(group->GetLODCount(), 3);
    // Exact comparison works here because the levels are expected to hold these very float values,
    // with no arithmetic in between.
    const float heights[] = {0.6f, 0.3f, 0.1f};
    for (int32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(group->GetLOD(i).screenRelativeHeight, heights[i]);
        EXPECT_EQ(group->GetLOD(i).fadeTransitionWidth, 0.0f);
        EXPECT_TRUE(group->GetLOD(i).renderers.empty());
    }
    EXPECT_EQ(group->GetSize(), 1.0f);
    EXPECT_EQ(group->GetLocalReferencePoint(), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(group->GetFadeMode(), 0);
    EXPECT_FALSE(group->GetAnimateCrossFading());
    EXPECT_TRUE(group->HasEnabledFlag());
    EXPECT_TRUE(group->GetEnabled());
    EXPECT_EQ(group->GetLODGroupIndex(), 0u) << "a group on no GameObject never joins the manager";
}

TEST_F(LODGroupTest, BindingWritesTheGroupIndexAndTheMaskOfEveryLevelThatListsTheRenderer)
{
    SceneTestRenderer* both = MakeRendererInScene("Both");
    SceneTestRenderer* middle = MakeRendererInScene("Middle");
    const int32_t bothID = both->GetInstanceID();
    // 0 is an empty slot and the large ID resolves to nothing: both are skipped.
    LODGroup* group = MakeGroup("Group", LODGroupTestLevels({{0.6f, {bothID, 0}}, {0.3f, {middle->GetInstanceID(), 987654}},
        {0.1f, {bothID}}}));
    // Read after MakeGroup, when the group is registered; the nodes must carry this same index.
    const uint32_t index = group->GetLODGroupIndex();
    ASSERT_NE(index, 0u);
    EXPECT_EQ(Manager().GetGroup(index).lodGroup, group);
    ExpectNode(*both, index, 0b101);
    ExpectNode(*middle, index, 0b010);
    EXPECT_EQ(both->GetLODGroup(), group);
    EXPECT_EQ(middle->GetLODGroup(), group);
    // The three levels list five IDs: one is 0, one resolves to nothing and one is a repeat, which
    // leaves two renderers.
    EXPECT_EQ(group->GetRegisteredRenderers().size(), 2u) << "a renderer in two levels is bound once";

    // Both outputs start at the values of an unbound renderer, so the checks fail if the call does
    // not write them.
    uint32_t reportedIndex = 0;
    uint8_t reportedMask = 0;
    group->GetLODGroupIndexAndMask(*both, reportedIndex, reportedMask);
    EXPECT_EQ(reportedIndex, index);
    EXPECT_EQ(int(reportedMask), 0b101);

    // A renderer that refreshes its node asks the group again and gets the same answer.
    NodeOf(*both).m_LodMask = 0;
    // The mask was just zeroed by hand, so 0b101 can come back only if the refresh really fetches
    // it from the group.
    both->RefreshLODGroupNode();
    ExpectNode(*both, index, 0b101);
}

TEST_F(LODGroupTest, ARendererListedByTwoGroupsWarnsAndStaysWithTheFirst)
{
    SceneTestRenderer* shared = MakeRendererInScene("Shared");
    LODGroup* first = MakeGroup("First", LODGroupTestLevels({{0.5f, {shared->GetInstanceID()}}}));
    // Capturing starts after the first group exists, so entry 0 comes from registering the second.
    LogCapture capture;
    // The shared renderer sits in level 1 here but in level 0 of the first group. Had the second
    // group taken it over, its mask would be 0b10 instead of 0b1.
    LODGroup* second = MakeGroup("Second", LODGroupTestLevels({{0.5f, {}}, {0.2f, {shared->GetInstanceID()}}}));
    const std::vector<CapturedLogEntry> entries = capture.Entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].message, "Renderer 'Shared' is registered with more than one LODGroup ('Second' and 'First').");
    EXPECT_EQ(entries[0].type, kLogTypeWarning);
    EXPECT_EQ(entries[0].instanceID, shared->GetInstanceID());
    EXPECT_EQ(shared->GetLODGroup(), first);
    ExpectNode(*shared, first->GetLODGroupIndex(), 0b1);
    EXPECT_TRUE(second->GetRegisteredRenderers().empty());
}

// Removal fills the hole with the last group, so an index is not stable while other groups come
// and go. A moved group has to write its new index into its renderers' nodes, or they would point
// at the wrong record.
TEST_F(LODGroupTest, DisablingClearsTheNodesAndTheGroupMovedIntoTheSlotRewritesItsOwn)
{
    SceneTestRenderer* firstRenderer = MakeRendererInScene("A");
    SceneTestRenderer* secondRenderer = MakeRendererInScene("B");
    LODGroup* first = MakeGroup("First", LODGroupTestLevels({{0.5f, {firstRenderer->GetInstanceID()}}}));
    LODGroup* second = MakeGroup("Second", LODGroupTestLevels({{0.5f, {}}, {0.25f, {secondRenderer->GetInstanceID()}}}));
    ASSERT_EQ(first->GetLODGroupIndex(), 1u);
    ASSERT_EQ(second->GetLODGroupIndex(), 2u);
    ExpectNode(*secondRenderer, 2, 0b10);

    // Slot 1 becomes free and the second group moves from 2 to 1, so the count drops from 3 to 2.
    first->SetEnabled(false);
    EXPECT_EQ(first->GetLODGroupIndex(), 0u);
    EXPECT_EQ(Manager().GetGroupCount(), 2u);
    ExpectNode(*firstRenderer, 0, 0);
    EXPECT_EQ(firstRenderer->GetLODGroup(), nullptr);
    EXPECT_EQ(second->GetLODGroupIndex(), 1u);
    EXPECT_EQ(Manager().GetGroup(1).lodGroup, second);
    ExpectNode(*secondRenderer, 1, 0b10); // the moved group keeps its masks

    // The same value again changes nothing; enabling joins at the end.
    first->SetEnabled(false);
    EXPECT_EQ(Manager().GetGroupCount(), 2u);
    first->SetEnabled(true);
    EXPECT_EQ(first->GetLODGroupIndex(), 2u);
    ExpectNode(*firstRenderer, 2, 0b1);

    // Deactivating the GameObject leaves the manager too.
    second->GetGameObjectPtr()->SetActive(false);
    EXPECT_EQ(second->GetLODGroupIndex(), 0u);
    // The first group was last, at index 2, and now fills the slot the second one left.
    EXPECT_EQ(first->GetLODGroupIndex(), 1u);
    ExpectNode(*firstRenderer, 1, 0b1);
    second->GetGameObjectPtr()->SetActive(true);
    EXPECT_EQ(second->GetLODGroupIndex(), 2u);
    ExpectNode(*secondRenderer, 2, 0b10);
}

TEST_F(LODGroupTest, AGroupDestroyedAfterItsTransformWithoutDeactivationLeavesTheManager)
{
    // A batch deletes a GameObject's components in list order, the Transform first, and none is
    // deactivated: the group leaves the manager without reaching for its freed Transform.
    SceneTestRenderer* doomedRenderer = MakeRendererInScene("Doomed renderer");
    SceneTestRenderer* movedRenderer = MakeRendererInScene("Moved renderer");
    LODGroup* doomed = MakeGroup("Doomed", LODGroupTestLevels({{0.5f, {doomedRenderer->GetInstanceID()}}}));
    LODGroup* moved = MakeGroup("Moved", LODGroupTestLevels({{0.5f, {movedRenderer->GetInstanceID()}}}));
    ASSERT_EQ(doomed->GetLODGroupIndex(), 1u);
    ASSERT_EQ(moved->GetLODGroupIndex(), 2u);

    // Fetched while the group still exists, since the group is destroyed before its GameObject.
    GameObject* gameObject = doomed->GetGameObjectPtr();
    DestroyNow(gameObject->GetTransform());
    DestroyNow(doomed);
    DestroyNow(gameObject);

    EXPECT_EQ(Manager().GetGroupCount(), 2u);
    EXPECT_EQ(Manager().GetGroup(1).lodGroup, moved);
    ExpectNode(*movedRenderer, 1, 0b1);
    // The renderer outlives its group, so its node and its link must both be cleared when the
    // group goes.
    ExpectNode(*doomedRenderer, 0, 0);
    EXPECT_EQ(doomedRenderer->GetLODGroup(), nullptr);
}

TEST_F(LODGroupTest, ARendererEnteringTheSceneLaterTakesItsIndexAndMaskFromTheGroup)
{
    // Left inactive, so the renderer has an instance ID to list but no culling node yet.
    GameObject* later = MakeNode("Later");
    SceneTestRenderer* renderer = AddRenderer(*later);
    ASSERT_FALSE(renderer->IsInScene());
    LODGroup* group = MakeGroup("Group", LODGroupTestLevels({{0.5f, {}}, {0.2f, {renderer->GetInstanceID()}}}));
    EXPECT_EQ(renderer->GetLODGroup(), group) << "a renderer outside the scene is linked all the same";
    // Entering the scene is the renderer's own step: the group is not touched again, so the
    // renderer has to ask its linked group for index and mask.
    later->Activate();
    ExpectNode(*renderer, group->GetLODGroupIndex(), 0b10);
}

TEST_F(LODGroupTest, ADestroyedRendererLeavesTheBoundList)
{
    SceneTestRenderer* kept = MakeRendererInScene("Kept");
    SceneTestRenderer* gone = MakeRendererInScene("Gone");
    LODGroup* group =
        MakeGroup("Group", LODGroupTestLevels({{0.5f, {gone->GetInstanceID(), kept->GetInstanceID()}}}));
    ASSERT_EQ(group->GetRegisteredRenderers().size(), 2u);
    // The destroyed renderer is listed first, so the kept one must move up to position 0.
    DestroyNow(gone);
    ASSERT_EQ(group->GetRegisteredRenderers().size(), 1u);
    EXPECT_EQ(group->GetRegisteredRenderers()[0], kept);
    // Unbinding after that must not touch the destroyed renderer.
    group->SetEnabled(false);
    ExpectNode(*kept, 0, 0);
}

// A valid level sets one bit, so level 2 gives 1 << 2 = 0b100, and -1 clears the mask. A level
// past the end warns and leaves the mask as it was.
TEST_F(LODGroupTest, ForceLODSetsOrClearsTheForcedMaskAndWarnsOutsideTheLevelsOrWhileUnregistered)
{
    LODGroup* group = MakeGroup("Group", LODGroupTestLevels({{0.6f, {}}, {0.3f, {}}, {0.1f, {}}}));
    const uint32_t index = group->GetLODGroupIndex();
    ASSERT_NE(index, 0u);
    struct Row
    {
        int32_t level;
        uint8_t expectedMask;
        const char* warning;
    };
    // The rows share one group and depend on their order: -1 has the 0b100 of the first row to
    // clear, and the refused level 3 still shows the 0b1 of the row before it.
    const Row rows[] = {
        {2, 0b100, nullptr},
        {-1, 0, nullptr},
        {0, 0b1, nullptr},
        {3, 0b1, "SetLODs: Attempting to force a LOD outside the number available LODs"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.level);
        LogCapture capture;
        group->ForceLOD(row.level);
        EXPECT_EQ(int(Manager().GetGroup(index).forcedLODMask), int(row.expectedMask));
        if (row.warning == nullptr)
            EXPECT_TRUE(capture.Empty());
        else
            EXPECT_EQ(capture.Messages(), std::vector<std::string>{row.warning});
    }

    // Level 1 exists, so the warning that follows can come only from the group being unregistered.
    // The saved index is no longer the group's and must not be used from here on.
    group->SetEnabled(false);
    LogCapture capture;
    group->ForceLOD(1);
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{"SetLODs: Attempting to force a LOD on a disabled LODGroup"});
}

TEST_F(LODGroupTest, RecalculateBoundsTakesTheRenderersBoxesInTheGroupsSpace)
{
    LODGroup* empty = MakeGroup("Empty", LODGroupTestLevels({{0.5f, {}}}));
    // Set away from the defaults, so the checks show that recalculating without any box returns to
    // the origin and size 1 and does not keep the old values.
    empty->SetSize(4.0f);
    empty->SetLocalReferencePoint(Vector3f(1.0f, 1.0f, 1.0f));
    empty->RecalculateBounds();
    EXPECT_EQ(empty->GetLocalReferencePoint(), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(empty->GetSize(), 1.0f);

    // Two boxes: one of extent 1 at (4, 0, 0), one of extent (1, 3, 1) at (4, 0, 6) (a renderer
    // without bounds adds nothing). The group stands at (2, 0, 0).
    SceneTestRenderer* near = MakeRendererInScene("Near");
    SceneTestRenderer* far = MakeRendererInScene("Far");
    SceneTestRenderer* boundless = MakeRendererInScene("Boundless");
    near->GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(4.0f, 0.0f, 0.0f));
    far->GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(4.0f, 0.0f, 6.0f));
    near->GetRendererData().m_LocalBounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    far->GetRendererData().m_LocalBounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 3.0f, 1.0f));
    // Placed far off on purpose: if this renderer counted, the box would stretch to x = -50 and
    // both center and size would change.
    boundless->GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(-50.0f, 0.0f, 0.0f));
    LODGroup* group = MakeGroup("Group", LODGroupTestLevels({{0.5f, {near->GetInstanceID(), boundless->GetInstanceID()}},
        {0.2f, {far->GetInstanceID()}}}));
    group->GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(2.0f, 0.0f, 0.0f));
    group->RecalculateBounds();
    // World box x 3..5, y -3..3, z -1..7; in the group's space x 1..3.
    const Vector3f center = group->GetLocalReferencePoint();
    EXPECT_NEAR(center.x, 2.0f, 1e-5f);
    EXPECT_NEAR(center.y, 0.0f, 1e-5f);
    EXPECT_NEAR(center.z, 3.0f, 1e-5f);
    // The size is the longest edge of the box: the edges are 2, 6 and 8, so 8.
    EXPECT_NEAR(group->GetSize(), 8.0f, 1e-5f);
    // The registered group's record follows: world point (4, 0, 3), distances size / height.
    const LODGroupData& record = Manager().GetGroup(group->GetLODGroupIndex());
    EXPECT_NEAR(record.worldReferencePoint.x, 4.0f, 1e-5f);
    EXPECT_NEAR(record.worldReferencePoint.z, 3.0f, 1e-5f);
    EXPECT_NEAR(record.worldSize, 8.0f, 1e-5f);
    // Level 1 has height 0.2, and 8 / 0.2 = 40.
    EXPECT_NEAR(record.lodDistance[1], 40.0f, 1e-4f);
}

TEST_F(LODGroupTest, WorldSizeUsesTheLargestAbsoluteScaleAndTheReferencePointTheTransform)
{
    LODGroup* group = MakeGroup("Group", LODGroupTestLevels({{0.5f, {}}}));
    Transform* transform = group->GetGameObjectPtr()->GetTransform();
    // The negative y scale is the largest in magnitude, so the world scale is 3 and size 2 becomes
    // 6. The reference point keeps the sign: (10 + 2 * 1, 0 - 3 * 1, 0) = (12, -3, 0).
    transform->SetLocalScale(Vector3f(2.0f, -3.0f, 1.0f));
    transform->SetPosition(Vector3f(10.0f, 0.0f, 0.0f));
    group->SetSize(2.0f);
    group->SetLocalReferencePoint(Vector3f(1.0f, 1.0f, 0.0f));
    EXPECT_EQ(group->GetWorldSpaceScale(), 3.0f);
    EXPECT_EQ(group->GetWorldSpaceSize(), 6.0f);
    const Vector3f point = group->GetWorldReferencePoint();
    EXPECT_NEAR(point.x, 12.0f, 1e-5f);
    EXPECT_NEAR(point.y, -3.0f, 1e-5f);
    const LODGroupData& record = Manager().GetGroup(group->GetLODGroupIndex());
    EXPECT_EQ(record.worldSize, 6.0f);
    // World size over height: 6 / 0.5 = 12.
    EXPECT_EQ(record.lodDistance[0], 12.0f);
    EXPECT_NEAR(record.worldReferencePoint.y, -3.0f, 1e-5f);
}

TEST_F(LODGroupTest, FadeSettingsRebuildTheRecordOnlyWhenTheyChange)
{
    // Eight fading levels with renderers: each record rebuild warns about the last one.
    SceneTestRenderer* renderer = MakeRendererInScene();
    std::vector<LOD> levels;
    for (int32_t i = 0; i < kMaximumLODLevels; ++i)
    {
        LOD lod;
        // Falls strictly from 0.8 at level 0 to 0.1 at level 7.
        lod.screenRelativeHeight = 0.8f / float(i + 1);
        lod.fadeTransitionWidth = 0.5f;
        lod.renderers.push_back(renderer->GetInstanceID());
        levels.push_back(lod);
    }
    LODGroup* group = MakeGroup("Group", levels);
    const uint32_t index = group->GetLODGroupIndex();
    // The renderer is listed in all eight levels, so all eight bits are set.
    ExpectNode(*renderer, index, 0xFF);
    EXPECT_EQ(Manager().GetGroup(index).lodFade[0], 0u) << "mode 0 fades nothing";

    const char* warning = "Cross-fading from LOD7 to Culled is disabled.";
    // One capture covers all the steps below, so the counts add up: 1 after the mode change, 2
    // after animation is turned on, and still 2 once the same values are set again.
    LogCapture capture;
    group->SetFadeMode(0);
    group->SetAnimateCrossFading(false);
    EXPECT_TRUE(capture.Empty()) << "unchanged values rebuild nothing";

    group->SetFadeMode(1);
    EXPECT_EQ(capture.CountContaining(warning), 1u);
    // In this mode the field holds the bits of a float, so it has to be reinterpreted before it
    // can be compared with 0.
    EXPECT_GT(std::bit_cast<float>(Manager().GetGroup(index).lodFade[0]), 0.0f);
    group->SetAnimateCrossFading(true);
    EXPECT_EQ(capture.CountContaining(warning), 2u);
    // With animation on, the field holds a marker value and not a fade computed from the width;
    // level 0 and the levels below it get different markers.
    EXPECT_EQ(Manager().GetGroup(index).lodFade[0], kLODFadeAnimatedBits);
    EXPECT_EQ(Manager().GetGroup(index).lodFade[1], kLODFadeAnimatedFromAboveBits);
    group->SetFadeMode(1);
    group->SetAnimateCrossFading(true);
    EXPECT_EQ(capture.CountContaining(warning), 2u);
}

TEST_F(LODGroupTest, APositionFadeGroupEndingInABillboardCrossFadesIntoItAndFromItToCulled)
{
    SceneTestRenderer* first = MakeRendererInScene("Mesh0");
    SceneTestRenderer* second = MakeRendererInScene("Mesh1");
    SceneTestRenderer* third = MakeRendererInScene("Mesh2");
    // Assembled by hand because the fixture's helpers create SceneTestRenderer objects, and this
    // case depends on the renderer being a real BillboardRenderer.
    GameObject* billboardObject = MakeNode("Billboard");
    billboardObject->Activate();
    BillboardRenderer* billboard = Make<BillboardRenderer>();
    billboard->Reset();
    billboard->PostReset();
    billboardObject->AppendComponent(*billboard);
    ASSERT_TRUE(billboard->IsInScene());

    struct Row
    {
        const char* name;
        int32_t last;
        uint32_t expected[3];
    };
    // The entry before a billboard switches from position to animated fading, and the billboard
    // itself gets the "from above" marker. With a mesh at the end, the position fade lasts through
    // level 1 and just the final step to culled is animated.
    const Row rows[] = {
        {"mesh, mesh, billboard", billboard->GetInstanceID(),
            {kLODFadePositionBits, kLODFadeAnimatedBits, kLODFadeAnimatedFromAboveBits}},
        {"mesh, mesh, mesh", third->GetInstanceID(), {kLODFadePositionBits, kLODFadePositionBits, kLODFadeAnimatedBits}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        LODGroup* group = MakeGroup("Group", LODGroupTestLevels({{0.5f, {first->GetInstanceID()}},
            {0.25f, {second->GetInstanceID()}}, {0.1f, {row.last}}}));
        group->SetFadeMode(2);
        group->SetAnimateCrossFading(true);
        // Looked up after both setters and valid for this row alone, since the group gives up its
        // slot at the end of the loop.
        const LODGroupData& record = Manager().GetGroup(group->GetLODGroupIndex());
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(record.lodFade[i], row.expected[i]) << "level " << i;
        // Releases the first two meshes for the next row. A renderer stays with the group that
        // bound it first, so the next group could not bind them otherwise.
        group->SetEnabled(false);
    }
}

TEST_F(LODGroupTest, ConsistencyCutsAStoredListToEightLevelsAndSetLODsTakesNoMore)
{
    // Nine levels, one more than the limit. The ID 7 in the ninth need not resolve, as this group
    // is never attached to a GameObject.
    std::vector<LOD> levels = LODGroupTestLevels(
        {{0.9f, {}}, {0.8f, {}}, {0.7f, {}}, {0.6f, {}}, {0.5f, {}}, {0.4f, {}}, {0.3f, {}}, {0.2f, {}}, {0.1f, {7}}});
    LODGroup* group = Make<LODGroup>();
    group->SetLODs(levels.data(), int32_t(levels.size()));
    EXPECT_EQ(group->GetLODCount(), kMaximumLODLevels);
    // The eighth height given is kept and the ninth, 0.1, is dropped, so the cut is made at the
    // end of the list.
    EXPECT_EQ(group->GetLOD(7).screenRelativeHeight, 0.2f);
    // A null pointer is accepted together with a count of 0 and empties the list.
    group->SetLODs(nullptr, 0);
    EXPECT_EQ(group->GetLODCount(), 0);
}

// ---------------------------------------------------------------------------------------------
// Script calls

TEST_F(LODGroupTest, ScriptSetLODsClampsTrimsAndRefusesHeightsThatDoNotFall)
{
    SceneTestRenderer* renderer = MakeRendererInScene();
    // An extent of 2 along x makes the longest edge 4, the size expected once the bounds are
    // recalculated.
    renderer->GetRendererData().m_LocalBounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(2.0f, 1.0f, 1.0f));
    LODGroup* group = MakeGroup("Group", LODGroupTestLevels({{0.5f, {}}}));

    {
        // Clamped to 0 ... 1, then the bounds recalculated from the new renderer.
        const std::vector<LOD> clamped =
            LODGroupTestLevels({{1.5f, {}, -0.25f}, {0.5f, {renderer->GetInstanceID()}, 2.0f}, {-1.0f, {}}});
        LogCapture capture;
        // The heights become 1, 0.5 and 0, which still fall, so the call succeeds. The fade widths
        // -0.25 and 2 become 0 and 1.
        EXPECT_TRUE(LODGroup_SetLODs(*group, clamped.data(), int32_t(clamped.size())));
        EXPECT_TRUE(capture.Empty());
        ASSERT_EQ(LODGroup_get_lodCount(*group), 3);
        EXPECT_EQ(group->GetLOD(0).screenRelativeHeight, 1.0f);
        EXPECT_EQ(group->GetLOD(0).fadeTransitionWidth, 0.0f);
        EXPECT_EQ(group->GetLOD(1).fadeTransitionWidth, 1.0f);
        EXPECT_EQ(group->GetLOD(2).screenRelativeHeight, 0.0f);
        EXPECT_NEAR(LODGroup_get_size(*group), 4.0f, 1e-5f);
        // The call also binds the new renderer, which is listed in level 1, without the group
        // being registered anew.
        ExpectNode(*renderer, group->GetLODGroupIndex(), 0b10);
    }
    {
        // Ten heights falling from 0.9 in steps of 0.05, so the length of the list is the one
        // thing to complain about.
        std::vector<LOD> many;
        for (int32_t i = 0; i < 10; ++i)
            many.push_back(LODGroupTestLevels({{0.9f - 0.05f * float(i), {}}})[0]);
        LogCapture capture;
        // Too many levels is a warning and not a refusal: the call succeeds with the first eight.
        EXPECT_TRUE(LODGroup_SetLODs(*group, many.data(), int32_t(many.size())));
        EXPECT_EQ(capture.Messages(),
            std::vector<std::string>{"SetLODs: Attempting to set more then the maximum number of LODS (8) clamping"});
        EXPECT_EQ(LODGroup_get_lodCount(*group), 8);
    }
    struct Row
    {
        const char* name;
        std::vector<LOD> levels;
    };
    // Each height must be strictly below the one before it. Clamping comes before this check: 1.2
    // and 1.1 fall as given, but both become 1 and are refused as equal.
    const Row refused[] = {
        {"equal heights", LODGroupTestLevels({{0.5f, {}}, {0.5f, {}}})},
        {"rising heights", LODGroupTestLevels({{0.3f, {}}, {0.2f, {}}, {0.4f, {}}})},
        {"both above 1", LODGroupTestLevels({{1.2f, {}}, {1.1f, {}}})},
    };
    for (const Row& row : refused)
    {
        SCOPED_TRACE(row.name);
        LogCapture capture;
        EXPECT_FALSE(LODGroup_SetLODs(*group, row.levels.data(), int32_t(row.levels.size())));
        EXPECT_EQ(capture.Messages(), std::vector<std::string>{"SetLODs: Attempting to set LOD where the screen "
                                                               "relative size is greater then or equal to a higher "
                                                               "detail LOD level."});
        EXPECT_EQ(LODGroup_get_lodCount(*group), 8) << "a refused call changes nothing";
    }

    // A height that is not a number stays so, and no order check counts against it.
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    // Any ordered comparison with NaN is false, so neither the clamp nor the "greater or equal"
    // check reacts. In the second row 0.3 is therefore accepted after the NaN.
    const Row acceptedWithNaN[] = {
        {"the first level", LODGroupTestLevels({{notANumber, {}}, {0.5f, {}}})},
        {"a middle level", LODGroupTestLevels({{0.5f, {}}, {notANumber, {}}, {0.3f, {}}})},
    };
    for (const Row& row : acceptedWithNaN)
    {
        SCOPED_TRACE(row.name);
        LogCapture capture;
        EXPECT_TRUE(LODGroup_SetLODs(*group, row.levels.data(), int32_t(row.levels.size())));
        EXPECT_TRUE(capture.Empty());
        ASSERT_EQ(LODGroup_get_lodCount(*group), int32_t(row.levels.size()));
        // Compared through isnan, because NaN does not equal itself and a direct comparison would
        // fail.
        for (int32_t i = 0; i < LODGroup_get_lodCount(*group); ++i)
            EXPECT_EQ(std::isnan(group->GetLOD(i).screenRelativeHeight),
                std::isnan(row.levels[size_t(i)].screenRelativeHeight)) << "level " << i;
    }
}

TEST_F(LODGroupTest, ScriptPropertiesReachTheComponentAndTheManagersDuration)
{
    LODGroup* group = MakeGroup("Group", LODGroupTestLevels({{0.5f, {}}}));
    // The flag arrives as a number; any nonzero value such as 5 has to read back as true.
    LODGroup_set_animateCrossFading(*group, 5);
    EXPECT_TRUE(LODGroup_get_animateCrossFading(*group));
    LODGroup_set_fadeMode(*group, 2);
    EXPECT_EQ(LODGroup_get_fadeMode(*group), 2);
    LODGroup_INTERNAL_set_localReferencePoint(*group, Vector3f(0.0f, 2.0f, 0.0f));
    EXPECT_EQ(LODGroup_INTERNAL_get_localReferencePoint(*group), Vector3f(0.0f, 2.0f, 0.0f));
    dynamic_array<LOD> lods;
    LODGroup_GetLODs(*group, lods);
    ASSERT_EQ(lods.size(), 1u);
    EXPECT_EQ(lods[0].screenRelativeHeight, 0.5f);
    LODGroup_set_enabled(*group, false);
    EXPECT_FALSE(LODGroup_get_enabled(*group));
    EXPECT_EQ(group->GetLODGroupIndex(), 0u);

    // The argument exceptions are recorded here instead of reaching a script runtime.
    const ScriptComponentServices* previousServices = &GetScriptComponentServices();
    // A copy with one callback replaced, so the other services keep working. Its address is
    // installed while it is a local, so the previous table must be back before the test returns.
    ScriptComponentServices services = *previousServices;
    services.raiseArgumentException = &RecordLODGroupTestArgumentException;
    SetScriptComponentServices(&services);
    // From here to the restore at the end the checks are EXPECT, which lets the test run on. A
    // failing ASSERT would return early and leave the local table installed.
    const float previous = LODGroup_get_crossFadeAnimationDuration();
    // Zero is refused like a negative value: the duration has to be greater than 0, and a refused
    // call keeps the old one.
    for (float refused : {0.0f, -1.0f})
    {
        LODGroupTestArgumentExceptions().clear();
        LODGroup_set_crossFadeAnimationDuration(refused);
        EXPECT_EQ(LODGroupTestArgumentExceptions(), std::vector<std::string>{"Duration must be positive."});
        EXPECT_EQ(LODGroup_get_crossFadeAnimationDuration(), previous);
    }
    LODGroupTestArgumentExceptions().clear();
    LODGroup_set_crossFadeAnimationDuration(2.0f);
    EXPECT_TRUE(LODGroupTestArgumentExceptions().empty());
    EXPECT_EQ(Manager().GetCrossFadeAnimationDuration(), 2.0f);
    // The duration belongs to the manager and not to the group, so it would carry over into later
    // tests.
    LODGroup_set_crossFadeAnimationDuration(previous);
    SetScriptComponentServices(previousServices);
}
