/*
 * Turns the required pair table and several lists of class names into sorted lists of class
 * records, then answers rule queries from them. A query first goes through EnsureBuilt, which
 * fills the containers once. Filling expands each requirement and conflict from a class to its
 * whole subtree, so a later lookup is one map access with no walk up the ancestors.
 * GameObject::CanAddComponent combines the conflict and multiplicity rules; requirements are only
 * reported, not enforced here. The containers are file-wide state, created on demand and destroyed
 * by the runtime clean-up callback.
 */
#include "Runtime/Objects/ComponentRules/ComponentTypeRules.h"

#include <algorithm>
#include <map>
#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/ComponentRules/RequiredComponentPairs.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace
{
using ComponentTypeTable = std::map<const TypeRecord*, ComponentTypeList>;

// Owned by this file and null before CreateContainers and after DestroyContainers. A std::map does
// not move its entries when others are inserted, so the list references handed out by the getters
// survive later queries.
ComponentTypeTable* s_RequiredComponentTable = nullptr;
ComponentTypeTable* s_ConflictingComponentTable = nullptr;
ComponentTypeList* s_MultipleComponentTypes = nullptr;
bool s_Built = false;

// Pairs with DeleteContainer: the block comes from AllocateMemory and the object is built in
// place, so a plain delete must not be used on it.
template <class T>
T* NewContainer()
{
    void* block = AllocateMemory(sizeof(T), alignof(T), kMemResource);
    return new (block) T();
}

// Runs the destructor by hand before the block is freed. The pointer is taken by reference and
// reset to null, which lets CreateContainers make a new container later.
template <class T>
void DeleteContainer(T*& container)
{
    if (container == nullptr)
        return;
    container->~T();
    FreeMemory(container, kMemResource);
    container = nullptr;
}

// Creates only what is missing, so repeated calls keep the existing contents. That is why the
// start-up callback, the build and the queries can each call it.
void CreateContainers(void*)
{
    if (s_RequiredComponentTable == nullptr)
        s_RequiredComponentTable = NewContainer<ComponentTypeTable>();
    if (s_ConflictingComponentTable == nullptr)
        s_ConflictingComponentTable = NewContainer<ComponentTypeTable>();
    if (s_MultipleComponentTypes == nullptr)
        s_MultipleComponentTypes = NewContainer<ComponentTypeList>();
}

// The built flag stays set: the tables are not filled again after a clean-up.
void DestroyContainers(void*)
{
    DeleteContainer(s_RequiredComponentTable);
    DeleteContainer(s_ConflictingComponentTable);
    DeleteContainer(s_MultipleComponentTypes);
}

RegisterRuntimeInitializeAndCleanup s_ComponentTypeRulesInit(&CreateContainers, &DestroyContainers, 0, nullptr);

// After this call the three container pointers are not null, which the getters rely on when they
// dereference them.
void EnsureBuilt()
{
    if (!s_Built)
        BuildComponentTypeRules();
    // A query before the start-up callbacks ran (or after the clean-up) still gets containers.
    CreateContainers(nullptr);
}

/// Inserts at the sorted place; a record already there is dropped.
void InsertSorted(ComponentTypeList& list, const TypeRecord* type)
{
    const TypeRecord** place = std::lower_bound(list.begin(), list.end(), type);
    if (place != list.end() && *place == type)
        return;
    // The index is taken before push_back, which may reallocate and invalidate `place`.
    const size_t index = size_t(place - list.begin());
    list.push_back(type);
    // Moves the appended record to its sorted place. With addresses 10, 30, 40 and a new 20, the
    // index is 1, the list becomes 10, 30, 40, 20, and the rotation gives 10, 20, 30, 40.
    std::rotate(list.begin() + index, list.end() - 1, list.end());
}

bool IsRegistered(const TypeRecord* type)
{
    return type != nullptr && type->HasRuntimeIndex();
}

/// Puts `value` into the list of `type` and of every class derived from it, abstract ones too.
void InsertForSubtree(ComponentTypeTable& table, const TypeRecord& type, const TypeRecord& value)
{
    dynamic_array<const TypeRecord*> derived(kMemTempAlloc);
    FindDerivedTypes(type, derived, false);
    for (const TypeRecord* each : derived)
        InsertSorted(table[each], &value);
}

// A name without a record is skipped silently. Only the first class gets the conflict; the
// opposite direction needs a call of its own.
void RegisterConflict(const char* typeName, const char* conflictingName)
{
    const TypeRecord* type = FindTypeByName(typeName);
    const TypeRecord* conflicting = FindTypeByName(conflictingName);
    if (type != nullptr && conflicting != nullptr)
        RegisterConflictingComponentPair(*type, *conflicting);
}

// Registers every combination of the two lists: four types against three conflicting classes make
// twelve calls.
void RegisterConflicts(std::initializer_list<const char*> types, std::initializer_list<const char*> conflicting)
{
    for (const char* type : types)
        for (const char* other : conflicting)
            RegisterConflict(type, other);
}

// These names apply to exactly the class named, since no subtree is walked for them. A derived
// class that may be repeated needs its own entry.
constexpr const char* kMultipleComponentTypeNames[] = {"SpringJoint2D", "DistanceJoint2D", "FixedJoint2D",
    "FrictionJoint2D", "HingeJoint2D", "RelativeJoint2D", "TargetJoint2D", "SliderJoint2D", "WheelJoint2D",
    "ConstantForce2D", "HingeJoint", "FixedJoint", "CharacterJoint", "ConfigurableJoint", "SpringJoint",
    "AudioSource", "VideoPlayer", "OffMeshLink", "Skybox", "MonoBehaviour", "NetworkView", "BoxCollider",
    "SphereCollider", "CapsuleCollider", "MeshCollider", "CircleCollider2D", "BoxCollider2D", "EdgeCollider2D",
    "PolygonCollider2D", "CapsuleCollider2D"};
}

