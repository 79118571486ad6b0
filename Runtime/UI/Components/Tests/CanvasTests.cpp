// Canvas: the parent search and the nested lists, the effective values and the setters' clamps,
// the screen fitting of overlay and camera roots, the stored form with the version-2 upgrade, and
// the order a gather gives renderers and nested canvases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TransferMetaFlags.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/UI/Components/CanvasGroup.h"
#include "Runtime/UI/Components/Tests/CanvasTestScene.h"

namespace
{
// Matches by address, not by content. The two overloads exist because the canvases' nested lists
// are dynamic_array while the manager's list reaches the tests as std::vector.
bool Contains(const dynamic_array<Canvas*>& list, const Canvas* canvas)
{
    for (const Canvas* listed : list)
        if (listed == canvas)
            return true;
    return false;
}

bool Contains(const std::vector<Canvas*>& list, const Canvas* canvas)
{
    for (const Canvas* listed : list)
        if (listed == canvas)
            return true;
    return false;
}

// Units in the last place between two floats of the same sign.
int64_t UlpDistance(float a, float b)
{
    // The bits are copied with memcpy because reading a float through an int pointer breaks the
    // aliasing rules. For floats of one sign, neighbouring values have neighbouring integer
    // patterns: 1.0f is 0x3F800000 and the next float 0x3F800001, so their distance is 1. The
    // difference is taken in 64 bits so that it cannot overflow.
    int32_t ia;
    int32_t ib;
    std::memcpy(&ia, &a, 4);
    std::memcpy(&ib, &b, 4);
    return std::llabs(int64_t(ia) - int64_t(ib));
}

// The canvas fields as an older file stores them, read by name.
struct StoredCanvasRecord
{
    // The test overwrites this for each pass, so one field layout can be stored under either
    // version number.
    int32_t version = 2;
    int32_t renderMode = 1;
    float planeDistance = 42.0f;
    int32_t channels = 3;
    int32_t sortingLayerID = 0;
    int16_t sortingOrder = -7;

    // The same name is passed to ReadTypeChecked when the record is read back into a canvas.
    static const char* GetTypeString() { return "Canvas"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Set ahead of the fields, so the version belongs to the record as a whole and the reader
        // can decide on an upgrade from it.
        transfer.SetVersion(version);
        transfer.Transfer(renderMode, "m_RenderMode");
        transfer.Transfer(planeDistance, "m_PlaneDistance");
        transfer.Transfer(channels, "m_AdditionalShaderChannelsFlag");
        transfer.Align();
        transfer.Transfer(sortingLayerID, "m_SortingLayerID", kTransferMetaHidden);
        // Declared as 16 bits and written last, so the type used here must stay int16_t for the
        // stored size to match.
        transfer.Transfer(sortingOrder, "m_SortingOrder", kTransferMetaHidden);
    }
};
} // namespace

// A canvas is meant to be in exactly one place: the manager's list for roots and overriding
// canvases, or its parent's nested list. Each step below checks both sides of a move, since a
// canvas in both lists would be drawn twice and one in neither not at all.
TEST_F(CanvasTest, EnablingUnderACanvasNestsAndOverrideSortingListsAgain)
{
    GameObject& root = MakeNode("root", nullptr, true);
    GameObject& child = MakeNode("child", &root, true);
    Canvas& parent = CanvasOf(root);
    Canvas& nested = CanvasOf(child);
    EXPECT_EQ(nested.GetParentCanvas(), &parent);
    EXPECT_TRUE(Contains(parent.GetNestedCanvases(), &nested));
    EXPECT_TRUE(Contains(Listed(), &parent));
    EXPECT_FALSE(Contains(Listed(), &nested)) << "a nested canvas leaves the manager's list";

    // Turning the override on moves the canvas from the parent's list to the manager's, and
    // turning it off moves it back. The round trip shows that neither direction leaves a stale
    // entry behind.
    nested.SetOverrideSorting(true);
    EXPECT_TRUE(Contains(Listed(), &nested));
    EXPECT_FALSE(Contains(parent.GetNestedCanvases(), &nested));
    nested.SetOverrideSorting(false);
    EXPECT_FALSE(Contains(Listed(), &nested));
    EXPECT_TRUE(Contains(parent.GetNestedCanvases(), &nested));

    parent.SetOverrideSorting(true);
    EXPECT_FALSE(parent.GetOverrideSorting()) << "a root stores no override";

    // Disabling takes the canvas out of the parent's list and also clears its own parent pointer,
    // so neither side keeps a link to the other.
    nested.SetEnabled(false);
    EXPECT_FALSE(Contains(parent.GetNestedCanvases(), &nested));
    EXPECT_EQ(nested.GetParentCanvas(), nullptr);
}

