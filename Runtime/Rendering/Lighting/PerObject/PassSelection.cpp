/*
 * Answers two questions a render loop has before it draws an object: whether a pass may be drawn,
 * and which sub-shader index to draw with. The pass test goes from the material to the active
 * sub-shader of its shader's parsed form and refuses when that chain breaks. The replacement
 * choice takes a tag value from the object and looks it up in the replacement shader; the Material
 * overload only unwraps the shared state and forwards.
 */
#include "Runtime/Rendering/Lighting/PerObject/PassSelection.h"

#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Shader.h"

bool IsSoftVegetationEnabled()
{
    const QualitySettings* settings = GetQualitySettingsForReading();
    return settings != nullptr && settings->GetCurrent().softVegetation;
}

bool IsPassEnabledForQuality(int32_t passIndex, const Material& material)
{
    const Shader* shader = material.GetShader();
    const ParsedShader* form = shader != nullptr ? shader->GetParsedForm() : nullptr;
    if (form == nullptr || form->GetSubShaderCount() == 0)
        return false;
    const SubShader& subShader = form->GetActiveSubShader();
    // Pass numbers come from scripts (SetPass): one the sub-shader lacks draws nothing.
    if (passIndex < 0 || passIndex >= subShader.GetPassCount())
        return false;
    // The flag is tested first, so the quality settings are read only for a pass that carries it.
    const uint32_t needed = subShader.GetPass(passIndex)->GetPassFlags() & kShaderPassFlagSoftVegetation;
    return needed == 0 || IsSoftVegetationEnabled();
}

int32_t FindReplacementSubShader(const Shader* own, const ShaderReplacement& replacement, const Material& material)
{
    return FindReplacementSubShader(own, replacement, material.GetSharedState());
}

int32_t FindReplacementSubShader(const Shader* own, const ShaderReplacement& replacement, const MaterialSharedState* state)
{
    if (replacement.shader == nullptr)
        return own != nullptr ? own->GetActiveSubShaderIndex() : -1;
    // Without a tag the answer is 0 even when `own` is null, since nothing is asked of the object.
    if (replacement.tagID <= 0)
        return 0;
    int32_t value = state != nullptr ? state->GetTagOverride(replacement.tagID) : 0;
    // Zero and negative values count as no answer, so such an override falls through to the tag of
    // the object's own shader.
    if (value <= 0)
    {
        const ParsedShader* form = own != nullptr ? own->GetParsedForm() : nullptr;
        value = form != nullptr ? GetShaderTagValue(*form, replacement.tagID, true) : 0;
        if (value <= 0)
            return -1;
    }
    // The index counts sub-shaders of the replacement, not of `own`.
    return replacement.shader->FindSubShaderWithTag(replacement.tagID, value);
}
