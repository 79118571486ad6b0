#pragma once
// The one service that turns a curve description into a GenericBinding, and a GenericBinding into
// a bound curve on a concrete object. It keeps the custom handlers other classes register (by
// index 20 to 30), a table of animatable float and bool fields per native class (built from its
// type tree on first use, kept for the run) and one per script class (its float, bool and
// top-level engine-object fields; dropped at every script reload). Texts are hashed once when a
// binding is made; binding a field is then a binary search. Main thread, never locked.
#include <cstddef>
#include <cstdint>

#include "Runtime/Animation/Binding/BoundCurve.h"
#include "Runtime/Animation/Clips/AnimationClipBindingConstant.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"

class Object;
class Transform;
struct TypeRecord;

/// customType of a built-in Animator attribute, which the Animator writes itself.
constexpr uint8_t kCustomTypeAnimatorBuiltin = 8;
/// Handler indices are below this.
constexpr int32_t kBindingHandlerSlots = 31;
/// Persistent class ID of Transform, mixed into every legacy cache key.
constexpr int32_t kTransformPersistentID = 4;
/// Type-tree meta flag of a UInt8 field that is really a bool.
constexpr uint32_t kMetaFlagTreatAsBool = 0x100;
/// Set in a bound field's offset when it lies in the managed object rather than the native one.
constexpr uint32_t kManagedOffsetBit = 0x80000000u;

/// One animatable field of a class or script table.
struct TypeBindingEntry
{
    uint32_t hash;
    /// Relative to the object (class tables) or to the managed instance (script tables).
    uint32_t offset;
    /// kBindFloat, kBindBool or kBindObjectReference.
    uint32_t kind;
    /// The referenced engine class of kind 9; null otherwise.
    const TypeRecord* valueClass;
};

/// A table block's alignment.
constexpr size_t kTypeBindingTableAlignment = 16;

/// A class's or a script's animatable fields, sorted by hash; one 16-aligned block under
/// "Animation".
struct TypeBindingTable
{
    /// The script class of a script table; null for class tables.
    ScriptingClassPtr key;
    const TypeRecord* type;
    uint32_t count;

    const TypeBindingEntry* Entries() const { return reinterpret_cast<const TypeBindingEntry*>(this + 1); }
    TypeBindingEntry* Entries() { return reinterpret_cast<TypeBindingEntry*>(this + 1); }

    /// Binds the field of `attributeHash` at `base`: the value class ("float", "bool" or the
    /// referenced class), or null with `out` cleared when the field is missing or of the wrong
    /// kind for the curve.
    const TypeRecord* Bind(uint32_t attributeHash, bool isPPtrCurve, Object& target, uint8_t* base, BoundCurve& out) const;

    /// A table of `entries` (sorted here); free it with Destroy.
    static TypeBindingTable* Create(ScriptingClassPtr key, const TypeRecord* type, dynamic_array<TypeBindingEntry>& entries);
    static void Destroy(TypeBindingTable* table);
};

/// Collects the table entries at and below `node`: the CRC-32 state of the dotted path so far is
/// `parentState` (0xFFFFFFFF for a top-level field). With `instance` the script fields (offsets
/// with bit 31) are taken, else the native ones.
void AddFieldBindings(TypeTreeIterator node, ScriptingObjectPtr instance, uint32_t parentState,
    dynamic_array<TypeBindingEntry>& entries);

/// The table of one class, built from `target`'s type tree: every top-level field's entries.
TypeBindingTable* BuildTypeBindingTable(Object& target, ScriptingObjectPtr instance, ScriptingClassPtr key);

class AnimationBindingRegistry
{
public:
    AnimationBindingRegistry();
    ~AnimationBindingRegistry();
    AnimationBindingRegistry(const AnimationBindingRegistry&) = delete;
    AnimationBindingRegistry& operator=(const AnimationBindingRegistry&) = delete;

    /// Appends {type, index} to the entries and makes `handler` the one of `index`; an index
    /// outside 0..30 is refused.
    void RegisterHandler(const TypeRecord& type, int32_t index, const CustomFloatPropertyBinding* handler);
    /// Forgets the handler of `index` and its entries for `type` (before the handler goes).
    void UnregisterHandler(const TypeRecord& type, int32_t index);
    /// The handler of `index`, or null.
    const CustomFloatPropertyBinding* GetHandler(int32_t index) const;

    /// A binding from names: hashes, the built-in Animator attributes, then the first handler (in
    /// registration order) of the class or a base that recognises the attribute.
    void CreateGenericBinding(const char* path, const TypeRecord& type, int32_t scriptInstanceID, const char* attribute,
        bool isPPtrCurve, GenericBinding& out) const;
    /// A Transform binding of kind 1 to 4.
    static void CreateTransformBinding(const char* path, uint32_t transformKind, GenericBinding& out);

    /// Binds a custom-type binding through its handler on the target the binding names below
    /// `transform`'s GameObject; null (output untouched) when there is no target or handler or the
    /// handler refuses.
    const TypeRecord* BindThroughHandler(const GenericBinding& binding, Transform& transform, BoundCurve& out) const;
    /// Binds a float curve: handlers, the GameObject's active state, script and class tables.
    /// Null with kind 0 when nothing binds.
    const TypeRecord* BindGenericCurve(const GenericBinding& binding, Transform& transform, BoundCurve& out);
    /// The same for an object-reference curve.
    const TypeRecord* BindGenericPPtrCurve(const GenericBinding& binding, Transform& transform, BoundCurve& out);

    /// Frees every script table (their layouts die with the script assemblies).
    void DropScriptBindingTables();

    /// The built table of exactly that class, or null (tests).
    const TypeBindingTable* FindClassTable(const TypeRecord& type) const;
    /// Number of script tables built since the last reload.
    size_t GetScriptTableCount() const { return m_ScriptTables.size(); }

private:
    struct HandlerEntry
    {
        const TypeRecord* type;
        int32_t index;
    };

    const TypeRecord* BindTables(const GenericBinding& binding, Transform& transform, bool isPPtrCurve, BoundCurve& out);
    TypeBindingTable* ClassTableOf(Object& target);
    TypeBindingTable* ScriptTableOf(Object& behaviour, ScriptingObjectPtr instance, ScriptingClassPtr klass);

    dynamic_array<HandlerEntry> m_HandlerEntries{kMemDynamicArray};
    const CustomFloatPropertyBinding* m_Handlers[kBindingHandlerSlots] = {};
    /// Indexed by the runtime type index of the target object's own class.
    dynamic_array<TypeBindingTable*> m_ClassTables{kMemDynamicArray};
    dynamic_array<TypeBindingTable*> m_ScriptTables{kMemDynamicArray};
    uint32_t m_ActiveStateAttribute;
};

/// The registry, or null before the animation module started or after it shut down.
AnimationBindingRegistry* GetAnimationBindingRegistry();
/// Makes the registry and hooks DropScriptBindingTables to every script reload.
void CreateAnimationBindingRegistry();
/// Frees it and unhooks the reload callback.
void CleanupAnimationBindingRegistry();

/// True for a binding of class Animator with customType 8.
bool IsAnimatorBuiltinBinding(const GenericBinding& binding);

/// Binds a legacy curve of a class BindCurve does not handle itself, through the registry;
/// false when nothing binds.
bool BindCurveThroughRegistry(const CurveID& curve, Transform& transform, BoundCurve& out);