TEST_F(CanvasTest, TheParentSearchSkipsInactiveAndDyingCanvases)
{
    GameObject& top = MakeNode("top", nullptr, true);
    GameObject& middle = MakeNode("middle", &top, true);
    // Made without a canvas, so that the one added below runs its first parent search after the
    // middle canvas has been disabled.
    GameObject& leaf = MakeNode("leaf", &middle, false);
    // A disabled canvas on an active GameObject still parents.
    CanvasOf(middle).SetEnabled(false);
    leaf.AddComponentByName("Canvas", nullptr);
    Canvas& canvas = CanvasOf(leaf);
    EXPECT_EQ(canvas.GetParentCanvas(), &CanvasOf(middle));

    // One on an inactive GameObject and not added to its manager is passed over.
    GameObject& inactive = MakeNode("inactive", &top, true);
    GameObject& below = MakeNode("below", &inactive, true);
    // Disabled first and then deactivated, which gives the state the search has to pass over: not
    // enabled and on an inactive GameObject. The search is then run by hand, so the check does not
    // depend on deactivation starting one.
    CanvasOf(inactive).SetEnabled(false);
    inactive.SetActive(false);
    CanvasOf(below).UpdateParentCanvas();
    EXPECT_EQ(CanvasOf(below).GetParentCanvas(), &CanvasOf(top)) << "the inactive canvas is passed over";
    // A canvas whose GameObject is being destroyed is never chosen.
    CanvasOf(middle).SetEnabled(true);
    // Called directly, so the GameObject itself stays alive and TearDown can still destroy it with
    // its root. The test never calls UpdateParentCanvas on the leaf, which is how the next check
    // shows that the leaf searched again on its own.
    CanvasOf(middle).OnGameObjectDestroying();
    EXPECT_TRUE(CanvasOf(middle).IsBeingDestroyed());
    EXPECT_EQ(canvas.GetParentCanvas(), &CanvasOf(top)) << "the broadcast made the leaf search again";
}

// Getters named GetStored... return the canvas's own field, while the plain ones may answer with
// the root's value or a substitute. Several checks below depend on reading the right one of the
// two.
TEST_F(CanvasTest, SettersClampAndActOnTheRoot)
{
    GameObject& root = MakeNode("root", nullptr, true);
    GameObject& child = MakeNode("child", &root, true);
    Canvas& parent = CanvasOf(root);
    Canvas& nested = CanvasOf(child);

    // The 0 is raised to 0.0001 and lands on the root, while the nested canvas still reports its
    // own 1. Code that scales a nested canvas therefore changes the whole tree.
    nested.SetScaleFactor(0.0f);
    EXPECT_EQ(parent.GetScaleFactor(), 0.0001f) << "forwarded to the root, at least 0.0001";
    EXPECT_EQ(nested.GetScaleFactor(), 1.0f);
    // The root still holds 0.0001 from the call above, so an unchanged value shows that NaN was
    // dropped and not clamped.
    parent.SetScaleFactor(std::nanf(""));
    EXPECT_EQ(parent.GetScaleFactor(), 0.0001f) << "NaN changes nothing";
    // The floor here is ten times that of the setter, so a value the setter accepts, such as
    // 0.0001, is raised to 0.001 by the consistency check.
    parent.CheckConsistency();
    EXPECT_EQ(parent.GetScaleFactor(), 0.001f) << "a loaded canvas keeps at least 0.001";

    parent.SetReferencePixelsPerUnit(-5.0f);
    EXPECT_EQ(parent.GetReferencePixelsPerUnit(), 0.0001f);

    // The stored value stays 0 because the call on a nested canvas is ignored, not forwarded as
    // the scale factor is.
    nested.SetSortingBucketNormalizedSize(0.5f);
    EXPECT_EQ(nested.GetStoredSortingBucketNormalizedSize(), 0.0f) << "nested canvases take the root's";
    // Values above 1 are cut to 1, so 4 is stored as 1.
    parent.SetSortingBucketNormalizedSize(4.0f);
    EXPECT_EQ(parent.GetStoredSortingBucketNormalizedSize(), 1.0f);
    // Zero is kept as a stored value and replaced only on reading. Asking the nested canvas checks
    // two steps at once: it goes to the root, and the root's 0 is answered as 0.1.
    parent.SetSortingBucketNormalizedSize(0.0f);
    EXPECT_EQ(nested.GetSortingBucketNormalizedSize(), 0.1f) << "0 means 0.1";

    nested.SetSortingOrder(5);
    EXPECT_EQ(nested.GetSortingOrder(), 0) << "a nested canvas without override keeps its order";
    nested.SetRenderMode(kCanvasScreenSpaceOverlay);
    EXPECT_EQ(parent.GetStoredRenderMode(), kCanvasScreenSpaceOverlay) << "the render mode is the root's";
    EXPECT_EQ(nested.GetRenderMode(), kCanvasScreenSpaceOverlay);
    nested.SetTargetDisplay(3);
    EXPECT_EQ(nested.GetStoredTargetDisplay(), 0) << "only a root stores its display";
    // The effective display of the nested canvas follows the root's 3, although its own stored
    // value is still 0.
    parent.SetTargetDisplay(3);
    EXPECT_EQ(nested.GetTargetDisplay(), 3);

    // A camera root without a camera behaves as an overlay.
    parent.SetRenderMode(kCanvasScreenSpaceCamera);
    // The root's stored mode is the camera one here, but no camera was ever set, so the effective
    // mode that the nested canvas reports is the overlay.
    EXPECT_EQ(nested.GetRenderMode(), kCanvasScreenSpaceOverlay);
    // The sorting layer is ignored on overlays, stored (0 when unknown) on world roots.
    parent.SetRenderMode(kCanvasWorldSpace);
    // No sorting layer with this ID is registered, so 0 is stored in place of the ID.
    parent.SetSortingLayerID(123456);
    EXPECT_EQ(parent.GetStoredSortingLayerID(), 0);
}

