#pragma once
// The rules that decide which components may live together on one GameObject. A component class
// may require other classes to be present, may conflict with other classes, and may or may not
// appear more than once. The rules concern native classes only (script classes declare theirs
// through the scripting layer) and are kept in three containers keyed by class record:
//
//   RequiredComponentTable     class -> sorted list of the classes that must be present first
//   ConflictingComponentTable  class -> sorted list of the classes it may not share a GameObject with
//   MultipleComponentTypes     sorted list of the classes a GameObject may hold more than once
//
// Every list is sorted by record address (any fixed total order serves) and holds no duplicate.
// The tables are built once, on the first query, from the classes registered at that moment: a
// class inherits every requirement and conflict of its ancestors. Main thread only, no lock.
#include "Runtime/Memory/Containers/DynamicArray.h"

class Component;
class GameObject;
struct TypeRecord;

/// A sorted list of class records without duplicates.
using ComponentTypeList = dynamic_array<const TypeRecord*>;

/// The classes that must be on the GameObject before a component of `type` is added (and that a
/// destroy may not take away while it is there). A class without requirement gets an empty entry.
const ComponentTypeList& GetRequiredComponentTypes(const TypeRecord& type);
/// The classes whose components may not share a GameObject with one of `type`; an empty entry is
/// made for a class without conflicts.
const ComponentTypeList& GetConflictingComponentTypes(const TypeRecord& type);
/// True when `type` itself (not a base of it) may appear more than once on one GameObject.
bool IsMultipleComponentAllowed(const TypeRecord& type);
/// The first component of the GameObject, in list order, whose class derives from a class of the
/// conflict list of `type` (that list walked in its order for each component); null when none.
Component* FindConflictingComponent(const GameObject& gameObject, const TypeRecord& type);
/// True when `type`'s record is in the sorted list (binary search).
bool ComponentTypeListContains(const ComponentTypeList& list, const TypeRecord& type);

/// Fills the three containers from the required pair table, the conflict pairs and the classes
/// allowed more than once. Runs at most once: later calls return at once.
void BuildComponentTypeRules();
/// True once building has begun; never cleared.
bool AreComponentTypeRulesBuilt();
/// Puts `conflicting` into the conflict list of `type` and of every class derived from it; skipped
/// when either class is unregistered.
void RegisterConflictingComponentPair(const TypeRecord& type, const TypeRecord& conflicting);
