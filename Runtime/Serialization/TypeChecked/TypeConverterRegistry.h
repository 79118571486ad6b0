#pragma once
// The process-wide map from a pair of type names (stored, expected) to the function that reads a
// stored field of the first type into a value of the second. The type-checked read asks it when
// a stored field's type differs from what the class now asks for.
//
//     RegisterTypeConverter("int", "float", &ConvertIntToFloat);   // start-up, main thread
//     TypeConverter convert = FindTypeConverter("int", "float");    // loading, any thread
//
// Names are held by address: callers pass texts that live as long as the program. Registration
// happens on the main thread before any loading; afterwards the map is only read, without a lock.

class TypeCheckedReadTransfer;

/// Reads the transfer's open stored field into `destination` in the expected type; true when done.
using TypeConverter = bool (*)(void* destination, TypeCheckedReadTransfer& transfer);

/// Inserts the pair, or replaces the converter of a pair already present. Main thread, start-up.
void RegisterTypeConverter(const char* storedType, const char* expectedType, TypeConverter converter);
/// The converter of the ordered pair, or null. Any thread once registration is over.
TypeConverter FindTypeConverter(const char* storedType, const char* expectedType);
/// Removes every pair. Main thread.
void ClearTypeConverters();
