#pragma once
// The root class of every engine object. Its memory layout is fixed: the vtable pointer, the
// instance ID at byte offset 8 (managed wrappers read it there), the packed word, the head of the
// event-callback list and the managed-wrapper handle; derived classes append their fields.
//
// Objects are made only through their class's factory (CreateObjectOfType) and destroyed only
// through the destruction operations of ObjectRegistry.h; everything else holds them by instance
// ID. The virtual operations below keep their order in every class, which appends its own after.
#include <cstdint>

#include "Runtime/Objects/Events/ObjectEventCallback.h"
#include "Runtime/Objects/Object/ObjectClassMacros.h"
#include "Runtime/Objects/Object/ObjectScriptingServices.h"
#include "Runtime/Serialization/TransferKind.h"

class Object
{
public:
    /// Bit fields of m_Bits, from bit 0 upwards.
    static constexpr uint32_t kMemoryLabelBits = 11;
    static constexpr uint32_t kMemoryLabelMask = (1u << kMemoryLabelBits) - 1;
    static constexpr uint32_t kHideFlagsShift = 13;
    static constexpr uint32_t kHideFlagsMask = 0x7Fu << kHideFlagsShift;
    static constexpr uint32_t kPersistentBit = 1u << 20;
    static constexpr uint32_t kTypeIndexShift = 21;
    static constexpr uint32_t kTypeIndexMask = 0x7FFu << kTypeIndexShift;
    /// The type-index field of an object whose class has not been stored yet.
    static constexpr uint32_t kNoTypeIndex = 0x7FF;

    /// The default label of objects.
    static constexpr MemLabelIdentifier kDefaultLabel = kMemBaseObject;

    /// ID 0, the label's low 11 bits, no flags, type index unset, no events, no wrapper. The
    /// creation mode is accepted by every constructor; Object's ignores it.
    Object(MemLabelIdentifier label, ObjectCreationMode mode);
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // The virtual operations, in their fixed order.

    /// Does nothing of its own: the destruction operations unregister the object, detach its
    /// wrapper and release its events first, and free the memory afterwards.
    virtual ~Object();
    /// Called once the object has left the instance-ID map, before its ID is cleared.
    virtual void ReleaseBeforeDestroy() {}
    /// Applies state after loading, creation or an activation change; the mode tells which.
    virtual void ApplyLoadedState(int32_t mode) { (void)mode; }
    /// Runs right after the serialized data was read, on the reading thread.
    virtual void ApplyLoadedStateThreaded() {}
    /// Repairs the object after loading.
    virtual void CheckConsistency() {}
    /// Sets the serialized fields to their defaults.
    virtual void Reset() {}
    /// Runs after Reset when an object is reset to defaults.
    virtual void PostReset() {}
    /// True for script components, whose wrapper only the scripting layer makes.
    virtual bool IsScriptInstance() const { return false; }
    /// The class's record; every class returns its own.
    virtual const TypeRecord* GetTypeRecord() const;
    /// The object's name; empty here.
    virtual const char* GetName() const { return ""; }
    /// Renames the object; ignored here.
    virtual void SetName(const char* name) { (void)name; }
    /// A yes/no fixed per class; nothing reads it. The asset-bundle, mesh, texture (but not the
    /// procedural and movie textures), tag manager, resource manager, network manager, preload
    /// data and script classes answer true, every other class false.
    virtual bool HasClassFlag() const { return false; }
    /// Stores the low 7 bits of `flags` as the hide flags.
    virtual void SetHideFlags(uint32_t flags);
    /// Reserved size query.
    virtual int64_t GetReservedSize() const { return 0; }
    /// Attaches (a strong handle to) the wrapper, or with null detaches the current one.
    virtual void SetManagedWrapper(ScriptingObjectPtr wrapper);
    /// True for classes whose serialized fields depend on the instance (script components).
    virtual bool HasPerInstanceSerializedLayout() const { return false; }
    /// The transfers; each class runs its base's body first, so Object's end every chain.
    virtual void TransferBinaryWrite(BinaryStreamWriteTransfer& transfer) { (void)transfer; }
    virtual void TransferBinaryRead(BinaryStreamReadTransfer& transfer) { (void)transfer; }
    virtual void TransferReferenceRemap(PPtrRemapTransfer& transfer) { (void)transfer; }
    virtual void TransferTypeTreeBuild(TypeTreeBuildTransfer& transfer) { (void)transfer; }
    /// Reserved transfer; no class overrides it.
    virtual void ReservedTransfer() {}
    virtual void TransferTypeCheckedRead(TypeCheckedReadTransfer& transfer) { (void)transfer; }
    /// Reserved; no class overrides it.
    virtual void Reserved() {}

    // Accessors.

    int32_t GetInstanceID() const { return m_ID; }
    /// Sets the ID without registering; the loader and the registry use it.
    void SetInstanceID(int32_t id) { m_ID = id; }
    MemLabelIdentifier GetMemoryLabel() const { return static_cast<MemLabelIdentifier>(m_Bits & kMemoryLabelMask); }
    uint32_t GetHideFlags() const { return (m_Bits & kHideFlagsMask) >> kHideFlagsShift; }
    bool IsPersistent() const { return (m_Bits & kPersistentBit) != 0; }
    void SetIsPersistent(bool persistent) { m_Bits = persistent ? (m_Bits | kPersistentBit) : (m_Bits & ~kPersistentBit); }
    /// The runtime index stored in the packed word; kNoTypeIndex before it is set.
    uint32_t GetRuntimeTypeIndex() const { return (m_Bits & kTypeIndexMask) >> kTypeIndexShift; }
    /// The whole packed word.
    uint32_t GetPackedBits() const { return m_Bits; }
    /// Stores the runtime index of the class that GetTypeRecord names; answers the object.
    Object* UpdateTypeIndex();
    /// True when the object's class is `type` or derives from it (by the stored index).
    bool IsDerivedFrom(const TypeRecord& type) const;
    /// The managed-wrapper handle.
    const ScriptingGCHandleRecord& GetManagedWrapperHandle() const { return m_ManagedWrapper; }
    /// The offset of m_ID in every engine object: 8.
    static int32_t GetOffsetOfInstanceIDInCPlusPlusObject();

    // Event callbacks (the list lives in the event manager's pool).

    void AddEventCallback(ObjectEventCallback callback, void* userData);
    void RemoveEventCallback(ObjectEventCallback callback, void* userData);
    bool HasEventCallback(ObjectEventCallback callback, void* userData) const;
    void InvokeEventCallbacks(int32_t eventCode);
    /// True when the object's list has at least one entry.
    bool HasAnyEventCallback() const { return m_EventCallbacks != nullptr; }

    /// The object's class record; the root of the class tree.
    static const TypeRecord* GetClassTypeRecord();
    /// Object is abstract: never instantiated.
    static Object* CreateInstance(MemLabelIdentifier label, ObjectCreationMode mode);

    /// Leaves the registry: events invoked with code 2 and released, its map entry erased (not one
    /// that holds another object under the same ID), ReleaseBeforeDestroy, ID 0, wrapper detached.
    /// The caller holds the registry lock.
    void UnregisterAndFireEvents();
    /// UpdateTypeIndex, then inserts (ID, object) into the map. The caller holds the registry lock.
    void SetTypeIndexAndRegister();

private:
    friend struct ObjectLayoutCheck;

    int32_t m_ID;
    uint32_t m_Bits;
    EventCallbackEntry* m_EventCallbacks;
    ScriptingGCHandleRecord m_ManagedWrapper;
};
