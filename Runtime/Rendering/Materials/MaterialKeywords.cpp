// Material keywords. The keyword string is regenerated from the bits on every change, so it stays
// sorted and single-spaced; an operation that changes no bit leaves it as it was, canonical or
// not. A name the keyword registry cannot hold (past its limit) is dropped there, with its
// message, and sets no bit.
#include "Runtime/Rendering/Materials/Material.h"

#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"

namespace
{
// Enable and Disable alike: nothing changes unless the bit does.
void SetMaterialKeywordBit(Material& material, const char* name, bool enabled)
{
    const int32_t index = GetShaderKeywordIndex(name);
    if (index == kInvalidShaderKeywordIndex)
        return;
    ShaderKeywordBits bits = material.EnsureSharedState().GetKeywordBits();
    if (bits.IsEnabled(index) == enabled)
        return;
    if (enabled)
        bits.Enable(index);
    else
        bits.Disable(index);
    material.SetKeywordBits(bits);
}
} // namespace

void Material::EnableKeyword(const char* name)
{
    SetMaterialKeywordBit(*this, name, true);
}

void Material::DisableKeyword(const char* name)
{
    SetMaterialKeywordBit(*this, name, false);
}

bool Material::IsKeywordEnabled(const char* name) const
{
    const int32_t index = GetShaderKeywordIndex(name);
    return m_SharedState != nullptr && m_SharedState->GetKeywordBits().IsEnabled(index);
}

void Material::GetShaderKeywords(std::vector<core::string>& names) const
{
    names.clear();
    if (m_SharedState != nullptr)
        ShaderKeywordBitsToNames(m_SharedState->GetKeywordBits(), names);
}

void Material::SetShaderKeywords(const std::vector<core::string>& names)
{
    ShaderKeywordBits bits;
    ParseShaderKeywords(JoinSortedKeywordNames(names).c_str(), bits);
    SetKeywordBits(bits);
}

void Material::SetKeywordBits(const ShaderKeywordBits& bits)
{
    MaterialSharedState& state = GetWritableSharedState();
    if (bits == state.GetKeywordBits())
        return;
    state.GetKeywordBits() = bits;
    m_ShaderKeywords = ShaderKeywordBitsToString(bits);
    state.SetFlag(kMaterialStateKeysStale, true);
}
