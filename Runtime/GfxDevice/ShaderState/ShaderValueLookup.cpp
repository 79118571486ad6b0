#include "Runtime/GfxDevice/ShaderState/ShaderValueLookup.h"

#include <cstddef>
#include <cstring>

#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Textures/TextureDefaults.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"

namespace
{
// One element of any kind, for names nobody set; a matrix nobody set is the identity.
alignas(16) constexpr uint8_t kZeroShaderValue[64] = {};
alignas(16) constexpr float kIdentityShaderMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

const uint8_t* GetDefaultShaderValue(ShaderParamType type)
{
    return type == kShaderParamMatrix ? reinterpret_cast<const uint8_t*>(kIdentityShaderMatrix) : kZeroShaderValue;
}

uint32_t OffsetInBuiltins(const BuiltinShaderParamValues& builtins, const void* at)
{
    return uint32_t(static_cast<const uint8_t*>(at) - reinterpret_cast<const uint8_t*>(&builtins));
}

bool LookupBuiltinValue(const BuiltinShaderParamValues* builtins, int32_t nameID, ShaderParamType type, ShaderValueLookup& result)
{
    if (builtins == nullptr)
        return false;
    const BuiltinPropertyKind kind = GetBuiltinPropertyKind(nameID);
    const int32_t index = GetBuiltinPropertyIndex(nameID);
    if (kind == kBuiltinPropertyVector && type != kShaderParamMatrix && index < kBuiltinVectorParamCount)
    {
        // A float reads the x of the built-in vector; arrays run over the following vectors.
        result.data = reinterpret_cast<const uint8_t*>(&builtins->m_Vectors[index]);
        result.availableCount = type == kShaderParamVector ? int32_t(GetBuiltinVectorParamArraySize(index)) : 1;
    }
    else if (kind == kBuiltinPropertyMatrix && type == kShaderParamMatrix && index < kBuiltinMatrixParamCount)
    {
        result.data = reinterpret_cast<const uint8_t*>(&builtins->m_Matrices[index]);
        result.availableCount = int32_t(GetBuiltinMatrixParamArraySize(index));
    }
    else
        return false;
    result.source = kShaderValueFromBuiltin;
    result.sourceOffset = OffsetInBuiltins(*builtins, result.data);
    return true;
}

// One step of the texture search. A value with a texture of a fitting dimension ends the search;
// the first value without a texture is kept aside (the default texture of its own dimension)
// and used only when no later source has a fitting texture, so an empty local entry does not
// hide a global texture.
struct TextureSearch
{
    explicit TextureSearch(int32_t wanted) : dimension(wanted) {}

    int32_t dimension;
    bool hasFallback = false;
    ShaderTextureLookup fallback;

    /// `declared`: the texture to draw when `found` has none, if its entry names one.
    bool Offer(const ShaderTextureValue& found, ShaderValueSource source, uint32_t offset, ShaderTextureLookup& result,
        const ShaderTextureValue* declared = nullptr)
    {
        if (found.textureID == 0)
        {
            if (!hasFallback)
            {
                hasFallback = true;
                fallback.value = declared != nullptr ? *declared : ShaderTextureValue {GetDefaultTextureID(found.dimension), found.dimension};
                fallback.source = source;
                fallback.sourceOffset = offset;
            }
            return false;
        }
        if (dimension != 1 && found.dimension != dimension)
            return false;
        result.value = found;
        result.source = source;
        result.sourceOffset = offset;
        return true;
    }
};

// The built-in texture a sheet's texture entry names as its shader's default ("white", "bump" ...),
// when the device's store holds one: what an entry without a texture of its own draws.
bool DeclaredDefaultTexture(const uint8_t* entryBytes, const BuiltinShaderParamValues* builtins, ShaderTextureValue& declared)
{
    int32_t name = -1;
    std::memcpy(&name, entryBytes + offsetof(SheetTextureEntry, defaultTextureName), sizeof(name));
    if (builtins == nullptr || name == -1 || GetBuiltinPropertyKind(name) != kBuiltinPropertyTexture)
        return false;
    const int32_t index = GetBuiltinPropertyIndex(name);
    if (index < 0 || index >= kBuiltinTexParamCount)
        return false;
    const BuiltinTexParam& param = builtins->GetTexParam(index);
    if (param.m_TextureID == 0)
        return false;
    declared = ShaderTextureValue {param.m_TextureID, param.m_Dimension};
    return true;
}

bool LookupSheetTexture(const ShaderParameterSheet* sheet, int32_t nameID, ShaderValueSource source, TextureSearch& search,
    ShaderTextureLookup& result, const BuiltinShaderParamValues* builtins)
{
    if (sheet == nullptr)
        return false;
    const int32_t index = sheet->Find(kShaderParamTexture, nameID);
    if (index < 0)
        return false;
    const ShaderTextureValue found = LoadShaderTextureValue(sheet->GetValueData(index));
    ShaderTextureValue declared;
    const bool hasDeclared = found.textureID == 0 && DeclaredDefaultTexture(sheet->GetValueData(index), builtins, declared);
    return search.Offer(found, source, GetShaderParamOffset(sheet->GetPackedWord(index)), result, hasDeclared ? &declared : nullptr);
}
} // namespace

