#pragma once
// Test support: the object model as a component's fixture stands on it. Set-up registers every
// class, makes the active GameObject lists and starts the message table over the registry, which
// the caller fills with its handlers and builds; tear-down clears the table and the lists again.
// Between them a fixture destroys the objects its test made.
#include <vector>

#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"

/// The message table, initialised over every registered class and not yet built.
inline MessageHandlerTable& SetUpObjectModelForTest()
{
    TypeRegistry& registry = EnsureAllClassesRegistered();
    CreateActiveGameObjectLists();
    MessageHandlerTable& table = GetMessageHandlerTable();
    table.Initialize(registry, *Object::GetClassTypeRecord());
    return table;
}

/// Destroys `objects` (in the order made) and empties it: the hierarchies of the root transforms
/// first, then the objects newest first, so that components go before their GameObjects and
/// children before roots.
inline void DestroyObjectsMadeForTest(std::vector<Object*>& objects)
{
    for (auto object = objects.rbegin(); object != objects.rend(); ++object)
    {
        if ((*object)->IsDerivedFrom(*Transform::GetClassTypeRecord()))
        {
            Transform* transform = static_cast<Transform*>(*object);
            if (transform->GetParent() == nullptr && transform->GetHierarchy() != nullptr)
                ReleaseTransformHierarchy(*transform);
        }
    }
    for (auto object = objects.rbegin(); object != objects.rend(); ++object)
        DestroyObjectInstance(*object);
    objects.clear();
}

inline void TearDownObjectModelForTest()
{
    GetMessageHandlerTable().Clear();
    DestroyActiveGameObjectLists();
}
