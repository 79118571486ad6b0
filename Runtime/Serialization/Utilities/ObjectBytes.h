#pragma once
// An object's serialized state as a byte array and back: its binary stream form, written and read
// through the object's own transfers over a memory cache ("MemoryStream", 256-byte blocks).
//
//     dynamic_array<uint8_t> bytes(kMemTempAlloc);
//     WriteObjectToBytes(source, bytes);                       // object-copy form
//     ReadObjectFromBytes(destination, bytes, kTransferObjectCopy);
//
// Failures are reported ("Error while writing serialized data." / "Error while reading serialized
// data.") and the call returns; nothing is rolled back. Any thread that may touch the object.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class Object;

/// Empties `bytes` (releasing its storage) and fills it with the object's binary form written with
/// the object-copy option (hierarchy links left out).
void WriteObjectToBytes(Object& object, dynamic_array<uint8_t>& bytes);
/// The same with the caller's transfer options.
void WriteObjectToBytesWithOptions(Object& object, dynamic_array<uint8_t>& bytes, uint32_t options);
/// Reads the object's fields from `bytes` with the options; data is allocated under the object's
/// label. Reading fewer bytes than the array holds is not an error.
void ReadObjectFromBytes(Object& object, const dynamic_array<uint8_t>& bytes, uint32_t options);
