#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Objects/Links/ObjectLinkList.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageDescriptor.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Messages/MessageList.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace
{
// Owners are only carried, never used, by the link structure: distinct addresses suffice.
Object* FakeOwner(int number)
{
    // The array supplies 16 distinct addresses that last as long as the process, so number must
    // stay within 0 to 15. The pointers may be compared but not dereferenced, as no Object lies
    // there.
    static std::array<int, 16> s_Owners;
    return reinterpret_cast<Object*>(&s_Owners[static_cast<size_t>(number)]);
}

// Every half of every link of `list` has its reverse half where it says.
void ExpectLinksConsistent(const ObjectLinkList& list, const char* name)
{
    SCOPED_TRACE(name);
    for (size_t i = 0; i < list.GetLinkCount(); ++i)
    {
        const ObjectLinkEntry& entry = list.GetLink(i);
        SCOPED_TRACE("link " + std::to_string(i));
        // The index is the only mark of the peer's kind, so it is tested before either cast; the
        // branch below would otherwise read a single link as a list.
        if (entry.m_PeerIndex == -1)
        {
            const ObjectSingleLink* single = static_cast<const ObjectSingleLink*>(entry.m_Peer);
            EXPECT_EQ(single->GetList(), &list);
            EXPECT_EQ(single->GetIndex(), static_cast<int32_t>(i));
            continue;
        }
        const ObjectLinkList* peer = static_cast<const ObjectLinkList*>(entry.m_Peer);
        // Stops before GetLink could read past the peer's entries; a negative index other than -1
        // becomes a huge size_t and fails here too. ASSERT_LT returns from this helper only, so
        // the calling test goes on.
        ASSERT_LT(static_cast<size_t>(entry.m_PeerIndex), peer->GetLinkCount());
        const ObjectLinkEntry& reverse = peer->GetLink(static_cast<size_t>(entry.m_PeerIndex));
        EXPECT_EQ(reverse.m_Peer, &list);
        EXPECT_EQ(reverse.m_PeerIndex, static_cast<int32_t>(i));
    }
}

// Counts entries rather than distinct peers, so a pair linked twice gives 2. Comparing
// ObjectLinkEnd pointers lets it take a list or a single link as the peer.
size_t CountLinksTo(const ObjectLinkList& list, const ObjectLinkEnd* peer)
{
    size_t count = 0;
    for (size_t i = 0; i < list.GetLinkCount(); ++i)
        count += list.GetLink(i).m_Peer == peer ? 1 : 0;
    return count;
}
}

// Reads both owners through the shared ObjectLinkEnd part, the way SendToAll finds a receiver
// without knowing the kind of its end.
TEST(ObjectLinkList, EndsBeginWithTheirOwner)
{
    ObjectLinkList list(FakeOwner(0), kMemDefault);
    ObjectSingleLink single(FakeOwner(1));
    single.LinkTo(list);
    EXPECT_EQ(list.GetLink(0).m_Peer->m_Owner, FakeOwner(1));
    EXPECT_EQ(single.GetList()->m_Owner, FakeOwner(0));
}

TEST(ObjectLinkList, LinkingTwiceAndClearingOneSideLeavesTheOtherWithoutLinks)
{
    ObjectLinkList a(FakeOwner(0), kMemDefault);
    ObjectLinkList b(FakeOwner(1), kMemDefault);
    ObjectLinkList c(FakeOwner(2), kMemDefault);
    ObjectSingleLink s(FakeOwner(3));
    // After these five calls b holds c, a, s, a in slots 0 to 3, while a holds b, b, c with peer
    // indices 1, 3 and 1. The two links between a and b were made from opposite sides, yet count
    // alike.
    c.AddLink(b);
    a.AddLink(b);
    s.LinkTo(b);
    b.AddLink(a);
    c.AddLink(a);
    ASSERT_EQ(CountLinksTo(a, &b), 2u);
    ASSERT_EQ(b.GetLinkCount(), 4u);

    // Covers the repair during the walk: removing b's slot 1 moves b's slot 3, also a link to a,
    // into it, so a's second entry changes its peer index from 3 to 1 before it is visited. A copy
    // taken beforehand would still say 3, past the end of b's three remaining entries. The second
    // removal then moves s from slot 2 to slot 1.
    a.Clear();
    EXPECT_EQ(a.GetLinkCount(), 0u);
    EXPECT_EQ(a.GetLinkCapacity(), 0u);
    EXPECT_EQ(CountLinksTo(b, &a), 0u);
    EXPECT_EQ(CountLinksTo(c, &a), 0u);
    EXPECT_EQ(b.GetLinkCount(), 2u);
    EXPECT_EQ(s.GetList(), &b);
    ExpectLinksConsistent(b, "b");
    ExpectLinksConsistent(c, "c");
}

