#pragma once
// What the script bindings of the sorting group component ask of it. The component belongs to the
// sprites subsystem, which comes later and installs these operations when it starts; until then
// no object is a sorting group and every instance call raises the table style's
// NullReferenceException. Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/String.h"

class Object;

class SortingGroupScriptOperations
{
public:
    virtual ~SortingGroupScriptOperations();

    virtual bool IsSortingGroup(const Object& object) = 0;
    /// The name and the unique ID of the stored layer.
    virtual core::string GetSortingLayerName(Object& group) = 0;
    virtual int32_t GetSortingLayerID(Object& group) = 0;
    /// Unknown layers log "Invalid layer id. Please use the unique id of the layer (which is not the
    /// same as its index in the list)." and change nothing; a valid one refreshes the sorting data.
    virtual void SetSortingLayerName(Object& group, const core::string& name) = 0;
    virtual void SetSortingLayerID(Object& group, int32_t uniqueID) = 0;
    /// The stored order (16 bits).
    virtual int32_t GetSortingOrder(Object& group) = 0;
    /// Stores the order truncated to 16 bits; refreshes the sorting data when it changed.
    virtual void SetSortingOrder(Object& group, int32_t order) = 0;
    /// The group ID (20 bits) and group order (12 bits) the sorting pass last computed.
    virtual uint32_t GetSortingGroupID(Object& group) = 0;
    virtual uint32_t GetSortingGroupOrder(Object& group) = 0;
    virtual int32_t GetIndex(Object& group) = 0;
};

/// The installed operations, or null.
SortingGroupScriptOperations* GetSortingGroupScriptOperations();
/// Installs `operations` (null removes them); the caller keeps ownership.
void SetSortingGroupScriptOperations(SortingGroupScriptOperations* operations);
