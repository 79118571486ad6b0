#pragma once
// Seam: how messages reach script components. The script component class registers one generic
// handler and check for every message (RegisterScriptMessageHandler, from its class initialise
// callback); both forward to the scripting layer's services, which call the script's method for
// the message and answer whether the script implements it. The scripting layer installs its
// services when its runtime is up; until then (and in every test that installs none) nothing is
// handled: the handler does nothing and the check answers false.
//
// Services shape: the installer keeps the object alive while it is installed. A member left null
// keeps the neutral answer for that member.
#include <cstdint>

class Object;
struct TypeRecord;
struct MessageData;
class MessageHandlerTable;

struct ScriptMessageServices
{
    /// Calls the receiver's script method for the message when its script implements it (for a
    /// message delivered to enabled scripts only, only while the behaviour is enabled).
    void (*handleMessage)(Object* receiver, int32_t messageIndex, MessageData* data);
    /// Whether the receiver's script implements the message.
    bool (*wantsMessage)(Object* receiver, int32_t messageIndex, MessageData* data);
};

/// Installs the services (null puts the neutral default back). Main thread, start-up and shutdown.
void SetScriptMessageServices(const ScriptMessageServices* services);
/// The installed services, or the neutral default. Any thread.
const ScriptMessageServices& GetScriptMessageServices();

/// The generic handler registered for script components: forwards to the installed services.
void HandleScriptMessage(Object* receiver, int32_t messageIndex, MessageData* data);
/// The generic check registered for script components: forwards to the installed services.
bool ScriptWantsMessage(Object* receiver, int32_t messageIndex, MessageData* data);
/// Registers the forwarding pair as `scriptClass`'s generic handler and check in `table`.
void RegisterScriptMessageHandler(MessageHandlerTable& table, const TypeRecord& scriptClass);
