#pragma once
// Test support: the object model as a component's fixture stands on it. Set-up registers every
// class, makes the active GameObject lists and starts the message table over the registry, which
// the caller fills with its handlers and builds; tear-down clears the table and the lists again.
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/Object.h"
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

inline void TearDownObjectModelForTest()
{
    GetMessageHandlerTable().Clear();
    DestroyActiveGameObjectLists();
}
