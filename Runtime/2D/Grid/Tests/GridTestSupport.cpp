/*
 * Builds and tears down the small object world the grid and tilemap tests run in. SetUp registers
 * the recorder's handlers, builds the message table and installs a time manager; the node and
 * component helpers then create objects through MakeObject, which tracks them for TearDown.
 * Messages sent to a recorder pass through the handlers into one static journal shared by all
 * recorders, so it is cleared at both ends of a test.
 */
#include "Runtime/2D/Grid/Tests/GridTestSupport.h"

#include <algorithm>

#include "Runtime/2D/Tilemaps/TileChangeData.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Player/Time/TimeManager.h"

QUELT_IMPLEMENT_OBJECT_CLASS(TilemapMessageRecorder, 1740213401, false)

namespace
{
// The unchecked cast holds because these handlers are registered for the recorder's type, which is
// a Component. A recorder outside any GameObject gets an empty name.
std::string ReceiverName(const Object* receiver)
{
    const GameObject* gameObject = static_cast<const Component*>(receiver)->GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetName() : "";
}

void RecordGridDimensionsChanged(Object* receiver, int32_t, MessageData*)
{
    TilemapMessageRecorder::Journal().push_back({ReceiverName(receiver), "OnGridDimensionsChanged", 0, {}});
}

void RecordTilemapChanged(Object* receiver, int32_t, MessageData* data)
{
    TilemapMessageRecorder::Journal().push_back({ReceiverName(receiver), "OnTilemapChanged", data->GetValue<int32_t>(), {}});
}

// The name is a template argument because a handler has no parameter to carry it; each
// instantiation is a separate function with the plain handler signature. The argument must be an
// array with static storage, such as the kHeard constants, as a string literal is not allowed
// there.
template <const char* kName>
void RecordTileMessage(Object* receiver, int32_t, MessageData* data)
{
    const TileChangeData* change = data->GetValue<const TileChangeData*>();
    // Mask and position are copied, so the entry does not depend on the change data outliving the
    // message.
    TilemapMessageRecorder::Journal().push_back({ReceiverName(receiver), kName, change->mask, change->position});
}
} // namespace

std::ostream& operator<<(std::ostream& stream, const HeardMessage& message)
{
    // Switches back to decimal after the value, since std::hex would otherwise stay set and garble
    // the cell and later output.
    return stream << "{" << message.receiver << " " << message.message << " 0x" << std::hex << message.value << std::dec
                  << " (" << message.cell.x << ", " << message.cell.y << ", " << message.cell.z << ")}";
}

std::vector<HeardMessage>& TilemapMessageRecorder::Journal()
{
    // Created on first use, so it does not depend on the order of static initialisation.
    static std::vector<HeardMessage> s_Journal;
    return s_Journal;
}

std::vector<HeardMessage> TilemapMessageRecorder::Heard(const char* message)
{
    std::vector<HeardMessage> heard;
    // A linear scan that copies the matches, so the result stays valid when the journal is cleared
    // afterwards.
    for (const HeardMessage& entry : Journal())
        if (entry.message == message)
            heard.push_back(entry);
    return heard;
}

void GridTest::SetUp()
{
    MessageHandlerTable& table = SetUpObjectModelForTest();
    CreateBehaviourManagers();
    const TypeRecord& recorder = *TilemapMessageRecorder::GetClassTypeRecord();
    table.RegisterHandler(recorder, g_OnGridDimensionsChangedMessage, &RecordGridDimensionsChanged, nullptr);
    table.RegisterHandler(recorder, g_OnTilemapChangedMessage, &RecordTilemapChanged, nullptr);
    table.RegisterHandler(recorder, g_OnTilemapTilePreChangeMessage, &RecordTileMessage<kHeardTilePreChange>, nullptr);
    table.RegisterHandler(recorder, g_OnTilemapTileChangedMessage, &RecordTileMessage<kHeardTileChanged>, nullptr);
    RegisterHandlers(table);
    table.Build();
    FillGlobalManagerTableTypes();
    m_Time = static_cast<TimeManager*>(CreateObjectOfType(TimeManager::GetClassTypeRecord()));
    ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerTimeManager, m_Time));
    // Comes last, so that a test starts from an empty journal whatever the set-up sent.
    TilemapMessageRecorder::Journal().clear();
}

void GridTest::TearDown()
{
    // The objects go first, while the managers, the time manager and the message table they may
    // still use exist.
    DestroyObjectsMadeForTest(m_Objects);
    TearDownClasses();
    // The slot is emptied before the manager is destroyed, so the global table never points at a
    // dead object.
    SetGlobalManagerByIndex(kGlobalManagerTimeManager, nullptr);
    DestroyObjectInstance(m_Time);
    DestroyBehaviourManagers();
    TearDownObjectModelForTest();
    TilemapMessageRecorder::Journal().clear();
}

Object* GridTest::MakeObject(const TypeRecord* type)
{
    Object* object = CreateObjectOfType(type);
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions returning void;
    // hence the explicit null return.
    EXPECT_NE(object, nullptr);
    if (object == nullptr)
        return nullptr;
    m_Objects.push_back(object);
    object->Reset();
    return object;
}

void GridTest::DestroyNow(Object* object)
{
    // Removed from the list first, otherwise TearDown would destroy the object a second time.
    m_Objects.erase(std::remove(m_Objects.begin(), m_Objects.end(), object), m_Objects.end());
    DestroyObjectInstance(object);
}

GameObject* GridTest::MakeInactiveNode(const char* name, GameObject* parent)
{
    auto* gameObject = static_cast<GameObject*>(MakeObject(GameObject::GetClassTypeRecord()));
    gameObject->SetName(name);
    auto* transform = static_cast<Transform*>(MakeObject(Transform::GetClassTypeRecord()));
    if (parent != nullptr)
    {
        // Linked before it is attached, so that attaching builds the parent's tree with it.
        Transform* parentTransform = parent->GetTransform();
        parentTransform->GetChildrenInternal().push_back(transform);
        transform->SetParentInternal(parentTransform);
    }
    // The Transform goes in as the first component, ahead of whatever AddComponent appends later.
    gameObject->InsertComponentFirst(*transform);
    return gameObject;
}

GameObject* GridTest::MakeNode(const char* name, GameObject* parent)
{
    GameObject* gameObject = MakeInactiveNode(name, parent);
    // Activated only once the Transform is attached and linked to its parent.
    gameObject->Activate();
    return gameObject;
}

Component* GridTest::AddComponent(GameObject& gameObject, const TypeRecord* type, bool enabled)
{
    auto* component = static_cast<Component*>(MakeObject(type));
    // MakeObject has already called Reset, so PostReset completes the sequence before the
    // component is enabled and attached.
    component->PostReset();
    // Enabled before it is attached: attaching applies the loaded state, which joins the lists.
    if (component->HasEnabledFlag())
        component->SetEnabled(enabled);
    gameObject.AppendComponent(*component);
    return component;
}
