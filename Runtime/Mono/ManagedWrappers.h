#pragma once
// The managed wrappers of engine objects: at most one per object, made on first need from the
// object's engine class, linked under the object registry lock and kept alive by the object's
// strong handle. The object model reaches the runtime for those handles through the services that
// InstallObjectScriptingServices puts in place. Main thread, or a thread attached to the runtime.
#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

class Object;
struct TypeRecord;

/// The object's wrapper, made and linked when it has none; null for null or for an object whose
/// class has no managed class.
ScriptingObjectPtr GetOrCreateManagedWrapper(Object* object);
/// Links `managed` as the object's wrapper unless the object got one first (that one is answered
/// and `managed` is left to the collector).
ScriptingObjectPtr CreateManagedWrapperOfClass(ScriptingObjectPtr managed, Object* object);
/// The wrapper of the object of that ID, loading the object when it is not in memory; null for 0
/// or a missing object.
ScriptingObjectPtr GetManagedWrapperForInstanceID(int32_t instanceID);
/// A new object of the class linked as the object's wrapper (an object that has one keeps it);
/// the constructed form then runs the parameterless constructor.
ScriptingObjectPtr NewManagedWrapper(ScriptingClassPtr klass, Object* object);
ScriptingObjectPtr NewManagedWrapperConstructed(ScriptingClassPtr klass, Object* object, ScriptingObjectPtr* exception);

/// Option bit of InstanceIDToScriptingObject: safe off the main thread (under the registry lock,
/// and loading through the stored-object manager's thread-safe path).
constexpr uint32_t kInstanceIDToObjectThreadSafe = 0x800000;
/// The wrapper of the object of that ID, as GetManagedWrapperForInstanceID or, with
/// kInstanceIDToObjectThreadSafe, under the object registry lock.
ScriptingObjectPtr InstanceIDToScriptingObject(int32_t instanceID, uint32_t options);
/// The same for field transfer, which also passes the reference's class and address.
ScriptingObjectPtr InstanceIDToScriptingObjectForTransfer(int32_t instanceID, ScriptingClassPtr klass, void* pointer, uint32_t options);
/// A new unlinked object of the type's managed class (or its nearest base's), no constructor run.
ScriptingObjectPtr NewScriptingObjectForType(const TypeRecord* type);
ScriptingObjectPtr NewScriptingObjectOrNull(ScriptingClassPtr klass);
/// The ID of the engine object behind the wrapper; 0 for null or a disconnected wrapper.
int32_t GetInstanceIDOfWrapper(ScriptingObjectPtr wrapper);

/// Lets objects hold wrappers through the runtime's handles (null withdraws them). Main thread,
/// once the runtime is up / at its shutdown.
void InstallObjectScriptingServices();
void WithdrawObjectScriptingServices();
