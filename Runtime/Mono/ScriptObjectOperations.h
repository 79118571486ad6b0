#pragma once
// The engine-side bodies of the object operations scripts call on Object, Resources, GameObject,
// Component and MonoBehaviour: destruction with a delay, unloading one asset, finding every loaded
// object of a managed type, timed calls by method name (Invoke and its family), messages sent by
// method name to the scripts of a GameObject and its relatives, and a component found by name.
// Refusals are log entries and neutral answers; only an invalid repeat rate raises a managed
// exception. Main thread (script calls).
#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

class GameObject;
class MonoBehaviour;
class Object;

/// Destroys the object of the ID after `delay` seconds; a behaviour (or a GameObject's behaviours
/// and those of its direct children) is disabled at once when the delay is not positive.
void DestroyObjectFromScript(int32_t instanceID, float delay);
void DestroyObjectImmediateFromScript(Object* object);
/// Deletes a loaded asset now (it may be loaded again from its file).
void UnloadAssetFromScript(Object* object);

/// How FindAllObjectsOfType filters: assets included (0), scene objects only (1), everything
/// including hidden objects (2).
enum FindObjectsMode : int32_t
{
    kFindObjectsIncludingAssets = 0,
    kFindObjectsInScene = 1,
    kFindObjectsAll = 2,
};
/// A managed array of the type's class with the wrappers of the matching loaded objects; null
/// after a logged refusal.
ScriptingArrayPtr FindAllObjectsOfType(ScriptingObjectPtr typeObject, int32_t mode);
/// A new managed array of the class holding the objects in order.
ScriptingArrayPtr NewScriptingArrayFromObjects(const ScriptingObjectPtr* objects, size_t count, ScriptingClassPtr elementClass);

/// The smallest repeat rate an InvokeRepeating takes (0 means a single call).
constexpr float kMinimumInvokeRepeatRate = 0.00001f;
/// Schedules the parameterless method `name` after `delay` seconds, every `repeatRate` seconds
/// when that is not 0. The caller has refused a rate not above the minimum (and not 0): the
/// binding raises its QueltException before it holds anything a raise would skip.
void InvokeRepeatingFromScript(MonoBehaviour& behaviour, const char* name, float delay, float repeatRate);
void CancelInvokeByName(MonoBehaviour& behaviour, const char* name);
void CancelAllInvokes(MonoBehaviour& behaviour);
bool IsInvokingByName(MonoBehaviour& behaviour, const char* name);
bool IsInvokingAny(MonoBehaviour& behaviour);
/// The delayed callback of an Invoke: calls the method when the behaviour has an instance;
/// answers 1.
int32_t InvokeCallback(Object* object, void* name);

/// Calls the method `name` with `value` on every script of the GameObject; whether any was
/// called. The upwards form goes on to the parents, the broadcast to every descendant.
bool SendMessageToGameObject(GameObject& gameObject, const char* name, ScriptingObjectPtr value);
bool SendMessageUpwardsFromGameObject(GameObject& gameObject, const char* name, ScriptingObjectPtr value);
bool BroadcastMessageFromGameObject(GameObject& gameObject, const char* name, ScriptingObjectPtr value);

/// The managed instance of the first component of that engine class or script class name, or
/// null.
ScriptingObjectPtr GetComponentByName(GameObject& gameObject, const char* name);
