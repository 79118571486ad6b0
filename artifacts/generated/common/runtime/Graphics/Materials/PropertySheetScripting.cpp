/*
 * Moves whole array properties between a ShaderParameterSheet and managed arrays or lists by raw
 * memory copy. For reading, an element description picks the sheet section, managed class and byte
 * width, one lookup finds the stored values, and the result goes either into a new array or
 * through a ManagedListFill into the caller's list. For writing, the script's count is clamped
 * first and the sheet is handed a pointer to the first element. The copies rely on the managed
 * element having exactly the stored layout, so section, class and width have to change together.
 */
#include "artifacts/generated/common/runtime/Graphics/Materials/PropertySheetScripting.h"

#include <cstring>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/Graphics/Meshes/ComputeBufferWrappers.h"
#include "artifacts/generated/common/runtime/ManagedListFill.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
struct SheetArrayElement
{
    ShaderParamType section;
    ScriptingClassPtr elementClass;
    int32_t elementSize;
};

SheetArrayElement FloatElement()
{
    return {kShaderParamFloat, GetCommonScriptingClasses().single, int32_t(sizeof(float))};
}

SheetArrayElement VectorElement(bool asColors)
{
    return {kShaderParamVector, GetCoreScriptingClasses().Class(asColors ? kCoreRowColor : kCoreRowVector4),
        int32_t(4 * sizeof(float))};
}

SheetArrayElement MatrixElement()
{
    return {kShaderParamMatrix, GetCoreScriptingClasses().Class(kCoreRowMatrix4x4), int32_t(16 * sizeof(float))};
}

/// The stored elements of the array property, or null with a count of 0.
const uint8_t* FindSheetArray(const ShaderParameterSheet& sheet, int32_t nameID, ShaderParamType section, uint32_t& count)
{
    count = 0;
    const int32_t index = sheet.Find(section, nameID);
    // The search is by section as well as name, so an array stored as floats is not found when
    // vectors are asked for; a negative index means absent.
    if (index < 0)
        return nullptr;
    count = uint32_t(sheet.GetArraySize(index));
    return count != 0 ? sheet.GetValueData(index) : nullptr;
}

ScriptingArrayPtr CopySheetArray(const ShaderParameterSheet& sheet, int32_t nameID, const SheetArrayElement& element)
{
    uint32_t count;
    const uint8_t* values = FindSheetArray(sheet, nameID, element.section, count);
    if (values == nullptr)
        return nullptr;
    ScriptingArrayPtr array = NewScriptingArray(element.elementClass, element.elementSize, count);
    // Three matrices copy 3 * 64 = 192 bytes; the product is formed in size_t so that a large
    // count does not wrap in 32 bits.
    std::memcpy(GetScriptingArrayElementPtr(array, 0, element.elementSize), values, size_t(count) * size_t(element.elementSize));
    return array;
}

void FillListFromSheetArray(ScriptingObjectPtr list, const ShaderParameterSheet& sheet, int32_t nameID, const SheetArrayElement& element)
{
    uint32_t count;
    const uint8_t* values = FindSheetArray(sheet, nameID, element.section, count);
    // The fill is started for a count of 0 too, so that a list still holding an earlier result is
    // emptied.
    ManagedListFill fill(list, element.elementClass, element.elementSize, count);
    if (!fill.IsValid())
        return;
    // With a count of 0 values is null, and memcpy needs valid pointers even for zero bytes.
    if (count != 0)
        std::memcpy(fill.ElementPtr(0), values, size_t(count) * size_t(element.elementSize));
    fill.Finish(count);
}
} // namespace

ScriptingArrayPtr CopyFloatArrayToScripting(const ShaderParameterSheet& sheet, int32_t nameID)
{
    return CopySheetArray(sheet, nameID, FloatElement());
}

ScriptingArrayPtr CopyVectorArrayToScripting(const ShaderParameterSheet& sheet, int32_t nameID, bool asColors)
{
    return CopySheetArray(sheet, nameID, VectorElement(asColors));
}

ScriptingArrayPtr CopyMatrixArrayToScripting(const ShaderParameterSheet& sheet, int32_t nameID)
{
    return CopySheetArray(sheet, nameID, MatrixElement());
}

void FillScriptingListWithFloats(ScriptingObjectPtr list, const ShaderParameterSheet& sheet, int32_t nameID)
{
    FillListFromSheetArray(list, sheet, nameID, FloatElement());
}

void FillScriptingListWithVectors(ScriptingObjectPtr list, const ShaderParameterSheet& sheet, int32_t nameID, bool asColors)
{
    FillListFromSheetArray(list, sheet, nameID, VectorElement(asColors));
}

void FillScriptingListWithMatrices(ScriptingObjectPtr list, const ShaderParameterSheet& sheet, int32_t nameID)
{
    FillListFromSheetArray(list, sheet, nameID, MatrixElement());
}

void AddScriptingArrayToSheet(ShaderParameterSheet& sheet, int32_t nameID, ShaderParamType type, ScriptingArrayPtr values, int32_t count)
{
    const int32_t clamped = ClampCountToArray(values, count);
    // Leaving here keeps whatever the sheet already holds under this name: an empty input does not
    // clear the property.
    if (clamped == 0)
        return;
    sheet.AddArrayProperty(nameID, type, GetScriptingArrayElementPtr(values, 0, int(GetShaderParamElementSize(type))), uint64_t(clamped));
}

uint32_t ComputeBufferHandleOfWrapper(ScriptingObjectPtr buffer)
{
    return ComputeBufferHandleOf(buffer);
}
