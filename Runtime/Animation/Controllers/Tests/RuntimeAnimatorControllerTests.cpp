/*
 * Checks how a controller is linked with the objects that use it and with the clips it uses,
 * through a concrete test subclass because the class itself cannot be created. Users put their
 * link into the controller's user list, and a message walks that list from the last link to the
 * first, leaving its trace in the shared ControllerUsersHeard log. In the other direction,
 * LinkAnimationClips puts the controller into the user list of the clips it names by ID. The
 * fixture destroys what Make created and then compares live array memory. A separate test looks up
 * behaviour ranges by state and layer.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Controllers/Tests/TestAnimatorController.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/TypeRecord.h"

namespace
{
class RuntimeAnimatorControllerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetUpControllerObjectModel();
        // Taken after set-up but compared after the object model is gone, so bytes that set-up
        // leaves under this label and tear-down frees would show as a difference too.
        m_DynamicArrayBytes = GetMemoryLabelLiveBytes(kMemDynamicArray);
    }
    void TearDown() override
    {
        // Objects go before the object model that their types are registered with.
        DestroyObjectsMadeForTest(m_Objects);
        TearDownObjectModelForTest();
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemDynamicArray), m_DynamicArrayBytes) << "a link array was not freed";
    }

    // Creates through the type record, as the engine does, and notes the object for TearDown. A
    // test that wants it gone earlier must use Destroy.
    template<class Class>
    Class* Make()
    {
        Class* object = static_cast<Class*>(CreateObjectOfType(Class::GetClassTypeRecord()));
        m_Objects.push_back(object);
        return object;
    }
    // Destroys one of the objects made here before the test ends.
    void Destroy(Object* object)
    {
        // Forgotten first, so that TearDown does not destroy the same object a second time.
        std::erase(m_Objects, object);
        DestroyObjectInstance(object);
    }
    std::string Id(const Object& object) const { return std::to_string(object.GetInstanceID()); }

    std::vector<Object*> m_Objects;
    int64_t m_DynamicArrayBytes = 0;
};

TEST_F(RuntimeAnimatorControllerTest, IsTheAbstractCatalogueClassBelowNamedObject)
{
    const TypeRecord* record = RuntimeAnimatorController::GetClassTypeRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->persistentTypeID, 93);
    EXPECT_STREQ(record->className, "RuntimeAnimatorController");
    EXPECT_EQ(record->base, NamedObject::GetClassTypeRecord());
    EXPECT_FALSE(IsCreatableType(record));
    // An abstract type answers null here, which is why the tests below work on
    // TestAnimatorController.
    EXPECT_EQ(CreateObjectOfType(record), nullptr);

    TestAnimatorController* controller = Make<TestAnimatorController>();
    EXPECT_TRUE(controller->IsDerivedFrom(*record));
    EXPECT_EQ(controller->GetOverrideClipPairs(), nullptr) << "a plain controller has no override pairs";
}

TEST_F(RuntimeAnimatorControllerTest, ReleaseTellsEveryUserOnceAndLeavesNoLinkEitherWay)
{
    AnimationClip* walk = Make<AnimationClip>();
    TestAnimatorController* controller = Make<TestAnimatorController>();
    controller->m_ClipIDs.push_back(walk->GetInstanceID());
    controller->LinkAnimationClips();
    TestControllerUser* animator = Make<TestControllerUser>();
    TestControllerUser* wrapper = Make<TestControllerUser>();
    // The two users hold their links differently, one as a single link and the other in a list,
    // yet both land in the same user list, hence the count of 2.
    animator->m_ControllerLink.LinkTo(controller->GetUsers());
    wrapper->m_Wrapped.AddLink(controller->GetUsers());
    ASSERT_EQ(controller->GetUsers().GetLinkCount(), 2u);
    ASSERT_EQ(walk->GetUsers().GetLinkCount(), 1u);

    // The controller pointer is dead from here on. The checks below look from the other ends of
    // its links, at the two users and the clip.
    Destroy(controller);

    // Last link first: the wrapper linked second hears first.
    EXPECT_EQ(ControllerUsersHeard(), (std::vector<std::string>{"OnDidModifyAnimatorController:" + Id(*wrapper),
                                          "OnDidModifyAnimatorController:" + Id(*animator)}));
    EXPECT_EQ(animator->m_ControllerLink.GetList(), nullptr);
    EXPECT_EQ(wrapper->m_Wrapped.GetLinkCount(), 0u);
    EXPECT_EQ(walk->GetUsers().GetLinkCount(), 0u) << "the clip still lists the destroyed controller";
}

TEST_F(RuntimeAnimatorControllerTest, NotifyingToleratesAUserThatDropsItsOwnLink)
{
    TestAnimatorController* controller = Make<TestAnimatorController>();
    std::vector<TestControllerUser*> users;
    for (int i = 0; i < 3; ++i)
    {
        users.push_back(Make<TestControllerUser>());
        users.back()->m_ControllerLink.LinkTo(controller->GetUsers());
    }
    // Users 2 and 1 drop their links while the message is being sent. Going from index 2 down to
    // 0, removing the entry just visited leaves those still to come in place, so user 0 is neither
    // skipped nor told twice.
    users[1]->m_UnlinkOnMessage = true;
    users[2]->m_UnlinkOnMessage = true;

    controller->NotifyObjectUsers(g_OnDidModifyOverrideClipMessage);

    EXPECT_EQ(ControllerUsersHeard(), (std::vector<std::string>{"OnDidModifyOverrideClip:" + Id(*users[2]),
                                          "OnDidModifyOverrideClip:" + Id(*users[1]),
                                          "OnDidModifyOverrideClip:" + Id(*users[0])}));
    EXPECT_EQ(controller->GetUsers().GetLinkCount(), 1u);
    EXPECT_EQ(users[0]->m_ControllerLink.GetList(), &controller->GetUsers());

    // Cleared so that the second round shows just who is still linked: the two that dropped out
    // stay silent.
    ControllerUsersHeard().clear();
    controller->NotifyObjectUsers(g_OnDidModifyAnimatorControllerMessage);
    EXPECT_EQ(ControllerUsersHeard(), (std::vector<std::string>{"OnDidModifyAnimatorController:" + Id(*users[0])}));
}

TEST_F(RuntimeAnimatorControllerTest, NotifyingNoUsersDoesNothing)
{
    TestAnimatorController* controller = Make<TestAnimatorController>();
    controller->NotifyObjectUsers(g_OnDidModifyAnimatorControllerMessage);
    EXPECT_TRUE(ControllerUsersHeard().empty());
}

TEST_F(RuntimeAnimatorControllerTest, LinksOnlyTheClipsThatExistAndATwiceListedClipTwice)
{
    AnimationClip* idle = Make<AnimationClip>();
    AnimationClip* walk = Make<AnimationClip>();
    AnimationClip* gone = Make<AnimationClip>();
    // The ID is read while the clip is alive. Once it is destroyed, the number names no object.
    const int32_t goneID = gone->GetInstanceID();
    Destroy(gone);
    // Its ID leads to a living object that is no clip, which is a different case from an ID that
    // leads nowhere.
    TestControllerUser* notAClip = Make<TestControllerUser>();
    TestAnimatorController* controller = Make<TestAnimatorController>();
    for (int32_t id : {0, idle->GetInstanceID(), goneID, walk->GetInstanceID(), idle->GetInstanceID(),
             notAClip->GetInstanceID()})
        controller->m_ClipIDs.push_back(id);

    controller->LinkAnimationClips();
    // Of the six IDs, 0, the destroyed clip and the non-clip are passed over. That leaves idle,
    // walk and idle again: 3 links, 2 of them in idle's user list.
    EXPECT_EQ(controller->GetClipLinks().GetLinkCount(), 3u);
    EXPECT_EQ(idle->GetUsers().GetLinkCount(), 2u);
    EXPECT_EQ(walk->GetUsers().GetLinkCount(), 1u);
    EXPECT_EQ(notAClip->m_Wrapped.GetLinkCount(), 0u);

    // Linking again rebuilds the list rather than adding to it.
    controller->m_ClipIDs.clear();
    controller->m_ClipIDs.push_back(walk->GetInstanceID());
    controller->LinkAnimationClips();
    // The list went from 3 links to 1, and idle's own count from 2 to 0, so the old links were
    // removed at both ends.
    EXPECT_EQ(controller->GetClipLinks().GetLinkCount(), 1u);
    EXPECT_EQ(idle->GetUsers().GetLinkCount(), 0u);
    EXPECT_EQ(walk->GetUsers().GetLinkCount(), 1u);

    // A clip that goes first takes its link out of the controller's list.
    Destroy(walk);
    EXPECT_EQ(controller->GetClipLinks().GetLinkCount(), 0u);
}

TEST(StateMachineBehaviourRangeTest, FindsTheRangeOfAStateAndLayerOrNone)
{
    // Sorted by state id as unsigned, then layer as signed: the ids above 0x80000000 come last.
    StateMachineBehaviourVectorDescription description;
    // The fields are state id, layer, start and count, and each range starts where the one before
    // ends: {5, 0} covers 1 and 2, so {5, 3} starts at 3. Comparing ids as signed would put
    // 0x80000000 before 5 and break the sort order that the lookup relies on.
    for (StateMachineBehaviourRange range : std::initializer_list<StateMachineBehaviourRange>{
             {5u, -1, 0, 1}, {5u, 0, 1, 2}, {5u, 3, 3, 1}, {700u, 0, 4, 2}, {0x80000000u, 0, 6, 1},
             {0x9E3779B9u, -2, 7, 3}, {0x9E3779B9u, 1, 10, 1}, {0xFFFFFFFFu, 0, 11, 2}})
        description.ranges.push_back(range);

    // A missing key gives start 0 and count 0. The first range also starts at 0, so it is the
    // count that tells the two apart.
    struct Case
    {
        uint32_t state;
        int32_t layer;
        uint32_t start;
        uint32_t count;
    };
    for (const Case& c : std::initializer_list<Case>{{5u, -1, 0, 1}, {5u, 0, 1, 2}, {5u, 3, 3, 1}, {700u, 0, 4, 2},
             {0x80000000u, 0, 6, 1}, {0x9E3779B9u, -2, 7, 3}, {0x9E3779B9u, 1, 10, 1}, {0xFFFFFFFFu, 0, 11, 2},
             // Absent keys: below the first, between entries, a known state on another layer, past the last.
             {0u, 0, 0, 0}, {5u, 1, 0, 0}, {6u, 0, 0, 0}, {0x9E3779B9u, 0, 0, 0}, {0xFFFFFFFFu, 1, 0, 0},
             {0x7FFFFFFFu, 0, 0, 0}})
    {
        StateMachineBehaviourSlice found = FindStateMachineBehaviourRange(description, c.state, c.layer);
        EXPECT_EQ(found.start, c.start) << std::hex << c.state << " layer " << std::dec << c.layer;
        EXPECT_EQ(found.count, c.count) << std::hex << c.state << " layer " << std::dec << c.layer;
    }

    // With no ranges at all, the answer is the same as for an absent key.
    StateMachineBehaviourVectorDescription empty;
    StateMachineBehaviourSlice none = FindStateMachineBehaviourRange(empty, 5u, 0);
    EXPECT_EQ(none.start, 0u);
    EXPECT_EQ(none.count, 0u);
}
} // namespace