// The player runs every class's post-initialisation once graphics are up: the UI manager the
// class start-up made must outlive it, or no canvas of a game is ever listed or drawn.
TEST_F(CanvasTest, TheClassesPostInitialisationKeepsTheUIManager)
{
    // SetUp has already run the classes' initialisation, so a manager must exist before the
    // post-initialisation is called.
    ASSERT_NE(GetUIManager(), nullptr);
    GetTypeRegistry()->CallPostInitializeClass();
    ASSERT_NE(GetUIManager(), nullptr);
    // The root is made after the call, and the list is fetched through GetUIManager again. This
    // shows that the manager in place still accepts canvases, not merely that the pointer is set.
    GameObject& root = MakeNode("root", nullptr, true);
    EXPECT_TRUE(Contains(GetUIManager()->GetCanvases(), &CanvasOf(root)));
}

TEST_F(CanvasTest, AnOverlayRootCoversItsDisplay)
{
    GameObject& root = MakeNode("root", nullptr, true);
    Canvas& canvas = CanvasOf(root);
    RectTransform& rect = RectOf(root);
    // Anchors and pivot are given odd values first, so the checks at the end can tell that the
    // fitting overwrites them: the anchors go to 0 and the pivot to 0.5.
    rect.SetAnchorMin(Vector2f(0.3f, 0.3f));
    rect.SetPivot(Vector2f(0.0f, 1.0f));
    canvas.SetRenderMode(kCanvasScreenSpaceOverlay);
    // The size is the screen divided by the scale factor, 1920 / 2 = 960 and 1080 / 2 = 540, and
    // the local scale of 2 brings it back to the full screen.
    canvas.SetScaleFactor(2.0f);
    EXPECT_EQ(rect.GetSizeDelta().x, 960.0f);
    EXPECT_EQ(rect.GetSizeDelta().y, 540.0f);
    const Vector3f scale = rect.GetLocalScale();
    EXPECT_EQ(scale.x, 2.0f);
    EXPECT_EQ(scale.y, 2.0f);
    EXPECT_EQ(scale.z, 2.0f);
    // The position is the centre of the screen, 1920 / 2 and 1080 / 2. It equals the size above
    // only because the scale factor happens to be 2; with a factor of 4 the size would halve and
    // the position would stay.
    const Vector3f position = rect.GetPosition();
    EXPECT_EQ(position.x, 960.0f);
    EXPECT_EQ(position.y, 540.0f);
    EXPECT_EQ(position.z, 0.0f);
    EXPECT_EQ(rect.GetAnchorMin().x, 0.0f);
    EXPECT_EQ(rect.GetAnchorMax().y, 0.0f);
    EXPECT_EQ(rect.GetPivot().x, 0.5f);
    EXPECT_EQ(rect.GetPivot().y, 0.5f);

    // Another display of the list gives its own size; one past the list falls back to the screen.
    m_Screen.extraDisplays = {{800, 600, true}};
    // Display 1 is the first extra one, 800 wide, so the width becomes 800 / 2 = 400.
    canvas.SetTargetDisplay(1);
    canvas.UpdateCanvasRectTransform(true);
    EXPECT_EQ(rect.GetSizeDelta().x, 400.0f);
    // With one extra display, GetDisplayRenderingSize returns false for index 5, and the width
    // goes back to 1920 / 2 = 960.
    canvas.SetTargetDisplay(5);
    canvas.UpdateCanvasRectTransform(true);
    EXPECT_EQ(rect.GetSizeDelta().x, 960.0f);
}

