/*
 * Holds the process-wide shader values: the property values set by name ID, the global maximum LOD
 * and the render pipeline name. Property calls go to the global sheet, except that built-in vector
 * and matrix ids are routed to a device table instead. The LOD is a plain static guarded by a
 * once-per-life flag, while the start-up strings sit in lazy slots and are null outside their
 * life. The two functions at the end, registered as a runtime step, create and destroy the keyword
 * and tag registries.
 */
#include "Runtime/Rendering/Shaders/ShaderGlobals.h"

#include <cstdint>
#include <cstring>

#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Shaders/BuiltinValueWrites.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Runtime/Rendering/Textures/Texture.h"

namespace
{
bool s_ShaderGlobalsInitialized = false;
// INT32_MAX sets no limit, since no LOD can exceed it.
int32_t s_GlobalMaximumLOD = INT32_MAX;

// The start-up strings live between the order-0 start-up step and shutdown.
LazyGlobalObjectSlot s_StartupString1Slot = {nullptr, kMemString, 16, "ShaderStartupString1"};
LazyGlobalObjectSlot s_StartupString2Slot = {nullptr, kMemString, 16, "ShaderStartupString2"};
RegisterLazyGlobalObject<core::string> s_StartupString1Registration(s_StartupString1Slot);
RegisterLazyGlobalObject<core::string> s_StartupString2Registration(s_StartupString2Slot);

RegisterRuntimeInitializeAndCleanup s_ShaderRuntimeRegistration(&InitializeShaderRuntime, &CleanupShaderRuntime, -1);

ShaderParameterSheet& GlobalSheet()
{
    return GetGlobalShaderState().GetGlobalSheet();
}

/// The device table of the built-in values, or null on a thread without a device.
BuiltinShaderParamValues* BuiltinValuesOfThisThread()
{
    GfxDevice* device = GetGfxDevice();
    return device != nullptr ? &device->GetBuiltinParamValues() : nullptr;
}
} // namespace

void Shader::SetGlobalFloat(int32_t nameID, float value)
{
    GlobalSheet().SetFloat(nameID, value);
}

float Shader::GetGlobalFloat(int32_t nameID)
{
    const ShaderParameterSheet& sheet = GlobalSheet();
    // A negative index means the sheet holds no float under this name, and it must not reach
    // GetFloatAt.
    const int32_t index = sheet.Find(kShaderParamFloat, nameID);
    return index >= 0 ? sheet.GetFloatAt(index) : 0.0f;
}

void Shader::SetGlobalVector(int32_t nameID, const Vector4f& value)
{
    // Only a built-in vector id names the device's table; every other id is an ordinary name.
    if (GetBuiltinPropertyKind(nameID) == kBuiltinPropertyVector)
        WriteBuiltinVectorValue(nameID, value);
    else
        GlobalSheet().SetVector(nameID, value);
}

Vector4f Shader::GetGlobalVector(int32_t nameID)
{
    // The kind must match the getter: a built-in matrix id asked for here is looked up in the
    // sheet like an ordinary name.
    if (GetBuiltinPropertyKind(nameID) != kBuiltinPropertyVector)
    {
        const ShaderParameterSheet& sheet = GlobalSheet();
        const int32_t index = sheet.Find(kShaderParamVector, nameID);
        return index >= 0 ? sheet.GetVectorAt(index) : Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    }
    // The index comes from a script: one past the table reads as absent.
    const BuiltinShaderParamValues* builtins = BuiltinValuesOfThisThread();
    const int32_t index = GetBuiltinPropertyIndex(nameID);
    if (builtins == nullptr || index >= kBuiltinVectorParamCount)
        return Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    return builtins->GetVectorParam(index);
}

void Shader::SetGlobalMatrix(int32_t nameID, const Matrix4x4f& value)
{
    if (GetBuiltinPropertyKind(nameID) == kBuiltinPropertyMatrix)
        WriteBuiltinMatrixValue(nameID, value);
    else
        GlobalSheet().SetMatrix(nameID, value);
}

Matrix4x4f Shader::GetGlobalMatrix(int32_t nameID)
{
    // Identity goes in first, so an absent name, a thread without a device and an index past the
    // table leave it as the answer.
    Matrix4x4f result;
    result.SetIdentity();
    if (GetBuiltinPropertyKind(nameID) != kBuiltinPropertyMatrix)
    {
        const ShaderParameterSheet& sheet = GlobalSheet();
        const int32_t index = sheet.Find(kShaderParamMatrix, nameID);
        // Sixteen floats, 64 bytes, are copied straight over the identity.
        if (index >= 0)
            std::memcpy(result.GetPtr(), sheet.GetValueData(index), sizeof(float) * 16);
        return result;
    }
    const BuiltinShaderParamValues* builtins = BuiltinValuesOfThisThread();
    const int32_t index = GetBuiltinPropertyIndex(nameID);
    if (builtins != nullptr && index < kBuiltinMatrixParamCount)
        result = builtins->GetMatrixParam(index);
    return result;
}

void Shader::SetGlobalTexture(int32_t nameID, const Texture* texture)
{
    // Id 0 is stored rather than the entry removed, and GetGlobalTexture reads that as null.
    if (texture == nullptr)
        GlobalSheet().SetTextureProperty(nameID, 0, 0);
    else
        GlobalSheet().SetTextureProperty(nameID, texture->GetTextureID(), texture->GetDimension());
}

Texture* Shader::GetGlobalTexture(int32_t nameID)
{
    const ShaderTextureValue* value = GlobalSheet().FindTexture(nameID);
    if (value == nullptr || value->textureID == 0)
        return nullptr;
    // The sheet keeps an ID, not a pointer, so the texture is looked up again on each call and a
    // destroyed one yields null.
    return Texture::LookupByTextureID(value->textureID);
}

void InitShaderGlobalsOnce()
{
    // Later calls in the same life return here, so a limit set meanwhile by SetGlobalMaximumLOD
    // survives the next shader made.
    if (s_ShaderGlobalsInitialized)
        return;
    s_ShaderGlobalsInitialized = true;
    s_GlobalMaximumLOD = INT32_MAX;
}

void ResetShaderGlobalsOnce()
{
    // The LOD itself keeps its value until the next InitShaderGlobalsOnce.
    s_ShaderGlobalsInitialized = false;
}

int32_t GetGlobalMaximumLOD()
{
    return s_GlobalMaximumLOD;
}

void SetGlobalMaximumLOD(int32_t lod)
{
    s_GlobalMaximumLOD = lod;
}

core::string* GetStartupString1()
{
    return GetLazyGlobalObject<core::string>(s_StartupString1Slot);
}

core::string* GetStartupString2()
{
    return GetLazyGlobalObject<core::string>(s_StartupString2Slot);
}

const core::string& GlobalRenderPipelineName()
{
    // The function returns a reference, so the empty fallback has to outlive the call.
    static const core::string s_None;
    const core::string* name = GetStartupString2();
    return name != nullptr ? *name : s_None;
}

bool SetGlobalRenderPipelineName(const core::string& name)
{
    core::string* current = GetStartupString2();
    // An equal name returns false so that callers can skip re-running the selection of the
    // shaders.
    if (current == nullptr || *current == name)
        return false;
    *current = name;
    return true;
}

void InitializeShaderRuntime(void*)
{
    CreateShaderKeywordRegistry();
    CreateShaderTagRegistry();
}

void CleanupShaderRuntime(void*)
{
    DestroyShaderKeywordRegistry();
    DestroyShaderTagRegistry();
}
