/*
 * Moves property values between a material's saved maps and a shader's parameter sheet, in both
 * directions. AddNewShaderProperties copies a sheet's declarations into the maps where an ID is
 * missing and leaves existing entries alone; AssignDefinedPropertiesTo goes the other way and
 * overwrites the sheet's values, resolving texture IDs to objects as it goes. The maps are ordered
 * by numeric ID, so the sorted getters build a separate copy ordered by name text.
 */
#include "Runtime/Rendering/Shaders/SavedMaterialProperties.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/Texture.h"
#include "Runtime/Rendering/Textures/TextureSheetProperties.h"

namespace
{
// The texture a saved entry names: registered, or loaded from its file; none for 0, for an ID that
// names nothing and for an object that is not a texture.
const Texture* ResolveSavedTexture(int32_t instanceID)
{
    return static_cast<const Texture*>(ResolveReferenceOfClass(instanceID, Texture::GetClassTypeRecord()));
}

// Sorts a copy, since a map's own order cannot change. With ID 3 for "_MainTex" and ID 7 for
// "_Color", the map runs 3, 7 and the result 7, 3, because 'C' sorts before 'M'.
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

void QueltPropertySheet::AssignDefinedPropertiesTo(ShaderParameterSheet& sheet) const
{
    // Find gives a negative index for a name not declared in the section asked for, so a value
    // saved as a float is passed over when the sheet now declares that name as a vector.
    for (const auto& [name, value] : m_Floats)
        if (sheet.Find(kShaderParamFloat, name) >= 0)
            sheet.SetFloat(name, value);
    // Colours go in before textures, so a texture's tiling wins over a colour saved under the name
    // of its linked vector.
    for (const auto& [name, color] : m_Colors)
        if (sheet.Find(kShaderParamVector, name) >= 0)
            sheet.SetVector(name, Vector4f(color.r, color.g, color.b, color.a));
    // Through the texture setter, so the entry's texel-size and HDR vectors follow the texture and
    // the tiling lands in the vector the entry links (snapped like every tiling write).
    for (const auto& [name, env] : m_TexEnvs)
        if (sheet.Find(kShaderParamTexture, name) >= 0)
            SetTextureWithScaleOffset(sheet, TexturePropertyNames(name, -1, -1, -1), ResolveSavedTexture(env.m_Texture),
                Vector2f(env.m_Scale[0], env.m_Scale[1]), Vector2f(env.m_Offset[0], env.m_Offset[1]), true);
}

bool QueltPropertySheet::AddNewShaderProperties(const ShaderParameterSheet& sheet)
{
    bool added = false;
    // emplace leaves an existing entry untouched and reports true only for a new one, so saved
    // values survive and `added` counts real insertions.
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
        // Tested up front so that the tiling is looked up only for textures that need an entry;
        // the emplace below then always inserts.
        if (m_TexEnvs.count(name) != 0)
            continue;
        // The tiling the shader's default sheet linked to the texture; (1, 1, 0, 0) without one.
        QueltTexEnv env;
        // The link counts from the start of the vector section. With vectors at 10 up to but not
        // including 14, link 2 reads entry 12, while links -1 and 4 fail the test and keep the
        // default tiling.
        const int32_t link = sheet.GetTextureEntryAt(sheet.FindTextureEntry(name)).scaleOffsetLink;
        const int32_t scaleOffset = sheet.GetSectionBegin(kShaderParamVector) + link;
        if (link >= 0 && scaleOffset < sheet.GetSectionEnd(kShaderParamVector))
        {
            const Vector4f stored = sheet.GetVectorAt(scaleOffset);
            env.m_Scale[0] = stored.x;
            env.m_Scale[1] = stored.y;
            env.m_Offset[0] = stored.z;
            env.m_Offset[1] = stored.w;
        }
        m_TexEnvs.emplace(name, env);
        added = true;
    }
    return added;
}

void QueltPropertySheet::AddMissingPropertiesFrom(const QueltPropertySheet& other)
{
    // A map's insert skips keys already present, so where both sheets hold an ID this one's value
    // stays.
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
