#pragma once
// Writes into the calling thread's device table of built-in values (the light colours, camera
// matrices, time values, ...) by property id, for the global shader setters and for the command
// buffers that set globals. The id's low 30 bits index the table; ids come from scripts, which can
// pass any integer, so an index past the table (114 vectors, 22 matrices) is dropped with a warning
// reported once per id instead of landing in a neighbour. A write that lands sets the table's
// changed flag. The thread that drives the device.
#include <cstdint>

class Matrix4x4f;
struct Vector4f;

/// Writes `value` to the built-in vector named by `nameID` (top bits 01). False, with nothing
/// written, when the id is not a built-in vector id, its index is past the table or the thread has
/// no device.
bool WriteBuiltinVectorValue(int32_t nameID, const Vector4f& value);
/// The same for a built-in matrix id (top bits 10).
bool WriteBuiltinMatrixValue(int32_t nameID, const Matrix4x4f& value);
