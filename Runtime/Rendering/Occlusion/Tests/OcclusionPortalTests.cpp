/*
 * Checks what occlusion portals and areas store, and when a portal tells the culling back end that
 * it is open or closed. A portal keeps its stored flag apart from its effective state: it is
 * effectively closed only while the flag is closed and the portal is in the active list. Pushes
 * happen only while the portal has an index, and they arrive in m_BackEnd.portalChanges as pairs
 * of index and open state. Several tests empty that record just before the step they examine.
 * Clearing the registry's occlusion data sets the index back to -1, which ends the pushes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Occlusion/OcclusionArea.h"
#include "Runtime/Rendering/Occlusion/OcclusionPortal.h"
#include "Runtime/Rendering/Occlusion/Tests/OcclusionAssetTestSupport.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeTrees/FindTypeTreeNodeByPath.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

namespace
{
using OcclusionPortalTest = OcclusionAssetTest;
using OcclusionPortalChanges = std::vector<std::pair<int32_t, bool>>;

// Walks the circular list from the sentinel until it comes round again, so an empty list, whose
// sentinel points to itself, gives false at once. Looking for the owner checks the links
// themselves, independently of what the portal reports through IsInActiveList.
bool OcclusionPortalListed(const OcclusionPortal& portal)
{
    OcclusionPortalListNode& sentinel = GetActivePortalList();
    for (OcclusionPortalListNode* node = sentinel.next; node != &sentinel; node = node->next)
        if (node->owner == &portal)
            return true;
    return false;
}

// Serves portals and areas alike under one root name. The tests look only at the root's version
// and the nodes below it, so that name does not affect them.
template<class T>
TypeTree OcclusionPortalTypeTree(T& object)
{
    TypeTree tree(kMemTempAlloc);
    TypeTreeBuildTransfer build;
    build.Init(&tree, 0, &object, int32_t(sizeof(object)));
    build.TransferRoot(object, "Component");
    return tree;
}
} // namespace

TEST_F(OcclusionPortalTest, ANewPortalIsOpenUnboundAndWritesItsFlagWithThreePaddingBytes)
{
    OcclusionPortal* portal = Make<OcclusionPortal>();
    EXPECT_TRUE(portal->GetOpen());
    EXPECT_EQ(portal->GetPortalIndex(), -1);
    EXPECT_EQ(portal->GetCenter(), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(portal->GetSize(), Vector3f(1.0f, 1.0f, 1.0f));
    // This portal was made without a game object, so it is not in the active list and would be
    // effectively open whatever its flag said.
    EXPECT_FALSE(portal->IsInActiveList());
    EXPECT_TRUE(portal->IsEffectivelyOpen());

    StoredBytes expected(false);
    // The empty game object reference takes twelve bytes, then the one-byte flag is padded to
    // four, so the floats start at offset 16.
    expected.I32(0).Value(int64_t(0)).Raw({1, 0, 0, 0});
    // Center precedes size. Their defaults of 0 and 1 differ, so swapping the two fields would
    // show in the bytes.
    expected.Value(0.0f).Value(0.0f).Value(0.0f).Value(1.0f).Value(1.0f).Value(1.0f);
    const std::vector<uint8_t> written = WriteStoredBytes<BinaryStreamWriteTransfer>(*portal);
    EXPECT_EQ(written, expected.Bytes());

    // Both values differ from those of a new portal, so the second object can only have got them
    // from the stored bytes.
    portal->SetOpen(false);
    portal->SetCenter(Vector3f(1.0f, 2.0f, 3.0f));
    OcclusionPortal* read = Make<OcclusionPortal>();
    EXPECT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(WriteStoredBytes<BinaryStreamWriteTransfer>(*portal), *read)
                     .outOfRange);
    EXPECT_FALSE(read->GetOpen());
    EXPECT_EQ(read->GetCenter(), Vector3f(1.0f, 2.0f, 3.0f));

    TypeTree tree = OcclusionPortalTypeTree(*portal);
    EXPECT_STREQ(FindTypeTreeNodeByPath(tree.Root(), "m_Open").Type(), "bool");
    EXPECT_STREQ(FindTypeTreeNodeByPath(tree.Root(), "m_Size").Type(), "Vector3f");
}

TEST_F(OcclusionPortalTest, AnUnboundPortalOnlyStoresItsStateAndABoundOnePushesTheEffectiveOne)
{
    OcclusionPortal* portal = MakePortal("Door");
    portal->SetOpen(false);
    EXPECT_FALSE(portal->GetOpen());
    EXPECT_TRUE(m_BackEnd.portalChanges.empty());

    portal->SetPortalIndex(3);
    portal->SetOpen(false);
    portal->SetOpen(true);
    // Binding pushes nothing by itself, and SetOpen pushes even without a change: the portal was
    // already closed when it was bound, yet {3, false} is recorded.
    EXPECT_EQ(m_BackEnd.portalChanges, (OcclusionPortalChanges{{3, false}, {3, true}}));
}

TEST_F(OcclusionPortalTest, AnInactivePortalIsOpenWhateverItStoresUntilItsGameObjectIsActivated)
{
    OcclusionPortal* portal = MakePortal("Hatch", false);
    EXPECT_FALSE(portal->IsInActiveList());
    portal->SetPortalIndex(2);
    portal->SetOpen(false);
    EXPECT_FALSE(portal->GetOpen());
    EXPECT_TRUE(portal->IsEffectivelyOpen());
    // The flag was stored as closed, but the value pushed is the effective state, which is open
    // outside the active list.
    EXPECT_EQ(m_BackEnd.portalChanges, (OcclusionPortalChanges{{2, true}}));

    portal->GetGameObjectPtr()->Activate();
    EXPECT_TRUE(portal->IsInActiveList());
    EXPECT_FALSE(portal->IsEffectivelyOpen());
    ASSERT_FALSE(m_BackEnd.portalChanges.empty());
    // Only the last push is compared, as it decides how the bit ends up; the number of pushes
    // during activation is left free.
    EXPECT_EQ(m_BackEnd.portalChanges.back(), std::make_pair(2, false));
}

TEST_F(OcclusionPortalTest, DeactivatingABoundClosedPortalOpensItsBitAndLeavesTheList)
{
    OcclusionPortal* portal = MakePortal("Gate");
    // A second portal shows that unlinking one node leaves the rest of the list reachable.
    OcclusionPortal* other = MakePortal("Other");
    ASSERT_TRUE(OcclusionPortalListed(*portal));
    ASSERT_TRUE(OcclusionPortalListed(*other));
    portal->SetPortalIndex(1);
    portal->SetOpen(false);
    // Drops the {1, false} pushed by closing the portal, so the next comparison sees the
    // deactivation alone.
    m_BackEnd.portalChanges.clear();

    portal->GetGameObjectPtr()->SetActive(false);
    EXPECT_EQ(m_BackEnd.portalChanges, (OcclusionPortalChanges{{1, true}}));
    EXPECT_FALSE(OcclusionPortalListed(*portal));
    EXPECT_FALSE(portal->IsInActiveList());
    EXPECT_TRUE(OcclusionPortalListed(*other));
    // Still bound while inactive: a change pushes the effective state, which stays open.
    EXPECT_EQ(portal->GetPortalIndex(), 1);
    portal->SetOpen(true);
    EXPECT_EQ(m_BackEnd.portalChanges, (OcclusionPortalChanges{{1, true}, {1, true}}));
    EXPECT_TRUE(portal->GetOpen());
}

TEST_F(OcclusionPortalTest, ABoundPortalClosedWhileDeactivatedClosesItsBitWhenActivatedAgain)
{
    OcclusionPortal* portal = MakePortal("Door");
    portal->SetPortalIndex(4);
    m_BackEnd.portalChanges.clear();

    GameObject* gameObject = portal->GetGameObjectPtr();
    gameObject->SetActive(false);
    // Closing an inactive portal changes just the stored flag. Activation has to pick that flag up
    // later, or the bit would stay open behind a closed portal.
    portal->SetOpen(false);
    EXPECT_TRUE(portal->IsEffectivelyOpen());
    gameObject->SetActive(true);
    EXPECT_FALSE(portal->IsEffectivelyOpen());
    ASSERT_FALSE(m_BackEnd.portalChanges.empty());
    EXPECT_EQ(m_BackEnd.portalChanges.back(), std::make_pair(4, false));

    // Deactivated again, the portal is out of the active list, yet clearing the data still
    // unbinds it: no later change may reach a bit of data loaded afterwards.
    gameObject->SetActive(false);
    GetRendererRegistry().ClearOcclusionData();
    EXPECT_EQ(portal->GetPortalIndex(), -1);
    // Emptied after the unbinding, so a push from either the activation or SetOpen would be seen;
    // with an index of -1 neither may make one.
    m_BackEnd.portalChanges.clear();
    gameObject->SetActive(true);
    portal->SetOpen(true);
    EXPECT_TRUE(m_BackEnd.portalChanges.empty());
}

TEST_F(OcclusionPortalTest, ClearingTheOcclusionDataUnbindsEveryActivePortal)
{
    OcclusionPortal* first = MakePortal("First");
    OcclusionPortal* second = MakePortal("Second");
    // Zero is an ordinary index, unlike -1, so the lowest binding is covered along with a higher
    // one.
    first->SetPortalIndex(0);
    second->SetPortalIndex(5);
    GetRendererRegistry().ClearOcclusionData();
    EXPECT_EQ(first->GetPortalIndex(), -1);
    EXPECT_EQ(second->GetPortalIndex(), -1);
}

TEST_F(OcclusionPortalTest, ANewAreaAfterResetIsAUnitViewVolumeOfVersionTwo)
{
    OcclusionArea* area = Make<OcclusionArea>();
    // Size and flag are moved away from the expected values first, so that Reset has something to
    // restore.
    area->SetSize(Vector3f(4.0f, 4.0f, 4.0f));
    area->SetViewVolume(false);
    area->Reset();
    EXPECT_EQ(area->GetSize(), Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(area->GetCenter(), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(area->IsViewVolume());

    TypeTree tree = OcclusionPortalTypeTree(*area);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 2);
    std::vector<std::string> order;
    // Visits the direct children of the root only, so the parts inside a vector or a reference do
    // not appear in the list.
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
        order.push_back(child.Name());
    EXPECT_EQ(order, (std::vector<std::string>{"m_GameObject", "m_Size", "m_Center", "m_IsViewVolume"}));

    area->SetCenter(Vector3f(1.0f, 0.0f, 0.0f));
    StoredBytes expected(false);
    expected.I32(0).Value(int64_t(0));
    // An area stores size before center, the reverse of a portal. With size (1, 1, 1) and center
    // (1, 0, 0) the floats run 1, 1, 1, 1, 0, 0; the other order would give 1, 0, 0, 1, 1, 1.
    expected.Value(1.0f).Value(1.0f).Value(1.0f).Value(1.0f).Value(0.0f).Value(0.0f).Raw({1, 0, 0, 0});
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*area), expected.Bytes());
}

TEST_F(OcclusionPortalTest, AnAreaPlacesItsBoxThroughItsTransform)
{
    GameObject* gameObject = MakeNode("Area");
    OcclusionArea* area = Make<OcclusionArea>();
    area->Reset();
    // The area has to be attached before its world box is queried, because the transform belongs
    // to the game object.
    gameObject->AppendComponent(*area);
    Transform* transform = gameObject->GetTransform();
    transform->SetPosition(Vector3f(10.0f, 0.0f, 0.0f));
    transform->SetLocalScale(Vector3f(2.0f, -4.0f, 1.0f));
    area->SetCenter(Vector3f(1.0f, 0.0f, 0.0f));
    area->SetSize(Vector3f(3.0f, 1.0f, 2.0f));
    // The center is scaled and then moved: 1 * 2 + 10 = 12 on x.
    EXPECT_EQ(area->GetWorldCenter(), Vector3f(12.0f, 0.0f, 0.0f));
    // The extent is half the size times the absolute scale: 3 * 2 / 2 = 3, 1 * 4 / 2 = 2 and 2 * 1
    // / 2 = 1. The scale of -4 on y mirrors the box but must not make its extent negative.
    EXPECT_EQ(area->GetWorldExtent(), Vector3f(3.0f, 2.0f, 1.0f));
}
