/*
 * Looks a shader up by name along one of two routes: a scan of the dependency list, or the name
 * registry, whose hits are recorded in that same list. Both routes ask the shader to parse itself
 * before it is handed back.
 */
#include "Runtime/Rendering/Shaders/FindShaderByName.h"

#include <algorithm>

#include "Runtime/Rendering/Shaders/LegacyShaderNames.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"
#include "Runtime/Rendering/Shaders/Shader.h"

namespace
{
Shader* FindAmongDependencies(const core::string& name, ShaderDependencyList& dependencies)
{
    // Null when the name is no legacy one. For "Diffuse" the scan accepts a shader named "Diffuse"
    // or "Legacy Shaders/Diffuse", whichever stands first in the list.
    const char* currentName = FindLegacyShaderName(name);
    // Indexed: the list may grow (and move) while a dependency found in it is parsed.
    for (size_t i = 0; i < dependencies.size(); ++i)
    {
        const int32_t instanceID = dependencies[i].m_InstanceID;
        if (instanceID == 0)
            continue;
        Shader* shader = static_cast<Shader*>(ResolveReferenceOfClass(instanceID, Shader::GetClassTypeRecord()));
        if (shader == nullptr)
            continue;
        // The parse may append to the list, so only the copied instance ID is used across it, no
        // reference to an element.
        shader->EnsureParsed();
        const core::string& shaderName = shader->GetNameString();
        if (shaderName == name || (currentName != nullptr && shaderName == currentName))
            return shader;
    }
    return nullptr;
}
} // namespace

Shader* FindShaderByName(const core::string& name, ShaderDependencyList& dependencies, bool baked)
{
    if (baked)
        return FindAmongDependencies(name, dependencies);

    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader(name) : nullptr;
    if (shader == nullptr)
        return nullptr;
    shader->EnsureParsed();
    const int32_t instanceID = shader->GetInstanceID();
    const bool listed = std::any_of(dependencies.begin(), dependencies.end(),
        [instanceID](const ShaderReference& reference) { return reference.m_InstanceID == instanceID; });
    // A shader looked up twice is recorded once.
    if (!listed)
        dependencies.push_back(ShaderReference {instanceID});
    return shader;
}
