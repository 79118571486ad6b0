#pragma once
// The record of one engine class: its place in the class tree, its factory, its names, the
// persistent class ID that files store and, once every class is known, its depth-first runtime
// index. Whether class R is T or derives from it is then the one unsigned comparison
// (R.index - T.index) < T.descendantCount.
#include <cstdint>

#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Objects/Object/ObjectCreationMode.h"

class Object;
struct TypeRecord;

/// The class ID stored in serialized files.
using PersistentTypeID = int32_t;
/// The depth-first index of a class; Object is 0.
using RuntimeTypeIndex = uint32_t;

/// A runtime index not assigned yet.
constexpr RuntimeTypeIndex kUndefinedRuntimeTypeIndex = 0x80000000u;
/// Capacity of the registry's table of records by runtime index.
constexpr uint32_t kMaxRuntimeTypeCount = 1024;

/// Allocates an instance under the label (alignment 16) and constructs it; null for abstract classes.
using ObjectFactory = Object* (*)(MemLabelIdentifier label, ObjectCreationMode mode);
/// A class initialise, post-initialise or cleanup callback.
using ClassCallback = void (*)();

/// One (attribute kind, value) pair of a class.
struct TypeAttribute
{
    const TypeRecord* kind;
    const void* value;
};

struct TypeRecord
{
    const TypeRecord* base;
    ObjectFactory factory;
    const char* className;
    const char* classNamespace;
    PersistentTypeID persistentTypeID;
    int32_t size;
    RuntimeTypeIndex runtimeTypeIndex;
    uint32_t descendantCount;
    bool isAbstract;
    bool isFinal;
    bool isReserved;
    bool isPlaceholder;
    const TypeAttribute* attributes;
    uint64_t attributeCount;

    /// True when this class is `other` or derives from it (both numbered).
    bool IsDerivedFrom(const TypeRecord& other) const
    {
        return runtimeTypeIndex - other.runtimeTypeIndex < other.descendantCount;
    }
    /// True when the class has been given a runtime index.
    bool HasRuntimeIndex() const { return runtimeTypeIndex != kUndefinedRuntimeTypeIndex; }
};

/// What a class's registration hands to RegisterType: the record's fields, the record to fill and
/// the three optional class callbacks.
struct TypeRegistration
{
    TypeRecord fields;
    TypeRecord* record;
    ClassCallback initializeClass;
    ClassCallback postInitializeClass;
    ClassCallback cleanupClass;
};

/// The kind of the one class attribute the system uses; the unused-asset sweep does not follow the
/// references of objects whose class carries it.
const TypeRecord& GetNoReferenceSweepAttributeKind();
