#include "Runtime/Rendering/Shaders/SavedMaterialProperties.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"

namespace
{
constinit SeamSlot<SavedTextureResolver> s_SavedTextureResolverSlot;

// The id of a texture's scale-and-offset vector, "<name>_ST".
int32_t ScaleOffsetName(int32_t textureName)
{
    const std::string name = std::string(GetPropertyNameString(textureName)) + "_ST";
    return PropertyNameToId(name.c_str());
}

template <typename Value>
std::vector<std::pair<int32_t, Value>> SortedByName(const std::map<int32_t, Value>& entries)
{
    std::vector<std::pair<int32_t, Value>> sorted(entries.begin(), entries.end());
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return std::strcmp(GetPropertyNameString(a.first), GetPropertyNameString(b.first)) < 0;
    });
    return sorted;
}
} // namespace

void SetSavedTextureResolver(SavedTextureResolver resolver)
{
    s_SavedTextureResolverSlot.Set(resolver);
}

void QueltPropertySheet::AssignDefinedPropertiesTo(ShaderParameterSheet& sheet) const
{
    for (const auto& [name, value] : m_Floats)
        if (sheet.Find(kShaderParamFloat, name) >= 0)
            sheet.SetFloat(name, value);
    for (const auto& [name, color] : m_Colors)
        if (sheet.Find(kShaderParamVector, name) >= 0)
            sheet.SetVector(name, Vector4f(color.r, color.g, color.b, color.a));
    const SavedTextureResolver resolve = s_SavedTextureResolverSlot.Get();
    for (const auto& [name, env] : m_TexEnvs)
    {
        const int32_t index = sheet.Find(kShaderParamTexture, name);
        if (index < 0)
            continue;
        ShaderTextureValue texture = LoadShaderTextureValue(sheet.GetValueData(index));
        texture.textureID = 0;
        if (env.m_Texture != 0 && resolve != nullptr)
            texture = resolve(env.m_Texture);
        sheet.SetTextureProperty(name, texture.textureID, texture.dimension);
        const int32_t scaleOffset = ScaleOffsetName(name);
        if (sheet.Find(kShaderParamVector, scaleOffset) >= 0)
            sheet.SetVector(scaleOffset, Vector4f(env.m_Scale[0], env.m_Scale[1], env.m_Offset[0], env.m_Offset[1]));
    }
}

bool QueltPropertySheet::AddNewShaderProperties(const ShaderParameterSheet& sheet)
{
    bool added = false;
    for (int32_t i = sheet.GetSectionBegin(kShaderParamFloat); i < sheet.GetSectionEnd(kShaderParamFloat); ++i)
        added |= m_Floats.emplace(sheet.GetNameID(i), sheet.GetFloatAt(i)).second;
    for (int32_t i = sheet.GetSectionBegin(kShaderParamVector); i < sheet.GetSectionEnd(kShaderParamVector); ++i)
    {
        if (sheet.GetPackedWord(i) & kShaderParamDerivedFlag)
            continue;
        const Vector4f value = sheet.GetVectorAt(i);
        added |= m_Colors.emplace(sheet.GetNameID(i), QueltSavedColor {value.x, value.y, value.z, value.w}).second;
    }
    for (int32_t i = sheet.GetSectionBegin(kShaderParamTexture); i < sheet.GetSectionEnd(kShaderParamTexture); ++i)
    {
        const int32_t name = sheet.GetNameID(i);
        if (m_TexEnvs.count(name) != 0)
            continue;
        QueltTexEnv env;
        const int32_t scaleOffset = sheet.Find(kShaderParamVector, ScaleOffsetName(name));
        if (scaleOffset >= 0)
        {
            float stored[4];
            std::memcpy(stored, sheet.GetValueData(scaleOffset), sizeof(stored));
            env.m_Scale[0] = stored[0];
            env.m_Scale[1] = stored[1];
            env.m_Offset[0] = stored[2];
            env.m_Offset[1] = stored[3];
        }
        m_TexEnvs.emplace(name, env);
        added = true;
    }
    return added;
}

void QueltPropertySheet::AddMissingFrom(const QueltPropertySheet& other)
{
    m_Floats.insert(other.m_Floats.begin(), other.m_Floats.end());
    m_Colors.insert(other.m_Colors.begin(), other.m_Colors.end());
    m_TexEnvs.insert(other.m_TexEnvs.begin(), other.m_TexEnvs.end());
}

std::vector<std::pair<int32_t, float>> QueltPropertySheet::GetSortedFloats() const
{
    return SortedByName(m_Floats);
}

std::vector<std::pair<int32_t, QueltTexEnv>> QueltPropertySheet::GetSortedTexEnvs() const
{
    return SortedByName(m_TexEnvs);
}

std::vector<std::pair<int32_t, QueltSavedColor>> QueltPropertySheet::GetSortedColors() const
{
    return SortedByName(m_Colors);
}