TEST(ObjectLinkList, ASingleLinkMovedToAnotherListRepairsTheListItLeft)
{
    ObjectLinkList a(FakeOwner(0), kMemDefault);
    ObjectLinkList b(FakeOwner(1), kMemDefault);
    ObjectLinkList other(FakeOwner(2), kMemDefault);
    ObjectSingleLink first(FakeOwner(3));
    ObjectSingleLink moved(FakeOwner(4));
    ObjectSingleLink last(FakeOwner(5));
    // Fills a with first, moved, other and last in slots 0 to 3, so that the entry that leaves is
    // in the middle and the one that replaces it belongs to a single link.
    first.LinkTo(a);
    moved.LinkTo(a);
    a.AddLink(other);
    last.LinkTo(a);

    moved.LinkTo(b);
    EXPECT_EQ(moved.GetList(), &b);
    EXPECT_EQ(moved.GetIndex(), 0);
    ASSERT_EQ(a.GetLinkCount(), 3u);
    // The last entry of a took the place of the one that left.
    EXPECT_EQ(a.GetLink(1).m_Peer, &last);
    EXPECT_EQ(last.GetIndex(), 1);
    ExpectLinksConsistent(a, "a");
    ExpectLinksConsistent(b, "b");
    ExpectLinksConsistent(other, "other");

    // The same with a list peer as the last entry.
    first.Unlink();
    // first left slot 0, so the link to other moved there from slot 2, and the peer index kept in
    // other must have changed from 2 to 0.
    ExpectLinksConsistent(a, "a after unlink");
    ExpectLinksConsistent(other, "other after unlink");
    EXPECT_EQ(first.GetList(), nullptr);
    EXPECT_EQ(first.GetIndex(), -1);
}

TEST(ObjectLinkList, UnlinkAnswersTheListItLeft)
{
    ObjectLinkList list(FakeOwner(0), kMemDefault);
    ObjectSingleLink single(FakeOwner(1));
    // Unlinking an end that is in no list does nothing and answers null, which is also what lets
    // the destructor and LinkTo call Unlink unconditionally.
    EXPECT_EQ(single.Unlink(), nullptr);
    single.LinkTo(list);
    single.LinkTo(list);  // leaves first: still one link
    EXPECT_EQ(list.GetLinkCount(), 1u);
    EXPECT_EQ(single.Unlink(), &list);
    EXPECT_EQ(single.Unlink(), nullptr);
    EXPECT_EQ(list.GetLinkCount(), 0u);
}

TEST(ObjectLinkList, ClearingAnEmptyListOnlyReleasesItsArray)
{
    ObjectLinkList empty(FakeOwner(0), kMemDefault);
    empty.Clear();
    EXPECT_EQ(empty.GetLinkCount(), 0u);
    EXPECT_EQ(empty.GetLinkCapacity(), 0u);

    // Emptied by its peers, the list still holds its grown array until cleared.
    ObjectLinkList list(FakeOwner(1), kMemDefault);
    {
        // The inner scope ends the single link, whose destructor takes its entry out of the list;
        // that removal pops the entry but does not release the array.
        ObjectSingleLink single(FakeOwner(2));
        single.LinkTo(list);
    }
    EXPECT_EQ(list.GetLinkCount(), 0u);
    EXPECT_GT(list.GetLinkCapacity(), 0u);
    list.Clear();
    EXPECT_EQ(list.GetLinkCapacity(), 0u);
}

