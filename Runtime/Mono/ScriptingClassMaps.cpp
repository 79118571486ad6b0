/*
 * Holds two tables between native type records and managed classes: an array of classes indexed by
 * runtime type index, and a list of class and record pairs searched by class address.
 * RebuildScriptingClassMaps fills both by looking up engine classes by name, then sorts the pairs
 * and drops duplicates, which the binary search relies on. While the tables are empty, the lookups
 * that read them answer null. The built-in values are also compared directly, and
 * GetNativeTypeForScriptingClass bypasses the tables by climbing the managed bases and asking the
 * registry by name.
 */
#include "Runtime/Mono/ScriptingClassMaps.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Objects/Messages/MessageParameterIdentities.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace
{
// Several pairs may name one class while the list is being filled; the rebuild leaves one for
// each.
struct ScriptingClassTypePair
{
    ScriptingClassPtr klass;
    const TypeRecord* type;
    /// Place in append order, which breaks ties between pairs of one class.
    size_t order;
};

struct ScriptingClassMaps
{
    // Indexed by runtimeTypeIndex; null where neither the type nor a base has a class.
    dynamic_array<ScriptingClassPtr> classByType{kMemMono};
    // In append order during a rebuild, then sorted by class address.
    dynamic_array<ScriptingClassTypePair> typeByClass{kMemMono};
};

ScriptingClassMaps& ClassMaps()
{
    static ScriptingClassMaps maps;
    return maps;
}

constexpr const char* kQueltEngineNamespaces[] = {"QueltEngine", "QueltEngine.Audio", "QueltEngine.Playables",
    "QueltEngine.Playables.Audio", "QueltEngine.U2D", "QueltEngine.AI", "QueltEngine.Profiling", "QueltEngine.XR",
    "QueltEngine.Rendering", "QueltEngine.Tilemaps", "QueltEngine.Video", "QueltEngine.Animations"};
// The engine's classes are split over its module assemblies; together they stand for the one
// engine assembly that class lookups by engine name search.
constexpr const char* kQueltEngineAssemblies[] = {kCoreModuleAssemblyName, kGridModuleAssemblyName, kTilemapModuleAssemblyName,
    kPhysicsModuleAssemblyName, kPhysics2DModuleAssemblyName,
    kAIModuleAssemblyName, kTerrainModuleAssemblyName, kClothModuleAssemblyName, kTerrainPhysicsModuleAssemblyName,
    kDirectorModuleAssemblyName, kAnimationModuleAssemblyName, kTextRenderingModuleAssemblyName, kUIModuleAssemblyName,
    kAudioModuleAssemblyName, kJSONSerializeModuleAssemblyName, kWebRequestModuleAssemblyName, kIMGUIModuleAssemblyName,
    kParticlesLegacyModuleAssemblyName, kParticleSystemModuleAssemblyName, kVideoModuleAssemblyName, kConnectModuleAssemblyName,
    kNetworkingAssemblyName, kWebRequestTextureModuleAssemblyName, kWebRequestAudioModuleAssemblyName,
    kWebRequestWWWModuleAssemblyName};

// The record at runtime index 0 serves as the root of the engine types. The walks over bases stop
// before it, so they do not fall back to the root's own class.
const TypeRecord* ObjectTypeRecord()
{
    TypeRegistry* registry = GetTypeRegistry();
    return registry != nullptr ? registry->GetTypeByRuntimeIndex(0) : nullptr;
}

ScriptingClassPtr ManagedObjectClass()
{
    return GetCoreScriptingClasses().Class(kCoreRowObject);
}

// False when either class is null, so callers can pass a failed lookup straight in.
bool DerivesFromClass(ScriptingClassPtr klass, ScriptingClassPtr base)
{
    return klass != nullptr && base != nullptr && IsScriptingSubclassOfNoInterfaces(klass, base);
}

// The built-in value records and their core library classes.
struct BuiltinValueClass
{
    const char* recordName;
    // A function, not a class pointer: the table can then be initialized before the runtime is
    // there to be asked.
    ScriptingClassPtr (*klass)();
};
const BuiltinValueClass kBuiltinValueClasses[] = {
    {"int", [] { return static_cast<ScriptingClassPtr>(GetManagedRuntimeApi().mono_get_int32_class()); }},
    {"bool", [] { return static_cast<ScriptingClassPtr>(GetManagedRuntimeApi().mono_get_boolean_class()); }},
    {"float", [] { return static_cast<ScriptingClassPtr>(GetManagedRuntimeApi().mono_get_single_class()); }},
    {"double", [] { return static_cast<ScriptingClassPtr>(GetManagedRuntimeApi().mono_get_double_class()); }},
};
} // namespace

