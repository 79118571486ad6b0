/*
 * Builds and tears down the world that GameObject tests run in, and supplies components that write
 * each callback they get to a shared journal. SetUp creates the lists, managers and message table
 * that objects rely on; the Make helpers create objects and list them in m_Objects; TearDown
 * destroys what is still listed and then removes the rest in turn. Tests read the journal to check
 * which callbacks came, in what order and with what value.
 */
#include "Runtime/Objects/GameObject/Tests/GameObjectTestSupport.h"

#include <algorithm>

#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(RecordingComponent, 205)
QUELT_IMPLEMENT_CATALOGUE_CLASS(RecordingBehaviour, 208)

namespace
{
void RecordLayersChanged(Object* receiver, int32_t, MessageData*)
{
    GetTestJournal().push_back({receiver->GetInstanceID(), "OnLayersChanged", 0});
}

void RecordRemovedComponent(Object* receiver, int32_t, MessageData* data)
{
    // The message carries the removed component as an Object pointer; null is journaled as 0.
    const Object* removed = data->GetValue<Object*>();
    GetTestJournal().push_back({receiver->GetInstanceID(), "OnDidRemoveComponent",
        removed != nullptr ? removed->GetInstanceID() : 0});
}
}

void RecordingComponent::ApplyLoadedState(int32_t mode)
{
    // Journaled before the hook runs, so entries caused by the hook come after this one.
    // Deactivate and Update keep the same order.
    GetTestJournal().push_back({GetInstanceID(), "ApplyLoadedState", mode});
    if (m_OnApply)
        m_OnApply(*this, mode);
}

void RecordingComponent::OnSupportedMessagesChanged(uint32_t mask)
{
    GetTestJournal().push_back({GetInstanceID(), "OnSupportedMessagesChanged", mask});
}

void RecordingComponent::OnGameObjectDestroying()
{
    GetTestJournal().push_back({GetInstanceID(), "OnGameObjectDestroying", 0});
}

void RecordingComponent::Deactivate(int32_t deactivationMode)
{
    GetTestJournal().push_back({GetInstanceID(), "Deactivate", deactivationMode});
    if (m_OnDeactivate)
        m_OnDeactivate(*this);
}

void RecordingBehaviour::Update()
{
    GetTestJournal().push_back({GetInstanceID(), "Update", m_Key});
    if (m_OnUpdate)
        m_OnUpdate(*this);
}

void RecordingBehaviour::AddToManager()
{
    GetTestJournal().push_back({GetInstanceID(), "AddToManager", 0});
    // The node and key belong to this behaviour, and RemoveFromManager must pass the same node to
    // take it out again.
    GetUpdateBehaviourManager()->AddBehaviour(m_UpdateNode, m_Key);
}

void RecordingBehaviour::RemoveFromManager()
{
    GetTestJournal().push_back({GetInstanceID(), "RemoveFromManager", 0});
    GetUpdateBehaviourManager()->RemoveBehaviour(m_UpdateNode);
}

void GameObjectTest::SetUp()
{
    TypeRegistry& registry = EnsureAllClassesRegistered();
    CreateActiveGameObjectLists();
    CreateBehaviourManagers();
    MessageHandlerTable& table = GetMessageHandlerTable();
    // Classes must be registered by now, as the table is set up from the registry. Handlers are
    // added before Build.
    table.Initialize(registry, *Object::GetClassTypeRecord());
    table.RegisterHandler(*RecordingComponent::GetClassTypeRecord(), g_OnLayersChangedMessage, &RecordLayersChanged, nullptr);
    table.RegisterHandler(*RecordingComponent::GetClassTypeRecord(), g_OnDidRemoveComponentMessage,
        &RecordRemovedComponent, nullptr);
    table.Build();
    // Cleared last, so a test starts with no entries left from setup.
    GetTestJournal().clear();
}

void GameObjectTest::TearDown()
{
    // Blocks first: a released tree no longer reaches transforms destroyed before their root.
    const TypeRecord& transformType = *Transform::GetClassTypeRecord();
    for (Object* object : m_Objects)
    {
        if (!object->IsDerivedFrom(transformType))
            continue;
        Transform* transform = static_cast<Transform*>(object);
        // Only roots that have a hierarchy are released here, once for each tree.
        if (transform->GetParent() == nullptr && transform->GetHierarchy() != nullptr)
            ReleaseTransformHierarchy(*transform);
    }
    // Newest first, so that components go before the GameObjects they were made for.
    for (auto object = m_Objects.rbegin(); object != m_Objects.rend(); ++object)
        DestroyObjectInstance(*object);
    m_Objects.clear();
    GetMessageHandlerTable().Clear();
    // The managers and lists outlive the objects, because a behaviour that leaves its manager
    // looks the manager up.
    DestroyBehaviourManagers();
    DestroyActiveGameObjectLists();
    GetTestJournal().clear();
}

Object* GameObjectTest::MakeObject(const TypeRecord* type)
{
    Object* object = CreateObjectOfType(type);
    // A failed creation is reported without ending the test; null is returned and kept off the
    // list, which TearDown dereferences.
    EXPECT_NE(object, nullptr);
    if (object != nullptr)
        m_Objects.push_back(object);
    return object;
}

GameObject* GameObjectTest::MakeGameObject(const char* name)
{
    GameObject* gameObject = Make<GameObject>();
    gameObject->SetName(name);
    return gameObject;
}

void GameObjectTest::DestroyNow(Object* object)
{
    // Taken off the list first, so that TearDown does not destroy it a second time. An object that
    // is not listed is simply destroyed.
    m_Objects.erase(std::remove(m_Objects.begin(), m_Objects.end(), object), m_Objects.end());
    DestroyObjectInstance(object);
}

// The parent, if given, must already have a Transform, as it is dereferenced. The new node is not
// activated here.
GameObject* GameObjectTest::MakeNode(const char* name, GameObject* parent)
{
    GameObject* gameObject = MakeGameObject(name);
    Transform* transform = Make<Transform>();
    transform->Reset();
    if (parent != nullptr)
    {
        // Linked before it is attached, so that attaching builds the parent's tree with it.
        Transform* parentTransform = parent->GetTransform();
        parentTransform->GetChildrenInternal().push_back(transform);
        transform->SetParentInternal(parentTransform);
    }
    // Puts the Transform ahead of any other component, at index 0.
    gameObject->InsertComponentFirst(*transform);
    return gameObject;
}