TEST(ObjectLinkList, AnEndThatGoesAwayUndoesItsLinks)
{
    ObjectLinkList kept(FakeOwner(0), kMemDefault);
    ObjectSingleLink single(FakeOwner(1));
    {
        // Locals are destroyed in reverse order: alsoGone first leaves kept, then gone clears its
        // links to kept and to single. Both kinds of end thus vanish while their peers live on,
        // and the survivors must hold no pointer to them.
        ObjectLinkList gone(FakeOwner(2), kMemDefault);
        gone.AddLink(kept);
        single.LinkTo(gone);
        ObjectSingleLink alsoGone(FakeOwner(3));
        alsoGone.LinkTo(kept);
    }
    EXPECT_EQ(kept.GetLinkCount(), 0u);
    EXPECT_EQ(single.GetList(), nullptr);
    EXPECT_EQ(single.GetIndex(), -1);
}

TEST(ObjectLinkList, AListIsNeverLinkedToItself)
{
    ObjectLinkList list(FakeOwner(0), kMemDefault);
    // Without the early return in AddLink the list would hold two entries here, each the reverse
    // of the other.
    list.AddLink(list);
    EXPECT_EQ(list.GetLinkCount(), 0u);
}

TEST(ObjectLinkList, AnyMixOfLinkingAndUnlinkingKeepsEveryHalfPointingAtItsReverse)
{
    constexpr int kLists = 4;
    constexpr int kSingles = 4;
    // The ends can be neither copied nor default-constructed, so the arrays hold pointers to ends
    // made one by one and deleted at the end of the test.
    std::array<ObjectLinkList*, kLists> lists {};
    std::array<ObjectSingleLink*, kSingles> singles {};
    for (int i = 0; i < kLists; ++i)
        lists[static_cast<size_t>(i)] = new ObjectLinkList(FakeOwner(i), kMemDefault);
    for (int i = 0; i < kSingles; ++i)
        singles[static_cast<size_t>(i)] = new ObjectSingleLink(FakeOwner(kLists + i));
    // The model: how many links join each pair of lists, and the list each single link is in.
    std::array<std::array<int, kLists>, kLists> pairLinks {};
    std::array<int, kSingles> singleIn;
    singleIn.fill(-1);

    // The fixed seed makes every run perform the same sequence, so a failing step can be
    // reproduced.
    std::mt19937 random(1234);
    for (int step = 0; step < 2000; ++step)
    {
        const int a = static_cast<int>(random() % kLists);
        const int b = static_cast<int>(random() % kLists);
        const int s = static_cast<int>(random() % kSingles);
        switch (random() % 4)
        {
            case 0:
                // AddLink ignores a list paired with itself, so the model must not count it.
                // Otherwise both cells go up by one, which keeps the table symmetric.
                if (a != b)
                {
                    lists[static_cast<size_t>(a)]->AddLink(*lists[static_cast<size_t>(b)]);
                    ++pairLinks[static_cast<size_t>(a)][static_cast<size_t>(b)];
                    ++pairLinks[static_cast<size_t>(b)][static_cast<size_t>(a)];
                }
                break;
            case 1:
                singles[static_cast<size_t>(s)]->LinkTo(*lists[static_cast<size_t>(a)]);
                // Overwriting the old value is enough, since LinkTo leaves the former list before
                // it enters the new one, even when both are the same.
                singleIn[static_cast<size_t>(s)] = a;
                break;
            case 2:
                singles[static_cast<size_t>(s)]->Unlink();
                singleIn[static_cast<size_t>(s)] = -1;
                break;
            default:
                // Clearing is kept rare, about one step in 32 overall, so that lists can grow long
                // enough between clears for removals to move entries around.
                if (random() % 8 == 0)
                {
                    lists[static_cast<size_t>(a)]->Clear();
                    // Clearing list a ends its links on both sides, so its row and its column go
                    // to zero, and single links that were in it become unlinked.
                    for (int other = 0; other < kLists; ++other)
                        pairLinks[static_cast<size_t>(a)][static_cast<size_t>(other)] =
                            pairLinks[static_cast<size_t>(other)][static_cast<size_t>(a)] = 0;
                    for (int& in : singleIn)
                        in = in == a ? -1 : in;
                }
                break;
        }
        for (int i = 0; i < kLists; ++i)
        {
            const ObjectLinkList& list = *lists[static_cast<size_t>(i)];
            ExpectLinksConsistent(list, ("list " + std::to_string(i)).c_str());
            size_t expected = 0;
            for (int other = 0; other < kLists; ++other)
            {
                const int count = pairLinks[static_cast<size_t>(i)][static_cast<size_t>(other)];
                EXPECT_EQ(CountLinksTo(list, lists[static_cast<size_t>(other)]), static_cast<size_t>(count));
                expected += static_cast<size_t>(count);
            }
            for (int single = 0; single < kSingles; ++single)
                expected += singleIn[static_cast<size_t>(single)] == i ? 1 : 0;
            // The checks per pair would miss a stale entry that points to none of the lists;
            // comparing the total, single links included, catches it.
            EXPECT_EQ(list.GetLinkCount(), expected);
        }
        for (int single = 0; single < kSingles; ++single)
        {
            const int in = singleIn[static_cast<size_t>(single)];
            EXPECT_EQ(singles[static_cast<size_t>(single)]->GetList(),
                in == -1 ? nullptr : lists[static_cast<size_t>(in)]);
        }
        // Stops at the first failing step, as later steps would work on an already broken
        // structure and bury the first message.
        if (testing::Test::HasFailure())
            break;
    }
    for (ObjectSingleLink* single : singles)
        delete single;
    for (ObjectLinkList* list : lists)
        delete list;
}

