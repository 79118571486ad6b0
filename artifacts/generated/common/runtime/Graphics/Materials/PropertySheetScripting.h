#pragma once
// Array properties of a property sheet as script values, the form every array getter of the
// material, global-shader and property-block bindings answers in: a new managed array of exactly
// the stored element count, or a script's List<T> filled in place. Values are copied as the sheet
// stores them (4, 16 or 64 bytes per element); the colour forms differ from the vector forms only
// in the managed element class. Main thread (they make managed objects).
#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

class ShaderParameterSheet;
enum ShaderParamType : int32_t;

/// A new array of the floats, vectors (Color elements with `asColors`) or matrices stored under
/// `nameID`; null when the sheet has no such array property or it holds no element.
ScriptingArrayPtr CopyFloatArrayToScripting(const ShaderParameterSheet& sheet, int32_t nameID);
ScriptingArrayPtr CopyVectorArrayToScripting(const ShaderParameterSheet& sheet, int32_t nameID, bool asColors);
ScriptingArrayPtr CopyMatrixArrayToScripting(const ShaderParameterSheet& sheet, int32_t nameID);

/// Fills `list` with the same values: its backing array is reused when long enough and replaced by
/// one of exactly the count otherwise, its size becomes the count (0 when the property is absent)
/// and its version advances. An object that is no List<T> is left alone.
void FillScriptingListWithFloats(ScriptingObjectPtr list, const ShaderParameterSheet& sheet, int32_t nameID);
void FillScriptingListWithVectors(ScriptingObjectPtr list, const ShaderParameterSheet& sheet, int32_t nameID, bool asColors);
void FillScriptingListWithMatrices(ScriptingObjectPtr list, const ShaderParameterSheet& sheet, int32_t nameID);

/// Stores the first `count` elements of a script's array (clamped to its length) as the array
/// property `nameID` of `type`; nothing is stored when none remain.
void AddScriptingArrayToSheet(ShaderParameterSheet& sheet, int32_t nameID, ShaderParamType type, ScriptingArrayPtr values, int32_t count);

/// The device handle a compute-buffer argument stands for: 0 for none (ComputeBufferHandleOf).
uint32_t ComputeBufferHandleOfWrapper(ScriptingObjectPtr buffer);
