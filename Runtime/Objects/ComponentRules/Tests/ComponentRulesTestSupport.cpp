#include "Runtime/Objects/ComponentRules/Tests/ComponentRulesTestSupport.h"

#include <algorithm>

#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace
{
// Writes the receiver's and the added component's instance ids to the journal; a message without a
// component is recorded with id 0.
void RecordAddedComponent(Object* receiver, int32_t, MessageData* data)
{
    const Object* added = data->GetValue<Object*>();
    GetTestJournal().push_back({receiver->GetInstanceID(), "OnDidAddComponent", added != nullptr ? added->GetInstanceID() : 0});
}

// Classes the tests add that nothing in this tree builds yet.
constexpr const char* kStandInClasses[] = {"Rigidbody", "Rigidbody2D", "BoxCollider", "MeshCollider",
    "SphereCollider", "CircleCollider2D", "BoxCollider2D", "CompositeCollider2D", "HingeJoint2D", "HingeJoint",
    "ConstantForce", "ConstantForce2D", "MeshRenderer", "MeshFilter", "SpriteRenderer", "TilemapRenderer",
    "Tilemap", "TextMesh", "AudioSource", "AudioListener", "AudioLowPassFilter", "AreaEffector2D",
    "PointEffector2D", "SurfaceEffector2D", "MonoBehaviour", "Camera", "Animator"};
}

void ComponentRulesTest::SetUp()
{
    GameObjectTest::SetUp();
    MessageHandlerTable& table = GetMessageHandlerTable();
    // The table is shared between tests, so earlier contents are cleared first. The handler has to
    // be registered between Initialize and Build.
    table.Clear();
    table.Initialize(*GetTypeRegistry(), *Object::GetClassTypeRecord());
    table.RegisterHandler(*Component::GetClassTypeRecord(), g_OnDidAddComponentMessage, &RecordAddedComponent, nullptr);
    table.Build();
    for (const char* name : kStandInClasses)
        m_StandIns.Install(Type(name));
}

void ComponentRulesTest::TearDown()
{
    // Components the adds made are not among the test's objects: destroy them first, newest first.
    std::vector<Object*> added;
    for (Object* object : m_Objects)
    {
        if (!object->IsDerivedFrom(*GameObject::GetClassTypeRecord()))
            continue;
        GameObject& gameObject = *static_cast<GameObject*>(object);
        // Counts down so that a removal does not shift the indexes still to be visited: with three
        // components the order is 2, 1, 0.
        for (int32_t index = gameObject.GetComponentCount(); index-- > 0;)
        {
            Component* component = gameObject.GetComponentPtrAtIndex(index);
            // Components the test made itself stay attached and are left to the base fixture.
            if (std::find(m_Objects.begin(), m_Objects.end(), component) != m_Objects.end())
                continue;
            // Detached before it is destroyed, so the GameObject does not keep a pointer to a dead
            // component.
            gameObject.RemoveComponentAtIndex(index);
            added.push_back(component);
        }
    }
    for (Object* component : added)
        DestroyObjectInstance(component);
    GameObjectTest::TearDown();
    m_StandIns.Restore();
}

const TypeRecord& ComponentRulesTest::Type(const char* name)
{
    const TypeRecord* type = FindTypeByName(name);
    EXPECT_NE(type, nullptr) << name;
    // The expectation above does not stop the test, so a missing name falls back to Object's
    // record instead of dereferencing null.
    return type != nullptr ? *type : *Object::GetClassTypeRecord();
}

GameObject* ComponentRulesTest::MakeWith(const char* name, std::initializer_list<const char*> classNames)
{
    GameObject* gameObject = MakeGameObject(name);
    for (const char* className : classNames)
    {
        Object* component = MakeObject(&Type(className));
        if (component == nullptr)
            continue;
        // A Transform, or a class derived from it, is reset and put at the front wherever it
        // stands in the list of names; the others follow in the given order.
        if (component->IsDerivedFrom(*Transform::GetClassTypeRecord()))
        {
            component->Reset();
            gameObject->InsertComponentFirst(*static_cast<Transform*>(component));
        }
        else
            gameObject->AppendComponent(*static_cast<Component*>(component));
    }
    return gameObject;
}

std::vector<std::string> ComponentRulesTest::ComponentClassNames(const GameObject& gameObject)
{
    std::vector<std::string> names;
    for (int32_t index = 0; index < gameObject.GetComponentCount(); ++index)
        names.push_back(gameObject.GetComponentAtIndex(index).GetTypeRecord()->className);
    return names;
}

std::vector<JournalEntry> ComponentRulesTest::JournalOf(const char* what)
{
    std::vector<JournalEntry> entries;
    for (const JournalEntry& entry : GetTestJournal())
    {
        if (entry.what == what)
            entries.push_back(entry);
    }
    return entries;
}