namespace
{
// The ends a test object embeds: others may link to its list, its single link may join another's
// list, and its second list may link to others'.
struct TestLinkEnds
{
    // All three ends carry the same owner, so a message reaches the same object whether its link
    // was made through m_Link or m_Uses.
    explicit TestLinkEnds(Object* owner)
        : m_Users(owner, kMemDefault)
        , m_Link(owner)
        , m_Uses(owner, kMemDefault)
    {
    }

    ObjectLinkList m_Users;
    ObjectSingleLink m_Link;
    ObjectLinkList m_Uses;
    /// What the receiver does when the message reaches it.
    enum class OnMessage
    {
        Nothing,
        UnlinkItself,
        ClearItsList,
    } m_OnMessage = OnMessage::Nothing;
};

// The test classes stand in for catalogue classes this module does not build, so the process-wide
// registry keeps the catalogue's classes only. The first answers the test message.
class TestLinkOwner : public Object
{
    QUELT_DECLARE_OBJECT_CLASS(TestLinkOwner, Object)
public:
    // Passing this before the object is fully constructed works because the ends merely store the
    // pointer at this point.
    TestLinkOwner(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode), m_Ends(this) {}

    TestLinkEnds m_Ends;
};

// Has the same ends as TestLinkOwner but gets no handler in the fixture's table, so a send has to
// pass over it.
class TestSilentLinkOwner : public Object
{
    QUELT_DECLARE_OBJECT_CLASS(TestSilentLinkOwner, Object)
public:
    TestSilentLinkOwner(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode), m_Ends(this) {}

    TestLinkEnds m_Ends;
};
}

QUELT_IMPLEMENT_CATALOGUE_CLASS(TestLinkOwner, 280)
QUELT_IMPLEMENT_CATALOGUE_CLASS(TestSilentLinkOwner, 1571458007)