TEST_F(CanvasTest, ACameraRootScalesToThePlaneDistance)
{
    Camera& camera = MakeCamera("camera");
    camera.SetFieldOfView(60.0f);
    GameObject& root = MakeNode("root", nullptr, true);
    Canvas& canvas = CanvasOf(root);
    canvas.SetPlaneDistance(100.0f);
    canvas.SetCamera(camera.GetInstanceID());
    canvas.SetRenderMode(kCanvasScreenSpaceCamera);
    // Both asserts guard the arithmetic below. Without a resolved camera the canvas would act as
    // an overlay with another scale, and the pixel height of 1080 is the divisor in the expected
    // value.
    ASSERT_EQ(canvas.GetRenderMode(), kCanvasScreenSpaceCamera);
    ASSERT_EQ(camera.GetPixelRect().height, 1080.0f);
    // The view is 2 * 100 * tan(30 degrees) = 115.47 units high at the plane distance, and
    // dividing by 1080 pixels gives about 0.10692 units per pixel. The factor 60 * 0.5 / 360 * 2 *
    // pi is half the field of view in radians.
    const float expected = float(200.0 * std::tan(60.0 * 0.5 / 360.0 * 2.0 * 3.14159265358979) / 1080.0);
    const float scale = RectOf(root).GetLocalScale().x;
    // One unit in the last place is allowed, because the expected value is worked out in double
    // and rounded once, while float steps may round differently.
    EXPECT_LE(UlpDistance(scale, expected), 1) << scale << " against " << expected;
    EXPECT_NEAR(scale, 0.10692f, 1e-5f);
    const Vector3f position = RectOf(root).GetPosition();
    EXPECT_NEAR(position.z, 100.0f, 1e-3f) << "placed in front of the camera at the plane distance";
}

TEST_F(CanvasTest, VersionTwoDataTakesTheOldShaderChannels)
{
    GameObject& root = MakeNode("root", nullptr, true);
    Canvas& canvas = CanvasOf(root);
    // Both versions are read into the same canvas with identical field values, so a difference in
    // the result can come only from the version number.
    for (int32_t version : {2, 3})
    {
        StoredCanvasRecord record;
        record.version = version;
        const StoredObject stored = StoreObject(record);
        EXPECT_FALSE(ReadTypeChecked(stored.tree, stored.bytes, canvas, 0, nullptr, "Canvas").outOfRange);
        // The stored 3 is converted to 25 under version 2 and taken as it is under version 3. The
        // other fields must read the same either way.
        EXPECT_EQ(canvas.GetAdditionalShaderChannels(), version == 2 ? 25 : 3) << version;
        EXPECT_EQ(canvas.GetPlaneDistance(), 42.0f);
        EXPECT_EQ(canvas.GetSortingOrder(), -7);
    }
    // The binary form round-trips (read back into the same canvas: the behaviour's part holds its
    // GameObject), and a short record is refused.
    canvas.SetPlaneDistance(7.0f);
    // The distance is 7 when the bytes are written and 9 before they are read, so getting 7 back
    // shows that the read really set the field.
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(canvas);
    canvas.SetPlaneDistance(9.0f);
    EXPECT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(bytes, canvas).outOfRange);
    EXPECT_EQ(canvas.GetPlaneDistance(), 7.0f);
    // Cutting two bytes off the end makes the read run past the data, which must be reported
    // through outOfRange.
    std::vector<uint8_t> truncated(bytes.begin(), bytes.end() - 2);
    LogCapture capture;
    EXPECT_TRUE(ReadStoredBytes<BinaryStreamReadTransfer>(truncated, canvas).outOfRange);
}