ScriptingClassPtr FindQueltEngineClass(const char* name)
{
    // Namespaces form the outer loop, so a class in "QueltEngine" from whichever listed assembly
    // wins over one of the same name in "QueltEngine.Audio". A name with no class costs the full
    // 12 × 25 = 300 lookups.
    for (const char* nameSpace : kQueltEngineNamespaces)
        for (const char* assembly : kQueltEngineAssemblies)
            if (ScriptingClassPtr klass = FindScriptingClass(assembly, nameSpace, name))
                return klass;
    return nullptr;
}

ScriptingClassPtr FindScriptingClassForTypeRecord(const TypeRecord* type, ScriptingClassPtr baseClass)
{
    const TypeRecord* objectRecord = ObjectTypeRecord();
    for (; type != nullptr && type != objectRecord; type = type->base)
    {
        ScriptingClassPtr klass = FindQueltEngineClass(type->className);
        // A class that merely shares the name without deriving from `baseClass` is passed over,
        // and the walk goes on to the native base.
        if (DerivesFromClass(klass, baseClass))
            return klass;
    }
    return nullptr;
}

void ClearScriptingClassMaps()
{
    ClassMaps().classByType.clear();
    ClassMaps().typeByClass.clear();
}

void RebuildScriptingClassMaps()
{
    ScriptingClassMaps& maps = ClassMaps();
    // Cleared before the registry is checked, so a rebuild that cannot run leaves empty tables,
    // not stale classes.
    ClearScriptingClassMaps();
    TypeRegistry* registry = GetTypeRegistry();
    const TypeRecord* objectRecord = ObjectTypeRecord();
    if (registry == nullptr || objectRecord == nullptr)
        return;
    dynamic_array<const TypeRecord*> types(kMemTempAlloc);
    registry->FindDerivedTypes(*objectRecord, types, false);
    // Null-filled, so a runtime type that is not visited below reads as having no class.
    maps.classByType.resize_initialized(registry->GetRuntimeTypeCount(), nullptr);

    ScriptingClassPtr baseClass = FindScriptingClass(kCoreModuleAssemblyName, "QueltEngine", "Object");
    for (const TypeRecord* type : types)
    {
        ScriptingClassPtr own = FindQueltEngineClass(type->className);
        const bool ownDerives = DerivesFromClass(own, baseClass);
        // A type without a suitable class of its own borrows that of its nearest base; the root
        // has no base to borrow from.
        ScriptingClassPtr entry = ownDerives ? own : type != objectRecord ? FindScriptingClassForTypeRecord(type->base, baseClass) : nullptr;
        if (type->runtimeTypeIndex < maps.classByType.size())
            maps.classByType[type->runtimeTypeIndex] = entry;
        // Only a type's own class is paired back. If type B borrows the class of its base A, B
        // leads to that class, but the class still leads to A.
        if (ownDerives)
        {
            AddScriptingClassTypePair(own, type);
            SetScriptingClassUserData(own, const_cast<TypeRecord*>(type));
        }
    }
    // These are looked up by name on both sides. A class that is missing comes back null and is
    // dropped by AddScriptingClassTypePair.
    for (const char* name : {"Collision", "Collision2D"})
        if (const TypeRecord* record = registry->FindTypeByName(name))
            AddScriptingClassTypePair(FindQueltEngineClass(name), record);
    // A controller's hit has no class of the type registry: its record is the message parameter's.
    AddScriptingClassTypePair(FindQueltEngineClass("ControllerColliderHit"), &GetControllerColliderHitParameterType());
    // The double record is known only to the direct comparisons of the two class lookups.
    for (const BuiltinValueClass& builtin : kBuiltinValueClasses)
        if (std::strcmp(builtin.recordName, "double") != 0)
            if (const TypeRecord* record = registry->FindTypeByName(builtin.recordName))
                AddScriptingClassTypePair(builtin.klass(), record);

    // The first pair appended for a class wins. (Ordered by class, then by append order: the
    // library's stable sort does not build under every compiler the fuzz build uses.)
    std::sort(maps.typeByClass.begin(), maps.typeByClass.end(), [](const ScriptingClassTypePair& a, const ScriptingClassTypePair& b) {
        return a.klass != b.klass ? a.klass < b.klass : a.order < b.order;
    });
    // Equal classes are neighbours after the sort, and the first of each run is kept. Appended as
    // K2, K1, K2 with orders 0, 1, 2, the pairs sort to K1, K2 (0), K2 (2), and the last one goes.
    auto last = std::unique(maps.typeByClass.begin(), maps.typeByClass.end(),
        [](const ScriptingClassTypePair& a, const ScriptingClassTypePair& b) { return a.klass == b.klass; });
    // std::unique moves the kept pairs to the front without shrinking the array; the leftovers
    // behind them are cut off here.
    maps.typeByClass.resize_uninitialized(static_cast<size_t>(last - maps.typeByClass.begin()));
}

void AddScriptingClassTypePair(ScriptingClassPtr klass, const TypeRecord* type)
{
    // The pair goes on the end, out of sorted order, so FindTypeForScriptingClass can count on it
    // only once the rebuild has sorted the list. The current size serves as its append order.
    if (klass != nullptr)
        ClassMaps().typeByClass.push_back(ScriptingClassTypePair{klass, type, ClassMaps().typeByClass.size()});
}