namespace
{
// Instance IDs in the order the handler was called. Being global, it carries over between tests
// and sends unless cleared.
std::vector<int32_t> g_LinkMessageReceivers;

// Registered for TestLinkOwner alone, which is what makes the static_cast valid. SendToAll gives
// each receiver fresh, empty message data, hence the two checks.
void OnTestLinkMessage(Object* receiver, int32_t, MessageData* data)
{
    EXPECT_EQ(data->m_Type, nullptr);
    EXPECT_EQ(data->m_Value, 0u);
    TestLinkOwner* owner = static_cast<TestLinkOwner*>(receiver);
    // Recorded before the link is dropped, so a receiver that unlinks itself still appears in the
    // order.
    g_LinkMessageReceivers.push_back(owner->GetInstanceID());
    if (owner->m_Ends.m_OnMessage == TestLinkEnds::OnMessage::UnlinkItself)
        owner->m_Ends.m_Link.Unlink();
    else if (owner->m_Ends.m_OnMessage == TestLinkEnds::OnMessage::ClearItsList)
        owner->m_Ends.m_Uses.Clear();
}

// A message numbered in a list of its own and a handler table that only the test class fills.
class ObjectLinkMessageTest : public testing::Test
{
protected:
    // m_Message is built from m_Messages, so m_Messages has to be declared before it: members are
    // initialized in declaration order, not in the order written here.
    ObjectLinkMessageTest() : m_Message(m_Messages, "OnTestLinkChanged", 0, nullptr) {}

    void SetUp() override
    {
        // The classes must be registered first, because the table is initialized from the registry
        // and the handler is tied to a class's type record. The handler goes in between Initialize
        // and Build.
        TypeRegistry& registry = EnsureAllClassesRegistered();
        m_Table.Initialize(registry, *Object::GetClassTypeRecord(), m_Messages);
        m_Table.RegisterHandler(*TestLinkOwner::GetClassTypeRecord(), m_Message, &OnTestLinkMessage, nullptr);
        m_Table.Build();
        g_LinkMessageReceivers.clear();
    }
    void TearDown() override
    {
        // Objects may still be linked to each other here; the order of destruction does not
        // matter, since each end undoes its links on the other side as it goes.
        for (Object* object : m_Objects)
            DestroyObjectInstance(object);
        m_Table.Clear();
    }

    // The fixture keeps the object for TearDown to destroy, so tests must not destroy what they
    // get from here.
    TestLinkOwner* Make(TestLinkEnds::OnMessage onMessage = TestLinkEnds::OnMessage::Nothing)
    {
        TestLinkOwner* owner = static_cast<TestLinkOwner*>(CreateObjectOfType(TestLinkOwner::GetClassTypeRecord()));
        owner->m_Ends.m_OnMessage = onMessage;
        m_Objects.push_back(owner);
        return owner;
    }

    MessageList m_Messages;
    MessageDescriptor m_Message;
    MessageHandlerTable m_Table;
    std::vector<Object*> m_Objects;
};
}

TEST_F(ObjectLinkMessageTest, EveryPeerOwnerHearsTheMessageFromTheLastLinkToTheFirst)
{
    TestLinkOwner* sender = Make();
    TestLinkOwner* first = Make();
    TestLinkOwner* second = Make();
    TestLinkOwner* listPeer = Make();
    // Fills the sender's slots 0, 1 and 2 with first, listPeer and second, mixing both kinds of
    // peer; the walk goes 2, 1, 0, so second is expected first.
    first->m_Ends.m_Link.LinkTo(sender->m_Ends.m_Users);
    listPeer->m_Ends.m_Uses.AddLink(sender->m_Ends.m_Users);
    second->m_Ends.m_Link.LinkTo(sender->m_Ends.m_Users);

    sender->m_Ends.m_Users.SendToAll(m_Message, m_Table);
    EXPECT_EQ(g_LinkMessageReceivers,
        (std::vector<int32_t>{second->GetInstanceID(), listPeer->GetInstanceID(), first->GetInstanceID()}));

    g_LinkMessageReceivers.clear();
    // With no links the walk starts at position 0 and its loop never runs.
    ObjectLinkList empty(sender, kMemDefault);
    empty.SendToAll(m_Message, m_Table);
    EXPECT_TRUE(g_LinkMessageReceivers.empty());
}

