#pragma once
// The lenient reading of the cloud's documents (remote configuration, stored values): a member is
// looked up by its exact name in the transfer's current object; when the node is not an object or
// the member is absent the field keeps its value. Values of a neighbouring JSON type convert:
//
//     integer   an integer as it is; another number truncated toward zero; digits parsed; else 0
//     flag      true/false; "true" in any case; a non-zero number; else false
//     text      a string; "true"/"false"; a number's decimal text; else empty
//     list      an array of integers by the integer rule, null empty, else "Unexpected node type."
#include <cstdint>

#include "Runtime/Json/Transfer/JsonReadTransfer.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"

/// The deepest nesting of objects and arrays the cloud reads. Its documents come from the network
/// and the disk, and the parser recurses once per level on the service's small-stacked scheduler
/// thread; the real documents nest four levels.
inline constexpr int32_t kMaxCloudJsonDepth = 64;
/// Whether the text's objects and arrays (outside strings) nest no deeper than `maxDepth`.
bool IsJsonNestingWithin(const char* text, int32_t maxDepth = kMaxCloudJsonDepth);

/// Runs `read` (given the member) with the named member of the current object as the current node,
/// then makes the object current again; nothing when the node is not an object or lacks the member.
template<class Read>
void ReadLenientMember(JsonReadTransfer& transfer, const char* name, Read read)
{
    JsonValue* object = transfer.GetCurrentNode();
    if (object == nullptr || !object->IsObject())
        return;
    JsonValue* member = JsonFindMember(transfer, object, name);
    if (member == nullptr)
        return;
    transfer.SetCurrentNode(member);
    read(*member);
    transfer.SetCurrentNode(object);
}

/// A list field holds at most this many entries.
constexpr size_t kMaxLenientListEntries = 20;

void ReadLenientText(JsonReadTransfer& transfer, const char* name, core::string& field);
void ReadLenientFlag(JsonReadTransfer& transfer, const char* name, bool& field);
/// The integer rule into a signed 32-bit field (numbers beyond its range saturate).
void ReadLenientInt32(JsonReadTransfer& transfer, const char* name, int32_t& field);
/// The integer rule into an unsigned 32-bit field: another number is truncated and cut to 32 bits,
/// so -1 reads as 4294967295.
void ReadLenientCount(JsonReadTransfer& transfer, const char* name, uint32_t& field);
/// Only an integer number is taken into an unsigned 64-bit field (a negative one as its bits); any
/// other node keeps the field.
void ReadIntegerUInt64(JsonReadTransfer& transfer, const char* name, uint64_t& field);
/// The list rule: the non-zero entries among the first kMaxLenientListEntries of the array replace
/// the field's list; with none (all zero, empty, null or a wrong kind) the field keeps its list.
void ReadLenientList(JsonReadTransfer& transfer, const char* name, dynamic_array<int32_t>& field);
/// Stores a read list by the same rule (the zeros skipped, at most kMaxLenientListEntries looked at).
void AssignLenientList(dynamic_array<int32_t>& field, const int32_t* values, size_t count);
