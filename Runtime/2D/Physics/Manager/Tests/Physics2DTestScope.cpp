/*
 * Brings up an object model, the managers and a 2D physics world for a test, and takes them down
 * in an order the world can bear. Objects made through the scope go through MakeObject, which
 * records the pointer and the instance ID at the same index of two parallel vectors. Nodes and
 * components build on it, DestroyNow removes records early, and the destructor uses the IDs to
 * tell which objects are still alive. Step drives the manager directly with the time manager's
 * fixed step.
 */
#include "Runtime/2D/Physics/Manager/Tests/Physics2DTestScope.h"

#include "Runtime/2D/Physics/Manager/Physics2DManager.h"
#include "Runtime/2D/Physics/Module/Physics2DModule.h"
#include "Runtime/2D/Physics/Physics2DSettings.h"
#include <algorithm>

#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Time/TimeManager.h"

Physics2DTestScope::Physics2DTestScope(const std::function<void(MessageHandlerTable&)>& registerHandlers)
{
    MessageHandlerTable& table = SetUpObjectModelForTest();
    CreateBehaviourManagers();
    // The module's class initialisations register the handlers; the settings' one (which makes
    // the world) runs below, after the module's creation, as in the player.
    size_t count = 0;
    const Physics2DClassRow* rows = GetPhysics2DClassTable(count);
    // A row may have no initialiser, and the settings' own is held back because it needs the
    // module that is created further down.
    for (size_t i = 0; i < count; ++i)
        if (rows[i].initialize != nullptr && rows[i].initialize != &InitializePhysics2DSettingsAndWorld)
            rows[i].initialize();
    if (registerHandlers)
        registerHandlers(table);
    // The table is built only once the module's handlers and the caller's are both registered.
    table.Build();
    FillGlobalManagerTableTypes();
    m_Time = static_cast<TimeManager*>(CreateObjectOfType(TimeManager::GetClassTypeRecord()));
    m_Time->Reset();
    m_Time->ApplyLoadedState(0);
    // Both managers stand in their global slots before the module and the world are created.
    SetGlobalManagerByIndex(kGlobalManagerTimeManager, m_Time);
    m_Settings = static_cast<Physics2DSettings*>(CreateObjectOfType(Physics2DSettings::GetClassTypeRecord()));
    m_Settings->Reset();
    SetGlobalManagerByIndex(kGlobalManagerPhysics2DSettings, m_Settings);

    // As the player: the module's creation, then the settings' class initialisation, then the
    // settings' loaded state giving the world its gravity.
    CreatePhysics2DModule();
    InitializePhysics2DSettingsAndWorld();
    // The manager exists only after the module's creation; the pointer is borrowed, and
    // DestroyPhysics2DModule ends its use.
    m_Manager = GetPhysics2DManager();
    m_Settings->ApplyLoadedState(0);
}

Physics2DTestScope::~Physics2DTestScope()
{
    // The world goes first: it hands the components' fixtures and bodies back through their own
    // operations while the components still exist.
    CleanupPhysics2DSettingsAndWorld();
    // What the engine destroyed meanwhile (a broken joint, a script's Destroy) is gone already.
    std::vector<Object*> alive;
    // The stored pointer is only compared, not followed, so an object that is already freed does
    // no harm here. If its ID is gone or now names another object, the comparison fails and the
    // entry is skipped.
    for (size_t i = 0; i < m_Objects.size(); ++i)
        if (FindRegisteredObject(m_ObjectIDs[i]) == m_Objects[i])
            alive.push_back(m_Objects[i]);
    m_Objects.clear();
    m_ObjectIDs.clear();
    DestroyObjectsMadeForTest(alive);
    DestroyPhysics2DModule();
    // Each slot is emptied before its manager is destroyed, so the global table does not hold a
    // dangling pointer.
    SetGlobalManagerByIndex(kGlobalManagerPhysics2DSettings, nullptr);
    DestroyObjectInstance(m_Settings);
    SetGlobalManagerByIndex(kGlobalManagerTimeManager, nullptr);
    DestroyObjectInstance(m_Time);
    DestroyBehaviourManagers();
    TearDownObjectModelForTest();
}