TEST_F(ObjectLinkMessageTest, AReceiverThatDropsItsLinkDoesNotDisturbTheWalk)
{
    // One case: five receivers are linked in order, and the one numbered dropping undoes its link
    // in the way given by how while the message is being sent.
    struct Row
    {
        const char* what;
        int dropping;  // which of the five receivers drops its link
        TestLinkEnds::OnMessage how;
    };
    // The position matters: when receiver 2 leaves during its call, receiver 4 moves into slot 2,
    // but the walk goes on to slot 1, so 4 is not called again and 1 is not skipped. Dropping the
    // last moves nothing, and dropping the first ends the walk.
    const Row rows[] = {
        {"the last unlinks itself", 4, TestLinkEnds::OnMessage::UnlinkItself},
        {"a middle one unlinks itself", 2, TestLinkEnds::OnMessage::UnlinkItself},
        {"the first unlinks itself", 0, TestLinkEnds::OnMessage::UnlinkItself},
        {"a list peer clears its list", 1, TestLinkEnds::OnMessage::ClearItsList},
        {"the last list peer clears its list", 4, TestLinkEnds::OnMessage::ClearItsList},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        TestLinkOwner* sender = Make();
        std::vector<TestLinkOwner*> receivers;
        for (int i = 0; i < 5; ++i)
        {
            TestLinkOwner* receiver = Make(i == row.dropping ? row.how : TestLinkEnds::OnMessage::Nothing);
            // In the clearing rows the dropping receiver and the even-numbered ones link through
            // their lists and the rest through single links. With receiver 1 dropping, its removal
            // therefore moves receiver 4's list entry and must repair the index kept in that list.
            if (row.how == TestLinkEnds::OnMessage::ClearItsList && (i == row.dropping || i % 2 == 0))
                receiver->m_Ends.m_Uses.AddLink(sender->m_Ends.m_Users);
            else
                receiver->m_Ends.m_Link.LinkTo(sender->m_Ends.m_Users);
            receivers.push_back(receiver);
        }
        // The vector still holds the previous row's receivers, and only this row's order is to be
        // compared.
        g_LinkMessageReceivers.clear();
        sender->m_Ends.m_Users.SendToAll(m_Message, m_Table);
        std::vector<int32_t> expected;
        // All five are expected, from the last linked to the first, including the one that dropped
        // its link; just that one link is gone afterwards, which leaves 4.
        for (auto it = receivers.rbegin(); it != receivers.rend(); ++it)
            expected.push_back((*it)->GetInstanceID());
        EXPECT_EQ(g_LinkMessageReceivers, expected);
        EXPECT_EQ(sender->m_Ends.m_Users.GetLinkCount(), 4u);
        ExpectLinksConsistent(sender->m_Ends.m_Users, "sender");
    }
}

TEST_F(ObjectLinkMessageTest, OnlyOwnersWhoseClassAnswersTheMessageAreCalled)
{
    TestLinkOwner* sender = Make();
    TestLinkOwner* answering = Make();
    TestSilentLinkOwner* silent =
        static_cast<TestSilentLinkOwner*>(CreateObjectOfType(TestSilentLinkOwner::GetClassTypeRecord()));
    // Make creates TestLinkOwner objects only, so this one is handed to TearDown by hand.
    m_Objects.push_back(silent);
    answering->m_Ends.m_Link.LinkTo(sender->m_Ends.m_Users);
    silent->m_Ends.m_Link.LinkTo(sender->m_Ends.m_Users);

    // A table in which no class answers the message.
    MessageHandlerTable unanswered;
    // Uses the fixture's message list, as m_Message was numbered in it, but registers no handler
    // before Build.
    unanswered.Initialize(*GetTypeRegistry(), *Object::GetClassTypeRecord(), m_Messages);
    unanswered.Build();
    sender->m_Ends.m_Users.SendToAll(m_Message, unanswered);
    EXPECT_TRUE(g_LinkMessageReceivers.empty());
    unanswered.Clear();

    // Of the two owners only the class with the handler hears it.
    sender->m_Ends.m_Users.SendToAll(m_Message, m_Table);
    // silent sits in the last slot and is visited first; being passed over there must not end the
    // walk before it reaches answering in slot 0.
    EXPECT_EQ(g_LinkMessageReceivers, std::vector<int32_t>{answering->GetInstanceID()});
}