const TypeRecord* FindTypeForScriptingClass(ScriptingClassPtr klass)
{
    const dynamic_array<ScriptingClassTypePair>& pairs = ClassMaps().typeByClass;
    auto found = std::lower_bound(pairs.begin(), pairs.end(), klass,
        [](const ScriptingClassTypePair& pair, ScriptingClassPtr value) { return pair.klass < value; });
    // The search yields the first pair not below `klass`, which may belong to another class or be
    // the end, hence the comparison.
    return found != pairs.end() && found->klass == klass ? found->type : nullptr;
}

ScriptingClassPtr GetScriptingClassForNativeClass(const TypeRecord* type)
{
    const dynamic_array<ScriptingClassPtr>& classes = ClassMaps().classByType;
    // The bound also covers the empty table before the first rebuild and after a clear.
    return type != nullptr && type->runtimeTypeIndex < classes.size() ? classes[type->runtimeTypeIndex] : nullptr;
}

ScriptingClassPtr GetScriptingClassForTypeOrBase(const TypeRecord* type)
{
    const TypeRecord* objectRecord = ObjectTypeRecord();
    for (; type != nullptr && type != objectRecord; type = type->base)
        if (ScriptingClassPtr klass = GetScriptingClassForNativeClass(type))
            return klass;
    return nullptr;
}

ScriptingClassPtr GetScriptingClassForTypeRecord(const TypeRecord* type)
{
    if (type == nullptr)
        return nullptr;
    const TypeRecord* objectRecord = ObjectTypeRecord();
    // For an engine type the table's answer is final, even when null; the value names below are
    // compared for other records.
    if (objectRecord != nullptr && type->HasRuntimeIndex() && type->IsDerivedFrom(*objectRecord))
        return GetScriptingClassForNativeClass(type);
    // A built-in value has no base, so a record that has one is not taken for a value because of
    // its name.
    for (const BuiltinValueClass& builtin : kBuiltinValueClasses)
        if (std::strcmp(type->className, builtin.recordName) == 0 && type->base == nullptr)
            return builtin.klass();
    return nullptr;
}

const TypeRecord* GetTypeRecordForScriptingClass(ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return nullptr;
    // An engine class answers with its own pair or null, without trying its bases;
    // GetNativeTypeForScriptingClass is the one that climbs.
    if (DerivesFromClass(klass, ManagedObjectClass()))
        return FindTypeForScriptingClass(klass);
    // The collision classes are plain classes, paired with their message parameter records: a
    // script's collision handler declares them.
    if (const TypeRecord* paired = FindTypeForScriptingClass(klass))
        return paired;
    // "double" is settled here because the rebuild leaves it unpaired; the other values are
    // normally found by the pair lookup above.
    for (const BuiltinValueClass& builtin : kBuiltinValueClasses)
        if (klass == builtin.klass())
            return GetTypeRegistry() != nullptr ? GetTypeRegistry()->FindTypeByName(builtin.recordName) : nullptr;
    return nullptr;
}

const TypeRecord* GetNativeTypeForScriptingClass(ScriptingClassPtr klass)
{
    TypeRegistry* registry = GetTypeRegistry();
    ScriptingClassPtr objectClass = ManagedObjectClass();
    const TypeRecord* monoBehaviour = registry != nullptr ? registry->FindTypeByName("MonoBehaviour") : nullptr;
    // Climbs from the class to its bases until a name fits a record of the same kind, so a script
    // class ends at the engine class it derives from.
    for (; klass != nullptr && registry != nullptr; klass = GetScriptingClassParent(klass))
    {
        if (!DerivesFromClass(klass, objectClass))
            return nullptr;
        const char* name = GetScriptingClassName(klass);
        // ScriptableObject instances are backed by MonoBehaviour objects, so that record's name
        // stands in. The namespace check leaves out a script's own class called ScriptableObject.
        if (std::strcmp(name, "ScriptableObject") == 0 && std::strcmp(GetScriptingClassNamespace(klass), "QueltEngine") == 0)
            name = "MonoBehaviour";
        const TypeRecord* record = registry->FindTypeByName(name);
        const bool scriptClass = DerivesFromClass(klass, GetCoreScriptingClasses().Class(kCoreRowMonoBehaviour))
            || DerivesFromClass(klass, GetCoreScriptingClasses().Class(kCoreRowScriptableObject));
        const bool recordIsScript = record != nullptr && monoBehaviour != nullptr && record->HasRuntimeIndex()
            && record->IsDerivedFrom(*monoBehaviour);
        // Both sides must be script types or neither. A script class named "Camera" finds the
        // engine's Camera record by name, but the script flag is true for the class and false for
        // the record, so the walk moves on to its base.
        if (record != nullptr && recordIsScript == scriptClass)
            return record;
    }
    return nullptr;
}