Object* Physics2DTestScope::MakeObject(const TypeRecord* type)
{
    Object* object = CreateObjectOfType(type);
    // A failed creation leaves no record, so the two vectors keep the same length.
    if (object == nullptr)
        return nullptr;
    m_Objects.push_back(object);
    m_ObjectIDs.push_back(object->GetInstanceID());
    object->Reset();
    return object;
}

GameObject* Physics2DTestScope::MakeInactiveNode(const char* name, GameObject* parent)
{
    auto* gameObject = static_cast<GameObject*>(MakeObject(GameObject::GetClassTypeRecord()));
    gameObject->SetName(name);
    auto* transform = static_cast<Transform*>(MakeObject(Transform::GetClassTypeRecord()));
    if (parent != nullptr)
    {
        // Linked before it is attached, so that attaching builds the parent's tree with it.
        Transform* parentTransform = parent->GetTransform();
        // The link is written by hand on both sides, child list and parent pointer; one without
        // the other would leave the hierarchy inconsistent. The parent must already have its
        // Transform.
        parentTransform->GetChildrenInternal().push_back(transform);
        transform->SetParentInternal(parentTransform);
    }
    gameObject->InsertComponentFirst(*transform);
    return gameObject;
}

GameObject* Physics2DTestScope::MakeNode(const char* name, GameObject* parent)
{
    GameObject* gameObject = MakeInactiveNode(name, parent);
    // Activation comes last, when the Transform is attached and linked to its parent.
    gameObject->Activate();
    return gameObject;
}

Component* Physics2DTestScope::AddComponent(GameObject& gameObject, const TypeRecord* type, bool enabled)
{
    auto* component = static_cast<Component*>(MakeObject(type));
    if (component == nullptr)
        return nullptr;
    component->PostReset();
    // The flag is set before the component is attached, so one asked to be disabled is already
    // disabled when the GameObject takes it. Types without the flag ignore the argument.
    if (component->HasEnabledFlag())
        component->SetEnabled(enabled);
    gameObject.AppendComponent(*component);
    return component;
}

void Physics2DTestScope::DestroyNow(Object* object)
{
    // A GameObject takes its components with it.
    std::vector<Object*> gone{object};
    // The components are listed before the destruction, while the GameObject can still be asked
    // for them.
    if (object->IsDerivedFrom(*GameObject::GetClassTypeRecord()))
    {
        const auto& gameObject = *static_cast<GameObject*>(object);
        for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i)
            gone.push_back(gameObject.GetComponentPtrAtIndex(i));
    }
    for (Object* destroyed : gone)
    {
        // Walking backwards keeps the erase from skipping entries: removing index 2 of 5 shifts
        // only 3 and 4, which were already visited. The test before the decrement also ends the
        // unsigned loop at zero and copes with an empty list.
        for (size_t i = m_Objects.size(); i-- > 0;)
        {
            if (m_Objects[i] != destroyed)
                continue;
            m_Objects.erase(m_Objects.begin() + std::ptrdiff_t(i));
            m_ObjectIDs.erase(m_ObjectIDs.begin() + std::ptrdiff_t(i));
        }
    }
    DestroyObject(object);
}

float Physics2DTestScope::FixedStep() const
{
    return m_Time->GetFixedDeltaTime();
}

bool Physics2DTestScope::Step(int32_t count)
{
    bool ran = true;
    // Simulate stands left of the && so that it runs even after a refusal. With a count of 3 and
    // the second refused, the third still runs and the result is false; a count of 0 gives true.
    for (int32_t i = 0; i < count; ++i)
        ran = m_Manager->Simulate(FixedStep()) && ran;
    return ran;
}

size_t Physics2DTempAllocatedBytes()
{
    return GetMemoryManager().GetAllocatorForLabel(kMemTempAlloc)->GetAllocatedMemorySize();
}
