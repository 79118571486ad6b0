// Material tag overrides, disabled passes, pass lookups and the small settings. None of these
// touches the sheet or the state keys: tags and disabled passes are read when renderers pick
// passes, not when a pass is applied.
#include "Runtime/Rendering/Materials/Material.h"

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"

void Material::SetOverrideTag(const char* tag, const char* value)
{
    SetOverrideTagIDs(GetShaderTagID(tag), GetShaderTagID(value));
}

// Goes through the writable state, so render nodes that hold the old state keep its tags. A value
// id of 0 or less removes the override instead of storing it.
void Material::SetOverrideTagIDs(int32_t tagID, int32_t valueID)
{
    GetWritableSharedState().SetTagOverride(tagID, valueID);
}

core::string Material::GetTag(const char* tag, bool activeSubShaderOnly, const char* defaultValue)
{
    const int32_t id = GetShaderTagID(tag);
    // An override wins whatever `activeSubShaderOnly` says. A stored pair with value 0 reads as no
    // override and falls through to the shader's own tag.
    const int32_t overridden = m_SharedState != nullptr ? m_SharedState->GetTagOverride(id) : 0;
    if (overridden > 0)
        return GetShaderTagName(overridden);
    const Shader* shader = GetReferencedShader();
    if (shader != nullptr && shader->GetParsedForm() != nullptr)
    {
        const int32_t value = GetShaderTagValue(*shader->GetParsedForm(), id, activeSubShaderOnly);
        if (value > 0)
            return GetShaderTagName(value);
    }
    return core::string(defaultValue != nullptr ? defaultValue : "");
}

// Only disabled passes are listed, so enabling removes entries, including a name that a load left
// in the list twice.
void Material::SetShaderPassEnabled(int32_t passNameID, bool enabled)
{
    MaterialSharedState& state = GetWritableSharedState();
    if (enabled)
        state.EnablePass(passNameID);
    else
        state.DisablePass(passNameID);
}

bool Material::GetShaderPassEnabled(int32_t passNameID) const
{
    // No shared state means nothing was ever disabled. The id is not checked against the shader,
    // so a pass it lacks also reads as enabled.
    return m_SharedState == nullptr || !m_SharedState->IsPassDisabled(passNameID);
}

core::string Material::GetPassName(int32_t passIndex)
{
    const Shader* shader = GetShader();
    if (shader == nullptr)
    {
        ReportError(FormatString("Trying to access pass %d, but material '%s' has no shader.", passIndex, GetName()).c_str());
        return core::string();
    }
    const int32_t count = GetPassCount();
    // With 3 passes, 0 to 2 get through while -1 and 3 are reported. A count of 0 rejects every
    // index, so the parsed form below is then never reached.
    if (passIndex < 0 || passIndex >= count)
    {
        ReportError(FormatString("Trying to access pass %d, but material '%s' has only %d passes.", passIndex, GetName(), count).c_str());
        return core::string();
    }
    return shader->GetParsedForm()->GetActiveSubShader().GetPass(passIndex)->GetName();
}

// Returns the lowest matching index, in the numbering GetPassName takes. A name without a match
// gives -1 silently; only a missing shader is reported.
int32_t Material::FindPass(const char* name)
{
    const Shader* shader = GetShader();
    if (shader == nullptr)
    {
        ReportError(FormatString("Trying to find pass %s, but material '%s' has no shader.", name, GetName()).c_str());
        return -1;
    }
    const int32_t count = GetPassCount();
    for (int32_t i = 0; i < count; ++i)
        if (shader->GetParsedForm()->GetActiveSubShader().GetPass(i)->GetName() == name)
            return i;
    return -1;
}

void Material::SetCustomRenderQueue(int32_t queue)
{
    // Kept in the material itself, so no shared state is created or copied for it.
    m_CustomRenderQueue = queue;
}

void Material::SetLightmapFlags(uint32_t flags)
{
    m_LightmapFlags = flags;
}

void Material::SetDoubleSidedGI(bool enabled)
{
    m_DoubleSidedGI = enabled;
}

void Material::SetEnableInstancing(bool enabled)
{
    m_EnableInstancingVariants = enabled;
    // The field above is what gets serialized; the state carries a copy of it, so both must change
    // together.
    GetWritableSharedState().SetFlag(kMaterialStateInstancing, enabled);
}
