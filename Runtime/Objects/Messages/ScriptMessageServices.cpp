/*
 * Routes the table's generic script handler and check through a replaceable pair of function
 * pointers. The table stores the addresses of the two forwarding functions, and these look up the
 * installed services on every call, so services installed after registration or Build still take
 * effect.
 */
#include "Runtime/Objects/Messages/ScriptMessageServices.h"

#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"

namespace
{
void IgnoreScriptMessage(Object*, int32_t, MessageData*)
{
}

bool NoScriptWantsMessage(Object*, int32_t, MessageData*)
{
    return false;
}

constinit const ScriptMessageServices s_NeutralScriptMessageServices = {&IgnoreScriptMessage, &NoScriptWantsMessage};
// Starts on the neutral pair, so GetScriptMessageServices has something to dereference before any
// services are installed.
constinit SeamSlot<const ScriptMessageServices*> s_ScriptMessageServices(&s_NeutralScriptMessageServices);
} // namespace

void SetScriptMessageServices(const ScriptMessageServices* services)
{
    s_ScriptMessageServices.Set(services);
}

const ScriptMessageServices& GetScriptMessageServices()
{
    return *s_ScriptMessageServices.Get();
}

void HandleScriptMessage(Object* receiver, int32_t messageIndex, MessageData* data)
{
    const ScriptMessageServices& services = GetScriptMessageServices();
    if (services.handleMessage != nullptr)
        services.handleMessage(receiver, messageIndex, data);
}

bool ScriptWantsMessage(Object* receiver, int32_t messageIndex, MessageData* data)
{
    const ScriptMessageServices& services = GetScriptMessageServices();
    return services.wantsMessage != nullptr && services.wantsMessage(receiver, messageIndex, data);
}

void RegisterScriptMessageHandler(MessageHandlerTable& table, const TypeRecord& scriptClass)
{
    table.RegisterScriptHandler(scriptClass, &HandleScriptMessage, &ScriptWantsMessage);
}
