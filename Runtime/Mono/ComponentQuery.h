#pragma once
// Components found by managed type: one or all, on a GameObject alone, in its children or in its
// parents, with or without inactive GameObjects, as an array or into a caller's list. The type may
// be an engine component class (kind 0), a script class (kind 1) or an interface (kind 2); the kind
// is decided once per query, so the test per component is a range check, a class comparison or
// an interface test. Main thread (script calls).
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/ScriptingTypes.h"

class Component;
class GameObject;
struct TypeRecord;

/// What the bindings fill in.
struct ComponentQuery
{
    GameObject* gameObject = nullptr;
    /// The reflection Type object asked for; null raises an ArgumentException.
    ScriptingObjectPtr type = nullptr;
    /// A managed List<T> to fill, or null for an array result.
    ScriptingObjectPtr resultList = nullptr;
    /// Beyond the GameObject itself, in the direction below.
    bool recursive = false;
    bool singleResult = false;
    bool includeInactive = false;
    /// 0 into the children, 1 into the parents; any other value finds nothing.
    int32_t direction = 0;
    /// The result array's element class is the asked class, else the managed Component class.
    bool typedResult = false;
};

enum ComponentFilterKind : int32_t
{
    kComponentFilterEngineClass = 0,
    kComponentFilterScriptClass = 1,
    kComponentFilterInterface = 2,
};

struct ComponentTypeFilter
{
    ComponentFilterKind kind = kComponentFilterEngineClass;
    const TypeRecord* engineType = nullptr;
    ScriptingClassPtr managedClass = nullptr;

    /// The filter of a managed class.
    static ComponentTypeFilter ForClass(ScriptingClassPtr klass);
    bool Matches(const Component& component) const;
};

/// The wrapper of the first match (single result), a managed array of the matches, or null after
/// filling the caller's list.
ScriptingObjectPtr ExecuteComponentQuery(const ComponentQuery& query);
/// A single, non-recursive query with inactive components included: the wrapper or null.
ScriptingObjectPtr GetComponentByManagedTypeFast(GameObject& gameObject, ScriptingObjectPtr type);
/// The matches of a filter in the query's scope, in order; stops at the first with `single`.
void CollectComponents(GameObject& gameObject, const ComponentTypeFilter& filter, bool recursive, int32_t direction,
    bool includeInactive, bool single, dynamic_array<Component*>& results);