void BuildComponentTypeRules()
{
    if (s_Built)
        return;
    // Set before the work starts, so a query made while the containers are being filled does not
    // begin a second build.
    s_Built = true;
    CreateContainers(nullptr);
    s_RequiredComponentTable->clear();
    s_ConflictingComponentTable->clear();
    s_MultipleComponentTypes->clear();

    size_t pairCount = 0;
    const RequiredComponentPair* pairs = GetRequiredComponentPairTable(pairCount);
    for (size_t row = 0; row < pairCount; ++row)
    {
        // Both ends need a runtime index. A requirement is stored as named and not followed
        // further: a class that requires Rigidbody does not also receive what Rigidbody requires.
        if (!IsRegistered(pairs[row].component) || !IsRegistered(pairs[row].required))
            continue;
        // The walk covers the class itself: it is the first of its own subtree.
        InsertForSubtree(*s_RequiredComponentTable, *pairs[row].component, *pairs[row].required);
    }

    RegisterConflicts({"MeshFilter"}, {"TextMesh"});
    RegisterConflicts({"TextMesh"}, {"MeshFilter"});
    RegisterConflicts({"MeshFilter", "MeshRenderer"}, {"SpriteRenderer"});
    RegisterConflicts({"SpriteRenderer"}, {"MeshFilter", "MeshRenderer"});
    RegisterConflicts({"Rigidbody", "Collider", "Joint", "ConstantForce"}, {"Rigidbody2D", "Collider2D", "Joint2D"});
    RegisterConflicts({"Rigidbody2D", "Collider2D", "Joint2D"}, {"Rigidbody", "Collider", "Joint", "ConstantForce"});
    // These two calls have no mirrored partner. An Effector2D refuses a Rigidbody, but the list of
    // Rigidbody does not name Effector2D. Effector2D also names itself, so one effector keeps out
    // a second of any kind.
    RegisterConflicts({"PhysicsUpdateBehaviour2D"}, {"Rigidbody", "Collider", "Joint"});
    RegisterConflicts({"Effector2D"}, {"Rigidbody", "Collider", "Effector2D"});
    RegisterConflicts({"MeshFilter", "MeshRenderer", "SpriteRenderer"}, {"TilemapRenderer"});
    RegisterConflicts({"TilemapRenderer"}, {"MeshFilter", "MeshRenderer", "SpriteRenderer"});

    for (const char* name : kMultipleComponentTypeNames)
    {
        const TypeRecord* type = FindTypeByName(name);
        if (IsRegistered(type))
            InsertSorted(*s_MultipleComponentTypes, type);
    }
}

bool AreComponentTypeRulesBuilt()
{
    return s_Built;
}

void RegisterConflictingComponentPair(const TypeRecord& type, const TypeRecord& conflicting)
{
    if (!IsRegistered(&type) || !IsRegistered(&conflicting))
        return;
    // Makes the containers without starting a build, because the build itself arrives here through
    // RegisterConflict.
    CreateContainers(nullptr);
    InsertForSubtree(*s_ConflictingComponentTable, type, conflicting);
}

bool ComponentTypeListContains(const ComponentTypeList& list, const TypeRecord& type)
{
    // Depends on the address order kept by InsertSorted, and matches the exact record: a base
    // class in the list does not count for its derived classes.
    return std::binary_search(list.begin(), list.end(), &type);
}

const ComponentTypeList& GetRequiredComponentTypes(const TypeRecord& type)
{
    EnsureBuilt();
    // The subscript inserts an empty list for a class that has none, so the returned reference is
    // valid for any class.
    return (*s_RequiredComponentTable)[&type];
}

const ComponentTypeList& GetConflictingComponentTypes(const TypeRecord& type)
{
    EnsureBuilt();
    return (*s_ConflictingComponentTable)[&type];
}

bool IsMultipleComponentAllowed(const TypeRecord& type)
{
    EnsureBuilt();
    return ComponentTypeListContains(*s_MultipleComponentTypes, type);
}

Component* FindConflictingComponent(const GameObject& gameObject, const TypeRecord& type)
{
    const ComponentTypeList& conflicts = GetConflictingComponentTypes(type);
    if (conflicts.empty())
        return nullptr;
    // Components form the outer loop, so the answer follows the GameObject's order and not the
    // address order of the conflict list.
    for (const ComponentPair& pair : gameObject.GetComponentPairs())
    {
        for (const TypeRecord* conflicting : conflicts)
        {
            // Tests both ends of the subtree's index range with one unsigned comparison. For a
            // conflicting class at index 40 with a count of 5, indexes 40 to 44 give 0 to 4 and
            // match, while 39 wraps to a huge value and does not.
            if (pair.typeIndex - conflicting->runtimeTypeIndex < conflicting->descendantCount)
                return pair.component;
        }
    }
    return nullptr;
}

bool GameObject::CanAddComponent(const TypeRecord* type) const
{
    if (type == nullptr)
        return false;
    // A component already present blocks the addition only when the class is not in the multiple
    // list. Missing required classes do not make the answer false.
    if (FindComponentOfType(*this, *type) != nullptr && !IsMultipleComponentAllowed(*type))
        return false;
    return FindConflictingComponent(*this, *type) == nullptr;
}
