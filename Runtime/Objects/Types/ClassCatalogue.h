#pragma once
// The engine's class catalogue: every class with its persistent ID, base, namespace, flags and
// attribute, in one constant table in ascending ID order. Each row has a record of its own for the
// whole run, so that a class implemented in its own file uses the row's record as its class record
// (QUELT_IMPLEMENT_CATALOGUE_CLASS) and every base pointer is one of these records.
//
// RegisterAllClasses registers the classes implemented in this program first (their own
// registrations bring their factories and sizes) and then every row whose ID is not registered
// yet; such a row is a class not implemented yet, registered with a factory that answers null and
// size -1, so its ID, name and place in the class tree are known all the same.
#include <cstddef>
#include <cstdint>

#include "Runtime/Objects/Types/TypeRecord.h"

class TypeRegistry;

/// No base class.
constexpr PersistentTypeID kNoBaseClass = -1;

struct ClassCatalogueRow
{
    const char* name;
    PersistentTypeID persistentTypeID;
    PersistentTypeID baseTypeID;
    const char* nameSpace;
    bool isAbstract;
    bool isFinal;
    /// Carries the attribute of GetNoReferenceSweepAttributeKind.
    bool hasNoReferenceSweepAttribute;
};

/// The rows, ascending by persistent ID; row 0 is Object.
const ClassCatalogueRow* GetClassCatalogue();
size_t GetClassCatalogueSize();
/// The row of an ID; null when the catalogue has none.
const ClassCatalogueRow* FindClassCatalogueRow(PersistentTypeID id);
/// The process-wide record of a catalogue class; null when the catalogue has no such ID.
TypeRecord* GetClassCatalogueRecord(PersistentTypeID id);
/// The process-wide records, one per row.
TypeRecord* GetClassCatalogueRecords();
/// The registration of a row for the record array `records` (one per row, bases within it): the
/// row's fields with a null-answering factory and size -1, no callbacks.
TypeRegistration MakeClassCatalogueRegistration(size_t row, TypeRecord* records);

/// Registers every row whose ID `registry` does not know yet, into `records` (one per row), in
/// the order of `order` (row numbers; null for table order).
void RegisterClassCatalogue(TypeRegistry& registry, TypeRecord* records, const size_t* order = nullptr);
/// The same for the process-wide registry and records.
void RegisterClassCatalogue();
