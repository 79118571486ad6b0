// Receivers of the transform messages that destroy a GameObject of the tree being edited: the edit
// and the message walks that follow it must not touch the destroyed objects again (the sanitizer
// build watches), and what survives stays a sound tree.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Tests/TransformTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
/// When the GameObject named `receiver` hears `message`, the GameObject named `victim` is
/// destroyed (once).
struct DestroyingReceiver
{
    std::string receiver;
    // Null means disarmed. The handler sets it to null when it fires, so it also serves as the
    // test's proof that the receiver ran.
    const MessageDescriptor* message = nullptr;
    std::string victim;
    // Looks a GameObject up by name at the time of the call and gives null once it has been
    // destroyed.
    std::function<GameObject*(const std::string&)> find;
};

// The handler is registered as a plain function with no context of its own, so it finds its
// instructions in this one shared instance.
DestroyingReceiver& Receiver()
{
    static DestroyingReceiver s_Receiver;
    return s_Receiver;
}

// Registered for all four messages on the recorder class, so it runs for each recorder in the tree
// and must filter by message and by GameObject name.
void DestroyOnMessage(Object* receiver, int32_t messageIndex, MessageData*)
{
    DestroyingReceiver& hook = Receiver();
    const GameObject* gameObject = static_cast<const Component&>(*receiver).GetGameObjectPtr();
    if (hook.message == nullptr || hook.message->m_Index != messageIndex || gameObject == nullptr ||
        hook.receiver != gameObject->GetName())
        return;
    const std::string victim = hook.victim;
    // Disarmed before the destruction, because destroying objects can send further messages that
    // arrive here again while the first call is still running.
    hook.message = nullptr;
    // The victim may be an ancestor of the receiver, as when MovedChild destroys Moved, so the
    // receiver can be gone when this returns. Nothing may use it afterwards.
    DestroyObject(hook.find(victim));
}

enum class Edit
{
    kReparent,
    kReparentToRoot,
    kSiblingIndex,
    kParentMoves,
    // Writes positions without sending messages, then delivers them all in one walk from the root.
    kPendingDelivery,
};

struct ReceiverCase
{
    const char* what;
    Edit edit;
    const char* receiver;
    const MessageDescriptor* message;
    const char* victim;
    /// Only the receiver answers change messages; the rest of the tree has no receiver.
    bool onlyReceiverAnswers = false;
};

// The tree of every case: Old with the children [Sibling, Moved], Moved with MovedChild; New alone.
class TransformMessageReceiverTest : public TransformTest
{
protected:
    void SetUp() override
    {
        TransformTest::SetUp();
        MessageHandlerTable& table = GetMessageHandlerTable();
        for (const MessageDescriptor* message : {&g_OnTransformChangedMessage, &g_OnBeforeTransformParentChangedMessage,
                 &g_OnTransformParentChangedMessage, &g_OnTransformChildrenChangedMessage})
            table.RegisterHandler(*TransformMessageRecorder::GetClassTypeRecord(), *message, &DestroyOnMessage, nullptr);
        // Built after all four handlers are registered, so the table includes them.
        table.Build();
        Receiver() = DestroyingReceiver{};
        // The lambda captures the fixture, so it must not outlive it; TearDown replaces the hook
        // for that reason. Going through instance IDs means a destroyed object gives null instead
        // of a stale pointer.
        Receiver().find = [this](const std::string& name) -> GameObject* {
            for (const auto& [transformName, id] : m_IDs)
                if (transformName == name)
                    return static_cast<GameObject*>(FindRegisteredObject(id));
            return nullptr;
        };
    }
    void TearDown() override
    {
        // Disarmed first, since the destructions in the base tear-down may send messages to
        // receivers that are still alive.
        Receiver() = DestroyingReceiver{};
        // What a receiver destroyed leaves the fixture's list.
        std::vector<Object*> alive;
        // The stored pointer may be dangling, so it is compared and not dereferenced. An object
        // counts as alive if its ID still leads to the same address.
        for (const auto& [object, id] : m_Made)
            if (FindRegisteredObject(id) == object)
                alive.push_back(object);
        m_Objects = alive;
        m_Made.clear();
        m_IDs.clear();
        TransformTest::TearDown();
    }

    Transform& Make(const char* name, Transform* parent, bool recording = true)
    {
        const size_t before = m_Objects.size();
        Transform& transform = MakeTransform(name, recording);
        // MakeTransform may add several objects to the list, so everything past the old size is
        // noted with its ID while it is certainly alive.
        for (size_t i = before; i < m_Objects.size(); ++i)
            m_Made.emplace_back(m_Objects[i], m_Objects[i]->GetInstanceID());
        m_IDs.emplace_back(name, transform.GetGameObjectPtr()->GetInstanceID());
        transform.GetGameObjectPtr()->Activate();
        if (parent != nullptr)
        {
            EXPECT_TRUE(transform.SetParent(parent, Transform::kWorldPositionStays));
        }
        return transform;
    }

    Transform* Find(const char* name)
    {
        GameObject* gameObject = Receiver().find(name);
        return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    }