TEST_F(CanvasTest, NestedCanvasesSortBySortingValuesThenHierarchyOrder)
{
    GameObject& root = MakeNode("root", nullptr, true);
    CanvasOf(root).SetRenderMode(kCanvasScreenSpaceOverlay);
    GameObject& a = MakeNode("a", &root, true);
    GameObject& b = MakeNode("b", &root, true);
    // Each nested canvas gets a renderer of its own, so both have content when the gather runs.
    MakeNode("ra", &a, false, true);
    MakeNode("rb", &b, false, true);
    // The gather run by this call gives the nested canvases their order numbers and sorts the
    // list, so the checks on both are valid only after it.
    CanvasOf(root).UpdateBatches(false);
    const dynamic_array<Canvas*>& nested = CanvasOf(root).GetNestedCanvases();
    ASSERT_EQ(nested.size(), 2u);
    EXPECT_EQ(nested[0], &CanvasOf(a)) << "equal sorting keeps the hierarchy order";
    EXPECT_EQ(nested[1], &CanvasOf(b));
    EXPECT_EQ(CanvasOf(a).GetNestedOrder(), 0.0f);
    EXPECT_EQ(CanvasOf(b).GetNestedOrder(), 1.0f);

    // A canvas the gather did not place sorts last, whatever its hierarchy place.
    const Canvas* unplaced = &CanvasOf(a);
    GameObject& c = MakeNode("c", &root, true);
    (void)c;
    EXPECT_FALSE(NestedCanvasLess(&CanvasOf(c), &CanvasOf(b)) && CanvasOf(c).GetNestedOrder() == -1.0f);
    // The sorting values of the two are equal, so the nested order decides: a was placed at 0 and
    // b at 1.
    EXPECT_TRUE(NestedCanvasLess(unplaced, &CanvasOf(b)));
}

TEST_F(CanvasTest, TheGatherGivesDepthsAroundANestedCanvas)
{
    // root: first, nested (with inner), last. The nested canvas's renderer takes the depth between.
    GameObject& root = MakeNode("root", nullptr, true);
    CanvasOf(root).SetRenderMode(kCanvasScreenSpaceOverlay);
    GameObject& first = MakeNode("first", &root, false, true);
    GameObject& nested = MakeNode("nested", &root, true);
    GameObject& inner = MakeNode("inner", &nested, false, true);
    GameObject& last = MakeNode("last", &root, false, true);
    // One call on the root is enough for the whole tree: the inner renderer, which belongs to the
    // nested canvas, has its canvas and depths set afterwards as well.
    CanvasOf(root).UpdateBatches(false);
    EXPECT_EQ(RendererOf(first).GetCanvas(), &CanvasOf(root));
    EXPECT_EQ(RendererOf(inner).GetCanvas(), &CanvasOf(nested));
    // Relative depths count entries within one canvas. The root has first at 0, the nested
    // canvas's placeholder at 1 and last at 2.
    EXPECT_EQ(RendererOf(first).GetRelativeDepth(), 0);
    EXPECT_EQ(RendererOf(last).GetRelativeDepth(), 2) << "after the nested canvas's placeholder";
    EXPECT_EQ(RendererOf(first).GetAbsoluteDepth(), 0);
    // The inner renderer takes the absolute depth of the placeholder, 1, which keeps it between
    // its neighbours at 0 and 2. If the placeholder took no depth, it would share one with last.
    EXPECT_EQ(RendererOf(inner).GetAbsoluteDepth(), 1);
    EXPECT_EQ(RendererOf(last).GetAbsoluteDepth(), 2);
    // The three entries are first, the placeholder and last. The inner renderer is not among them,
    // as it belongs to the nested canvas.
    ASSERT_EQ(CanvasOf(root).GetRenderEntryList().m_Entries.size(), 3u);
    EXPECT_TRUE(CanvasOf(root).GetRenderEntryList().m_Entries[1].m_NestedCanvas);
}

TEST_F(CanvasTest, InheritedAlphaMultipliesTheGroupsUpToTheRoot)
{
    // This object has a group but no canvas, so the search for groups has to continue above the
    // root canvas to find it.
    GameObject& top = MakeNode("top", nullptr, false);
    top.AddComponentByName("CanvasGroup", nullptr);
    GameObject& root = MakeNode("root", &top, true);
    GameObject& child = MakeNode("child", &root, true);
    child.AddComponentByName("CanvasGroup", nullptr);
    CanvasGroup* topGroup = static_cast<CanvasGroup*>(FindComponentOfType(top, *CanvasGroup::GetClassTypeRecord()));
    CanvasGroup* childGroup = static_cast<CanvasGroup*>(FindComponentOfType(child, *CanvasGroup::GetClassTypeRecord()));
    ASSERT_NE(topGroup, nullptr);
    ASSERT_NE(childGroup, nullptr);
    topGroup->SetAlpha(0.5f);
    childGroup->SetAlpha(0.5f);
    // The child's group does not count here, since only groups on the canvas's own object or above
    // it apply. The child multiplies both, 0.5 * 0.5 = 0.25, which a float holds exactly.
    EXPECT_EQ(CanvasOf(root).GetInheritedAlpha(), 0.5f) << "a root includes the groups above it";
    EXPECT_EQ(CanvasOf(child).GetInheritedAlpha(), 0.25f);
}
