/*
 * Stores a vector or matrix in the current device's built-in value table, addressed by property
 * id. Both writers pass their kind and table size to BuiltinWriteTarget, which checks the id and
 * finds the table; they write only when it returns one, and their result tells the caller whether
 * the value landed.
 */
#include "Runtime/Rendering/Shaders/BuiltinValueWrites.h"

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/LogOnce.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"

namespace
{
/// The table of the calling thread's device when `nameID` is a `kind` id whose index lies inside
/// a table of `count` entries; otherwise null, with the out-of-table case reported once per id.
BuiltinShaderParamValues* BuiltinWriteTarget(int32_t nameID, BuiltinPropertyKind kind, int32_t count, const char* what)
{
    // Another kind of id is an ordinary miss, so it returns without a warning.
    if (GetBuiltinPropertyKind(nameID) != kind)
        return nullptr;
    // The count is the first refused index: with 114 vectors, 113 passes and 114 does not.
    if (GetBuiltinPropertyIndex(nameID) >= count)
    {
        LogOnce(FormatString("Shader property id %d names no built-in %s (the device has %d)", nameID, what, count),
            kLogModeWarning, 0);
        return nullptr;
    }
    GfxDevice* device = GetGfxDevice();
    return device != nullptr ? &device->GetBuiltinParamValues() : nullptr;
}
} // namespace

bool WriteBuiltinVectorValue(int32_t nameID, const Vector4f& value)
{
    BuiltinShaderParamValues* values =
        BuiltinWriteTarget(nameID, kBuiltinPropertyVector, kBuiltinVectorParamCount, "vector");
    if (values == nullptr)
        return false;
    // The writable accessor takes the index unchecked here, relying on the range test already made
    // in BuiltinWriteTarget.
    values->GetWritableVectorParam(GetBuiltinPropertyIndex(nameID)) = value;
    return true;
}

bool WriteBuiltinMatrixValue(int32_t nameID, const Matrix4x4f& value)
{
    BuiltinShaderParamValues* values =
        BuiltinWriteTarget(nameID, kBuiltinPropertyMatrix, kBuiltinMatrixParamCount, "matrix");
    if (values == nullptr)
        return false;
    values->GetWritableMatrixParam(GetBuiltinPropertyIndex(nameID)) = value;
    return true;
}