ShaderValueLookup ShaderValueLookupDetail::LookupBeyondLocal(int32_t nameID, ShaderParamType type, const ShaderParameterSheet* local,
    const ShaderParameterSheet* global, const BuiltinShaderParamValues* builtins)
{
    ShaderValueLookup result;
    if (nameID == kNonInitializedPropertyId)
    {
        result.data = GetDefaultShaderValue(type);
        result.source = kShaderValueNoName;
        return result;
    }
    // A built-in id addresses the device's store whatever the sheets hold; one the store cannot
    // answer (another kind, an index past its list) goes on to the sheets and the default.
    if ((GetBuiltinPropertyKind(nameID) != kBuiltinPropertyNone && LookupBuiltinValue(builtins, nameID, type, result)) ||
        ShaderValueLookupDetail::LookupInSheet(local, nameID, type, kShaderValueFromLocal, result) ||
        ShaderValueLookupDetail::LookupInSheet(global, nameID, type, kShaderValueFromGlobal, result))
        return result;
    result.data = GetDefaultShaderValue(type);
    result.availableCount = 1;
    result.source = kShaderValueNotFound;
    return result;
}

ShaderTextureLookup LookupShaderTexture(int32_t nameID, int32_t dimension, const ShaderParameterSheet* local,
    const ShaderParameterSheet* global, const BuiltinShaderParamValues* builtins)
{
    ShaderTextureLookup result;
    TextureSearch search(dimension);
    if (builtins != nullptr && GetBuiltinPropertyKind(nameID) == kBuiltinPropertyTexture)
    {
        const int32_t index = GetBuiltinPropertyIndex(nameID);
        if (index < kBuiltinTexParamCount)
        {
            const BuiltinTexParam& param = builtins->GetTexParam(index);
            if (search.Offer(ShaderTextureValue {param.m_TextureID, param.m_Dimension}, kShaderValueFromBuiltin,
                    OffsetInBuiltins(*builtins, &param), result))
                return result;
        }
    }
    if (LookupSheetTexture(local, nameID, kShaderValueFromLocal, search, result, builtins) ||
        LookupSheetTexture(global, nameID, kShaderValueFromGlobal, search, result, builtins))
        return result;
    if (search.hasFallback)
        return search.fallback;
    result.value = GetDefaultTextureValue(dimension);
    result.source = nameID == kNonInitializedPropertyId ? kShaderValueNoName : kShaderValueNotFound;
    return result;
}

ShaderBufferLookup LookupShaderBuffer(int32_t nameID, const ShaderParameterSheet* local, const ShaderParameterSheet* global)
{
    ShaderBufferLookup result;
    if (nameID == kNonInitializedPropertyId)
    {
        result.source = kShaderValueNoName;
        return result;
    }
    const ShaderParameterSheet* sheets[2] = {local, global};
    const ShaderValueSource sources[2] = {kShaderValueFromLocal, kShaderValueFromGlobal};
    for (int i = 0; i < 2; ++i)
    {
        if (sheets[i] == nullptr)
            continue;
        const int32_t index = sheets[i]->Find(kShaderParamBuffer, nameID);
        if (index < 0)
            continue;
        // A property holding no buffer lets the next sheet answer.
        ComputeBufferID buffer = 0;
        std::memcpy(&buffer, sheets[i]->GetValueData(index), sizeof(buffer));
        if (buffer == 0)
            continue;
        result.buffer = buffer;
        result.source = sources[i];
        result.sourceOffset = GetShaderParamOffset(sheets[i]->GetPackedWord(index));
        return result;
    }
    return result;
}
