/*
 * Resolves animation curves to places in live objects in two stages. Names are first hashed into a
 * GenericBinding, which a registered handler or the built-in Animator attributes may claim by
 * setting its customType. Binding then follows that customType to a handler, or finds the target
 * object and searches a sorted table of its class's fields for the hash. Tables are built from a
 * type tree on first use and shared by later objects of the same class; script tables are dropped
 * when assemblies load. One global registry holds the tables and handlers, and must be created
 * before anything binds.
 */
#include "Runtime/Animation/Binding/AnimationBindingRegistry.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Animation/Binding/BuiltinAnimatorAttributes.h"
#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Hashing/Crc32.h"
#include "Runtime/Memory/Hashing/PropertyNameId.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingClassMaps.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/MessageParameterTypes.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/ObjectScriptingServices.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeNode.h"
#include "Runtime/Animation/Binding/TypeTreeCache.h"

namespace
{
// Null before CreateAnimationBindingRegistry and after CleanupAnimationBindingRegistry.
AnimationBindingRegistry* s_Registry = nullptr;

// Type-tree meta flag of a field animation must not touch.
constexpr uint32_t kMetaFlagNotAnimatable = 0x800000;
// Marks a field without a parent path, for which AddFieldBindings starts a new hash instead of
// appending a dot.
constexpr uint32_t kNoPathState = 0xFFFFFFFFu;
// The runtime's type code of a class-typed field.
constexpr int kScriptingTypeKindClass = 18;

void DropScriptBindingTablesOnReload()
{
    if (s_Registry != nullptr)
        s_Registry->DropScriptBindingTables();
}

bool IsTypeNamed(const char* type, const char* name)
{
    return type != nullptr && std::strcmp(type, name) == 0;
}

const TypeRecord* FloatValueType()
{
    return MessageParameterType(kFloatParameterID);
}

const TypeRecord* BoolValueType()
{
    return MessageParameterType(kBoolParameterID);
}

// Null and empty text both give 0, so a path hash of 0 stands for the root itself; BindTables
// relies on this.
uint32_t HashText(const char* text)
{
    return text != nullptr && text[0] != '\0' ? Crc32OfText(text) : 0u;
}

// The binding's MonoBehaviour: the behaviour on the GameObject that runs the script of the ID.
Object* FindScriptBehaviour(const GenericBinding& binding, GameObject& gameObject)
{
    Object* script = binding.script != 0 ? FindObjectByInstanceID(binding.script, false) : nullptr;
    // An instance ID can belong to any kind of object, so the type is checked before the object is
    // used as a script.
    if (script == nullptr || !script->IsDerivedFrom(*MonoScript::GetClassTypeRecord()))
        return nullptr;
    return gameObject.FindComponentOrScript(*MonoBehaviour::GetClassTypeRecord(), script);
}

// All script behaviours share the MonoBehaviour type ID, so they are told apart by script. The
// GameObject is its own target, and any other type is looked up among its components.
Object* FindBindingTarget(const GenericBinding& binding, GameObject& gameObject)
{
    if (binding.typeID == MonoBehaviour::GetClassTypeRecord()->persistentTypeID)
        return FindScriptBehaviour(binding, gameObject);
    const TypeRecord* type = FindTypeByPersistentID(binding.typeID);
    if (type == nullptr)
        return nullptr;
    if (type == GameObject::GetClassTypeRecord())
        return &gameObject;
    return FindComponentOfType(gameObject, *type);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Tables

const TypeRecord* TypeBindingTable::Bind(uint32_t attributeHash, bool isPPtrCurve, Object& target, uint8_t* base,
    BoundCurve& out) const
{
    const TypeBindingEntry* first = Entries();
    const TypeBindingEntry* last = first + count;
    // Relies on the order made by Create. If two fields share a hash, the first of them is found.
    const TypeBindingEntry* found = std::lower_bound(first, last, attributeHash,
        [](const TypeBindingEntry& entry, uint32_t hash) { return entry.hash < hash; });
    if (found == last || found->hash != attributeHash)
    {
        out.kind = kBindUnbound;
        return nullptr;
    }
    out.targetObject = &target;
    out.targetAddress = base + found->offset;
    out.kind = found->kind;
    out.handler = nullptr;
    // The curve and the field must agree: an object-reference curve binds only a reference field,
    // and a float curve only a float or bool field. Any other pair falls through and is undone
    // below.
    if (isPPtrCurve && found->kind == kBindObjectReference)
        return found->valueClass;
    if (!isPPtrCurve && found->kind == kBindFloat)
        return FloatValueType();
    if (!isPPtrCurve && found->kind == kBindBool)
        return BoolValueType();
    out.targetAddress = nullptr;
    out.kind = kBindUnbound;
    out.targetObject = nullptr;
    return nullptr;
}

TypeBindingTable* TypeBindingTable::Create(ScriptingClassPtr key, const TypeRecord* type, dynamic_array<TypeBindingEntry>& entries)
{
    // The stable sort keeps fields with equal hashes in tree order, so Bind settles on the same
    // one every time.
    std::stable_sort(entries.begin(), entries.end(),
        [](const TypeBindingEntry& a, const TypeBindingEntry& b) { return a.hash < b.hash; });
    // The header and the entries share one block, with the entries directly behind the header,
    // where Entries() looks for them. One free therefore releases both.
    const size_t bytes = sizeof(TypeBindingTable) + entries.size() * sizeof(TypeBindingEntry);
    void* block = AllocateMemory(bytes, kTypeBindingTableAlignment, kMemAnimation, kAllocateOptionNone, __FILE__, __LINE__);
    TypeBindingTable* table = new (block) TypeBindingTable{key, type, static_cast<uint32_t>(entries.size())};
    // An empty array may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!entries.empty())
        std::memcpy(table->Entries(), entries.data(), entries.size() * sizeof(TypeBindingEntry));
    return table;
}

void TypeBindingTable::Destroy(TypeBindingTable* table)
{
    // No destructor is needed, as a table holds only plain values. The label must be the one
    // Create allocated with.
    FreeMemory(table, kMemAnimation);
}

// Visits the node and then everything below it. The hash state is passed by value, so siblings all
// continue from their parent's state: below "m_Color" the child "r" gets the hash of "m_Color.r",
// the same as hashing the whole text.
void AddFieldBindings(TypeTreeIterator node, ScriptingObjectPtr instance, uint32_t parentState,
    dynamic_array<TypeBindingEntry>& entries)
{
    const char* name = node.Name() != nullptr ? node.Name() : "";
    uint32_t state = parentState;
    if (state != kNoPathState)
        state = Crc32Update(state, ".", 1);
    else
        state = Crc32Begin();
    state = Crc32Update(state, name, std::strlen(name));
    // The finished hash is kept apart from the running state, because the children must continue
    // from the unfinished one.
    const uint32_t hash = Crc32End(state);

    const TypeTreeNode& record = node.GetNode();
    const uint32_t offset = static_cast<uint32_t>(node.ByteOffset());
    // An offset of -1 (none recorded) has bit 31 set too: a script's reference field records none,
    // as its value passes through a temporary, yet it is a candidate.
    const bool managedField = (offset & kManagedOffsetBit) != 0;
    // Without a recorded offset a float or bool cannot be bound: clearing bit 31 of -1 would leave
    // the bogus offset 0x7FFFFFFF.
    const bool recorded = node.ByteOffset() != -1;
    const char* type = node.Type();
    const bool animatable = (record.m_MetaFlag & kMetaFlagNotAnimatable) == 0;
    uint32_t kind = kBindUnbound;
    // A UInt8 counts as a bool only when its meta flag says so; a plain byte field stays unbound.
    if (IsTypeNamed(type, "float"))
        kind = kBindFloat;
    else if (IsTypeNamed(type, "bool") || (IsTypeNamed(type, "UInt8") && (record.m_MetaFlag & kMetaFlagTreatAsBool) != 0))
        kind = kBindBool;

    // A script table takes only fields with bit 31 set, a class table only those without. A native
    // field with offset -1 is thus skipped as well.
    if (managedField == (instance != nullptr))
    {
        if (animatable && kind != kBindUnbound && recorded)
            entries.push_back(TypeBindingEntry{hash, offset & ~kManagedOffsetBit, kind, nullptr});
        else if (instance != nullptr && animatable && kind == kBindUnbound && node.Parent().Parent().IsNull())
        {
            // A top-level script field that holds an engine object of a native class.
            const ScriptingClassPtr klass = GetManagedObjectClass(instance);
            // The tree says nothing about the class of the reference, so the field is looked up by
            // name in the managed class. Every step may give null, which simply leaves the field
            // out.
            const ScriptingFieldPtr field = klass != nullptr ? GetScriptingClassFieldByName(klass, name) : nullptr;
            const ScriptingTypePtr fieldType = field != nullptr ? GetScriptingFieldType(field) : nullptr;
            if (fieldType != nullptr && GetScriptingTypeKind(fieldType) == kScriptingTypeKindClass)
            {
                const TypeRecord* native = GetNativeTypeForScriptingClass(GetScriptingClassFromType(fieldType));
                // The offset comes from the scripting runtime, because the tree has none for a
                // reference field. It already counts from the managed instance and needs no bit
                // cleared.
                const int fieldOffset = GetScriptingFieldOffset(field);
                // Fields typed as plain Object or as a script behaviour are left out; only more
                // specific native classes get an entry.
                if (native != nullptr && native != Object::GetClassTypeRecord() &&
                    native != MonoBehaviour::GetClassTypeRecord() && fieldOffset != -1)
                    entries.push_back(TypeBindingEntry{hash, static_cast<uint32_t>(fieldOffset), kBindObjectReference, native});
            }
        }
    }
    // Children are visited even when the node itself gave no entry. This is how the floats inside
    // a struct field are found.
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
        AddFieldBindings(child, instance, state, entries);
}

TypeBindingTable* BuildTypeBindingTable(Object& target, ScriptingObjectPtr instance, ScriptingClassPtr key)
{
    TypeTree* tree = TypeTreeCache::GenerateTree(target);
    dynamic_array<TypeBindingEntry> entries(kMemTempAlloc);
    for (TypeTreeIterator field = tree->Root().FirstChild(); !field.IsNull(); field = field.Next())
        AddFieldBindings(field, instance, kNoPathState, entries);
    // The entries hold hashes, offsets and type records but nothing that points into the tree, so
    // it can go before the table is made.
    TypeTreeCache::DestroyTree(tree);
    return TypeBindingTable::Create(key, target.GetTypeRecord(), entries);
}

// ---------------------------------------------------------------------------------------------
// Registry

AnimationBindingRegistry::AnimationBindingRegistry()
    : m_ActiveStateAttribute(Crc32OfText("m_IsActive"))
{
    // One empty slot per runtime type; ClassTableOf fills a slot when an object of that class is
    // first bound.
    m_ClassTables.resize_initialized(GetTypeRegistry()->GetRuntimeTypeCount(), nullptr);
}

// Frees the tables but not the handlers, which are only borrowed and must stay alive while
// registered.
AnimationBindingRegistry::~AnimationBindingRegistry()
{
    for (TypeBindingTable* table : m_ClassTables)
        if (table != nullptr)
            TypeBindingTable::Destroy(table);
    DropScriptBindingTables();
}

// Registering several types under one index adds an entry for each, while the slot keeps only the
// handler given last.
void AnimationBindingRegistry::RegisterHandler(const TypeRecord& type, int32_t index, const CustomFloatPropertyBinding* handler)
{
    if (index < 0 || index >= kBindingHandlerSlots)
        return;
    m_HandlerEntries.push_back(HandlerEntry{&type, index});
    m_Handlers[index] = handler;
}

void AnimationBindingRegistry::UnregisterHandler(const TypeRecord& type, int32_t index)
{
    if (index < 0 || index >= kBindingHandlerSlots)
        return;
    // Empties the slot for every type registered under this index. Entries of other types stay in
    // the list, and CreateGenericBinding skips them while the slot is null.
    m_Handlers[index] = nullptr;
    size_t kept = 0;
    // Compacts in place and keeps the order, which matters because CreateGenericBinding takes the
    // first handler that accepts.
    for (const HandlerEntry& entry : m_HandlerEntries)
        if (entry.type != &type || entry.index != index)
            m_HandlerEntries[kept++] = entry;
    while (m_HandlerEntries.size() > kept)
        m_HandlerEntries.pop_back();
}

const CustomFloatPropertyBinding* AnimationBindingRegistry::GetHandler(int32_t index) const
{
    return index >= 0 && index < kBindingHandlerSlots ? m_Handlers[index] : nullptr;
}

void AnimationBindingRegistry::CreateGenericBinding(const char* path, const TypeRecord& type, int32_t scriptInstanceID,
    const char* attribute, bool isPPtrCurve, GenericBinding& out) const
{
    out.path = HashText(path);
    out.attribute = HashText(attribute);
    out.script = scriptInstanceID;
    out.typeID = type.persistentTypeID;
    // Zero means no handler, so the binding goes through the tables unless something below claims
    // it.
    out.customType = 0;
    out.isPPtrCurve = isPPtrCurve ? 1 : 0;
    if (!isPPtrCurve && IsAnimatorType(type))
    {
        const int32_t builtin = GetBuiltinAnimatorAttributeIndex(out.attribute);
        if (builtin >= 0)
        {
            // From here on the attribute is a built-in index and no longer a text hash; customType
            // tells readers which of the two it is.
            out.attribute = static_cast<uint32_t>(builtin);
            out.customType = kCustomTypeAnimatorBuiltin;
            return;
        }
    }
    for (const HandlerEntry& entry : m_HandlerEntries)
    {
        const CustomFloatPropertyBinding* handler = m_Handlers[entry.index];
        // A handler registered for a base class also serves the classes derived from it.
        if (handler == nullptr || !type.IsDerivedFrom(*entry.type))
            continue;
        // Handlers work on a copy, so one that refuses cannot spoil the hash for the next handler
        // or for the table search.
        uint32_t generated = out.attribute;
        if (handler->GenerateBinding(attribute != nullptr ? attribute : "", isPPtrCurve, generated))
        {
            out.attribute = generated;
            out.customType = static_cast<uint8_t>(entry.index);
            return;
        }
    }
}

void AnimationBindingRegistry::CreateTransformBinding(const char* path, uint32_t transformKind, GenericBinding& out)
{
    out.path = HashText(path);
    // Holds the kind itself, not a hash of a name.
    out.attribute = transformKind;
    out.script = 0;
    out.typeID = kTransformPersistentID;
    out.customType = 0;
    out.isPPtrCurve = 0;
}

const TypeRecord* AnimationBindingRegistry::BindThroughHandler(const GenericBinding& binding, Transform& transform,
    BoundCurve& out) const
{
    GameObject* gameObject = transform.GetGameObjectPtr();
    Object* target = gameObject != nullptr ? FindBindingTarget(binding, *gameObject) : nullptr;
    const CustomFloatPropertyBinding* handler = GetHandler(binding.customType);
    if (target == nullptr || handler == nullptr)
        return nullptr;
    // Everything is prepared in a local and copied to the output only on success, so a refusal
    // leaves the caller's curve as it was.
    BoundCurve prepared;
    prepared.kind = binding.customType;
    prepared.handler = handler;
    prepared.targetObject = target;
    CustomBoundCurve custom = prepared.AsCustomBoundCurve();
    custom.attribute = binding.attribute;
    const TypeRecord* valueType = handler->BindValue(*target, binding.attribute, custom);
    if (valueType == nullptr)
        return nullptr;
    // The handler may replace the attribute, for example with an index of its own, and may
    // redirect the curve to another object. A null target falls back to the one found here.
    prepared.handlerAttribute = custom.attribute;
    prepared.targetObject = custom.target != nullptr ? custom.target : target;
    out = prepared;
    return valueType;
}

const TypeRecord* AnimationBindingRegistry::BindGenericCurve(const GenericBinding& binding, Transform& transform, BoundCurve& out)
{
    return BindTables(binding, transform, false, out);
}

const TypeRecord* AnimationBindingRegistry::BindGenericPPtrCurve(const GenericBinding& binding, Transform& transform, BoundCurve& out)
{
    return BindTables(binding, transform, true, out);
}

// The order of the cases matters: handlers come first, then the GameObject's active state, the
// Animator's own curves, scripts, and last the class tables. Each case returns, so a binding never
// falls from one into the next after a failure.
const TypeRecord* AnimationBindingRegistry::BindTables(const GenericBinding& binding, Transform& transform, bool isPPtrCurve,
    BoundCurve& out)
{
    if (binding.customType >= kBindFirstHandler && binding.customType <= kBindLastHandler)
    {
        const TypeRecord* bound = BindThroughHandler(binding, transform, out);
        // BindThroughHandler leaves the output untouched when it fails, so the kind is cleared
        // here to keep a stale binding from being used.
        if (bound == nullptr)
            out.kind = kBindUnbound;
        return bound;
    }
    GameObject* gameObject = transform.GetGameObjectPtr();
    out.kind = kBindUnbound;
    if (gameObject == nullptr)
        return nullptr;
    if (binding.typeID == GameObject::GetClassTypeRecord()->persistentTypeID)
    {
        // The root's own active state is never animated: it would switch the animator off.
        if (isPPtrCurve || binding.attribute != m_ActiveStateAttribute || binding.path == 0)
            return nullptr;
        // The address is the GameObject itself rather than a byte within it, and the separate kind
        // marks that difference.
        out.targetAddress = gameObject;
        out.kind = kBindGameObjectActive;
        out.handler = nullptr;
        out.targetObject = gameObject;
        return BoolValueType();
    }
    // The Animator writes its own curves (root motion, muscles, parameters): they are typed float
    // and stay unbound here.
    if (binding.customType == kCustomTypeAnimatorBuiltin || binding.typeID == kAnimatorPersistentID)
        return isPPtrCurve ? nullptr : FloatValueType();
    if (binding.typeID == MonoBehaviour::GetClassTypeRecord()->persistentTypeID)
    {
        Object* behaviour = FindScriptBehaviour(binding, *gameObject);
        if (behaviour == nullptr)
            return nullptr;
        // A behaviour may have no managed instance, in which case there is neither a class to look
        // up nor memory to bind to.
        const ScriptingObjectPtr instance = GetScriptingGCHandleRecordTarget(behaviour->GetManagedWrapperHandle());
        const ScriptingClassPtr klass = instance != nullptr ? GetManagedObjectClass(instance) : nullptr;
        if (klass == nullptr)
            return nullptr;
        TypeBindingTable* table = ScriptTableOf(*behaviour, instance, klass);
        // Script offsets count from the managed instance, so that is the base, while the behaviour
        // is recorded as the target object.
        return table->Bind(binding.attribute, isPPtrCurve, *behaviour, reinterpret_cast<uint8_t*>(instance), out);
    }
    Object* target = FindBindingTarget(binding, *gameObject);
    if (target == nullptr)
        return nullptr;
    TypeBindingTable* table = ClassTableOf(*target);
    if (table == nullptr)
        return nullptr;
    // Class table offsets count from the native object, so here target and base are the same
    // object.
    return table->Bind(binding.attribute, isPPtrCurve, *target, reinterpret_cast<uint8_t*>(target), out);
}

// The first object of a class serves as the sample from which the table is built; later objects
// reuse it, since offsets are the same throughout a class.
TypeBindingTable* AnimationBindingRegistry::ClassTableOf(Object& target)
{
    // Keyed by the object's own class: a derived object's layout says nothing of its base's.
    const TypeRecord* type = target.GetTypeRecord();
    if (type == nullptr || !type->HasRuntimeIndex())
        return nullptr;
    const size_t index = type->runtimeTypeIndex;
    // Types may have been added since the constructor sized the array. With index 120 and a type
    // count of 100 it grows to 121 slots.
    if (index >= m_ClassTables.size())
        m_ClassTables.resize_initialized(std::max<size_t>(index + 1, GetTypeRegistry()->GetRuntimeTypeCount()), nullptr);
    // Without a managed instance or key, only native fields are collected.
    if (m_ClassTables[index] == nullptr)
        m_ClassTables[index] = BuildTypeBindingTable(target, nullptr, nullptr);
    return m_ClassTables[index];
}

// A linear search by class pointer, so behaviours of the same script share one table. The pointers
// mean something only until the next assembly load, which is why the tables are dropped then.
TypeBindingTable* AnimationBindingRegistry::ScriptTableOf(Object& behaviour, ScriptingObjectPtr instance, ScriptingClassPtr klass)
{
    for (TypeBindingTable* table : m_ScriptTables)
        if (table->key == klass)
            return table;
    TypeBindingTable* table = BuildTypeBindingTable(behaviour, instance, klass);
    m_ScriptTables.push_back(table);
    return table;
}

// Only looks: unlike ClassTableOf it never builds a table, so it returns null for a class not
// bound yet.
const TypeBindingTable* AnimationBindingRegistry::FindClassTable(const TypeRecord& type) const
{
    return type.HasRuntimeIndex() && type.runtimeTypeIndex < m_ClassTables.size() ? m_ClassTables[type.runtimeTypeIndex] : nullptr;
}

void AnimationBindingRegistry::DropScriptBindingTables()
{
    for (TypeBindingTable* table : m_ScriptTables)
        TypeBindingTable::Destroy(table);
    m_ScriptTables.clear();
    m_ScriptTables.shrink_to_fit();
}

// ---------------------------------------------------------------------------------------------
// The process-wide instance

AnimationBindingRegistry* GetAnimationBindingRegistry()
{
    return s_Registry;
}

void CreateAnimationBindingRegistry()
{
    // Must come before the constructor, which already hashes "m_IsActive".
    BuildCrc32Table();
    if (s_Registry != nullptr)
        return;
    void* block = AllocateMemory(sizeof(AnimationBindingRegistry), alignof(AnimationBindingRegistry), kMemAnimation,
        kAllocateOptionNone, __FILE__, __LINE__);
    // Constructed in place in labelled memory, so CleanupAnimationBindingRegistry has to call the
    // destructor and free the block itself. A second create call returns above and keeps the first
    // registry with its handlers.
    s_Registry = new (block) AnimationBindingRegistry();
    // Managed classes and field offsets die with the assemblies: every load starts the script
    // tables afresh. A full list refuses the entry with its own message.
    GetCallbackRegistry().assembliesLoaded.Register(&DropScriptBindingTablesOnReload);
}

void CleanupAnimationBindingRegistry()
{
    if (s_Registry == nullptr)
        return;
    // Unhooked first, so no reload can call into a registry that is being destroyed.
    GetCallbackRegistry().assembliesLoaded.Unregister(&DropScriptBindingTablesOnReload);
    s_Registry->~AnimationBindingRegistry();
    FreeMemory(s_Registry, kMemAnimation);
    s_Registry = nullptr;
}

bool IsAnimatorBuiltinBinding(const GenericBinding& binding)
{
    const TypeRecord* type = FindTypeByPersistentID(binding.typeID);
    // Both tests are needed, and a type ID that is not registered counts as no match.
    return type != nullptr && IsAnimatorType(*type) && binding.customType == kCustomTypeAnimatorBuiltin;
}

bool BindCurveThroughRegistry(const CurveID& curve, Transform& transform, BoundCurve& out)
{
    AnimationBindingRegistry* registry = GetAnimationBindingRegistry();
    if (registry == nullptr || curve.type == nullptr)
        return false;
    // A curve without a script gets ID 0, which FindScriptBehaviour reads as no script.
    const int32_t scriptID = curve.script != nullptr ? curve.script->GetInstanceID() : 0;
    GenericBinding binding;
    registry->CreateGenericBinding(curve.path, *curve.type, scriptID, curve.attribute, false, binding);
    // For an Animator curve the value type is non-null while out.kind stays kBindUnbound, so true
    // alone does not mean there is an address to write to.
    return registry->BindGenericCurve(binding, transform, out) != nullptr;
}
