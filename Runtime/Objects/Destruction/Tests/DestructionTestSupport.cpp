#include "Runtime/Objects/Destruction/Tests/DestructionTestSupport.h"

#include <algorithm>
#include <unordered_set>

#include "Runtime/Objects/Object/InstanceIDMap.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Types/TypeRecord.h"

void KeepRegisteredObjects(std::vector<Object*>& objects)
{
    dynamic_array<Object*> live(kMemTempAlloc);
    FindObjectsOfType(Object::GetClassTypeRecord(), live);
    std::unordered_set<Object*> registered(live.begin(), live.end());
    std::vector<Object*> survivors;
    for (Object* object : objects)
    {
        if (registered.erase(object) != 0)
            survivors.push_back(object);
    }
    objects = survivors;
}

void DestructionTest::TearDown()
{
    SetDestroyRestrictionFlags(0);
    KeepRegisteredObjects(m_Objects);
    GameObjectTest::TearDown();
}

bool IsRegisteredID(int32_t id)
{
    const InstanceIDMap* map = GetInstanceIDMap();
    return map != nullptr && map->FindValue(id) != nullptr;
}

void DestructionTest::WatchDeletion(Object& object)
{
    object.AddEventCallback(&DestructionTest::RecordDeletion, &m_Deleted);
}

void DestructionTest::WatchGameObject(GameObject& gameObject)
{
    WatchDeletion(gameObject);
    for (int32_t index = 0; index < gameObject.GetComponentCount(); ++index)
        WatchDeletion(gameObject.GetComponentAtIndex(index));
}

std::string DestructionTest::DeletionLabel(const Object& object)
{
    if (object.IsDerivedFrom(*Component::GetClassTypeRecord()))
    {
        const Component& component = static_cast<const Component&>(object);
        const GameObject* owner = component.GetGameObjectPtr();
        return std::string(owner != nullptr ? owner->GetName() : "") + "." + object.GetTypeRecord()->className;
    }
    return object.GetName();
}

void DestructionTest::RecordDeletion(void* userData, Object* object, int32_t eventCode)
{
    if (eventCode == kObjectEventWillDestroy)
        static_cast<std::vector<std::string>*>(userData)->push_back(DeletionLabel(*object));
}