    // Objects with their instance IDs, taken at creation because the ID cannot be read from an
    // object that has been destroyed.
    std::vector<std::pair<Object*, int32_t>> m_Made;
    std::vector<std::pair<std::string, int32_t>> m_IDs;
    /// Outlives the tear-down, which takes the roots out of it.
    SceneRecord m_Scene;
};

TEST_F(TransformMessageReceiverTest, DestroyingPartOfTheTreeFromAReceiverLeavesNoStalePointer)
{
    const MessageDescriptor* changed = &g_OnTransformChangedMessage;
    const MessageDescriptor* before = &g_OnBeforeTransformParentChangedMessage;
    const MessageDescriptor* parentChanged = &g_OnTransformParentChangedMessage;
    const ReceiverCase cases[] = {
        {"the old parent, by the moved object's parent-changed receiver", Edit::kReparent, "Moved", parentChanged, "Old"},
        {"the moved object, by its child's parent-changed receiver", Edit::kReparent, "MovedChild", parentChanged,
            "Moved"},
        {"the moved object, by its child's change receiver", Edit::kReparent, "MovedChild", changed, "Moved"},
        {"the new parent, before the move", Edit::kReparent, "Moved", before, "New"},
        {"the moved object, before the move", Edit::kReparent, "MovedChild", before, "Moved"},
        {"the old parent, when the moved object became a root", Edit::kReparentToRoot, "Moved", parentChanged, "Old"},
        {"the moved object, by the old parent's children-changed receiver when it became a root",
            Edit::kReparentToRoot, "Old", &g_OnTransformChildrenChangedMessage, "Moved"},
        {"the parent, by a reordered child's change receiver", Edit::kSiblingIndex, "Moved", changed, "Old"},
        {"a later child, by an earlier one's change receiver", Edit::kParentMoves, "Sibling", changed, "Moved"},
        {"the parent, by its child's change receiver", Edit::kParentMoves, "Moved", changed, "Old"},
        {"a later flagged child, during a delivery", Edit::kPendingDelivery, "Sibling", changed, "Moved"},
        {"the delivering root, during a delivery", Edit::kPendingDelivery, "Sibling", changed, "Old"},
        {"a later flagged child, by the one receiver of a delivery", Edit::kPendingDelivery, "Sibling", changed, "Moved",
            true},
        {"the delivering root, by the one receiver of a delivery", Edit::kPendingDelivery, "Sibling", changed, "Old", true},
    };
    for (const ReceiverCase& test : cases)
    {
        SCOPED_TRACE(test.what);
        // The framework has already run SetUp once, so each case closes the previous fixture state
        // before opening a new one. The framework's own TearDown closes the last case.
        TearDown();
        SetUp();
        InstallScenes(&m_Scene, &m_Scene);
        const auto records = [&](const char* name) {
            // Converted to a string so that the text is compared; two character pointers would
            // compare by address.
            return !test.onlyReceiverAnswers || std::string(name) == test.receiver;
        };
        Transform& old = Make("Old", nullptr, records("Old"));
        Make("Sibling", &old, records("Sibling"));
        Transform& moved = Make("Moved", &old, records("Moved"));
        Make("MovedChild", &moved, records("MovedChild"));
        Transform& fresh = Make("New", nullptr, records("New"));
        ClearHeard();
        // Armed after the tree is complete, because the SetParent calls that build it can send the
        // very messages the cases wait for.
        Receiver().receiver = test.receiver;
        Receiver().message = test.message;
        Receiver().victim = test.victim;

        // Stays true for the edits that return nothing; it is checked just for the cases that fire
        // before the move.
        bool result = true;
        switch (test.edit)
        {
        case Edit::kReparent:
            result = moved.SetParent(&fresh, Transform::kWorldPositionStays);
            break;
        case Edit::kReparentToRoot:
            result = moved.SetParent(nullptr, Transform::kWorldPositionStays);
            break;
        case Edit::kSiblingIndex:
            moved.SetSiblingIndex(0, true);
            break;
        case Edit::kParentMoves:
            old.SetLocalPosition(Vector3f(5, 0, 0));
            break;
        case Edit::kPendingDelivery:
            // Both children are flagged before anything is sent, so when Sibling's receiver
            // destroys Moved or Old, the running delivery still has a flagged slot ahead of it.
            Find("Sibling")->WriteLocalPosition(Vector3f(1, 0, 0), 0);
            moved.WriteLocalPosition(Vector3f(2, 0, 0), 0);
            old.DeliverPendingChanges();
            break;
        }

        EXPECT_EQ(Receiver().message, nullptr) << "the receiver ran";
        EXPECT_EQ(Receiver().find(test.victim), nullptr);
        // A move refused because its new parent or the moved object went before it started.
        if (test.message == before)
        {
            EXPECT_FALSE(result);
        }
        for (const char* name : {"Old", "Sibling", "Moved", "MovedChild", "New"})
        {
            // Looked up afresh by name: the references taken while building the tree may now refer
            // to destroyed objects.
            if (Transform* survivor = Find(name))
            {
                // Checked from the survivor's current root, since the edit or the destruction may
                // have left it in a different tree from the one it started in.
                EXPECT_EQ(DescribeHierarchyFaults(*survivor->GetRoot()), "") << name;
            }
        }
    }
}
} // namespace
