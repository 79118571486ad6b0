#pragma once
// How the engine calls script methods on a MonoBehaviour: the fixed message methods by their
// cache slot, the engine messages with their one typed argument, and methods named at run time
// (SendMessage, Invoke, StartCoroutine by name) with their argument checked and converted.
// A managed exception never reaches engine code: it is logged with the behaviour's instance ID
// (or handed back by CallMethodChecked). A missing method is never an error here. Main thread.
#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

class MonoBehaviour;
struct Coroutine;

/// Calls the method of a cache slot with no arguments when the behaviour's GameObject is active
/// in the hierarchy; the call's result, or null.
ScriptingObjectPtr CallMessage(MonoBehaviour& behaviour, int32_t slot);
/// The same for a behaviour that an update manager holds, which it does only while the
/// GameObject is active: the activity is not looked at again.
ScriptingObjectPtr CallUpdateMessage(MonoBehaviour& behaviour, int32_t slot);
/// Calls `method` on the managed instance with no arguments; false when it raised.
bool InvokeMethod(MonoBehaviour& behaviour, ScriptingMethodPtr method);
/// Calls a method with at most one argument after checking and converting it; an exception is
/// handed back in `exception`, not logged. A wrong parameter count is logged and calls nothing.
ScriptingObjectPtr CallMethodChecked(MonoBehaviour& behaviour, ScriptingMethodPtr method, ScriptingObjectPtr argument,
    ScriptingObjectPtr* exception);
/// CallMethodChecked with the exception logged; a returned enumerator runs as a coroutine, whose
/// record is answered (null when it finished at once or nothing started).
Coroutine* CallMethodOrStartCoroutine(MonoBehaviour& behaviour, ScriptingMethodPtr method, ScriptingObjectPtr argument);
/// Starts a coroutine with `result` when `method` returns System.Collections.IEnumerator.
Coroutine* StartCoroutineIfEnumerator(MonoBehaviour& behaviour, ScriptingMethodPtr method, ScriptingObjectPtr result);
/// Calls the parameterless method of that name of the script class or its bases, a returned
/// enumerator running as a coroutine (Invoke's call); false when there is none.
bool CallMethodByName(MonoBehaviour& behaviour, const char* name);

/// The object model's delivery of engine message `messageIndex` with its data.
void MonoBehaviourMessageDispatch(MonoBehaviour& behaviour, int32_t messageIndex, const void* data);
/// Whether the behaviour's script has a method for the message.
bool MonoBehaviourWillHandleMessage(const MonoBehaviour& behaviour, int32_t messageIndex);
/// Installs both as the object model's script message services and registers the class's handler
/// pair (the MonoBehaviour class's initialisation).
void InstallScriptMessageHandlers();
