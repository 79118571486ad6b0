#pragma once
// A benchmark's shader: the fixture file written into a new scratch folder and one of its shaders
// loaded from it, as a player loads a shader, while the benchmark's device is current.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"

/// Makes a folder from `folderPattern` (mkdtemp's form; `folder` is its path once it is made, for
/// the caller to remove), writes the fixture file into it and loads the shader at `localID`; null,
/// with `error` naming `name` where the shader is at fault, when a step fails or the device cannot
/// run the shader.
inline Shader* LoadShaderFromScratchFixtureFile(const char* folderPattern, int64_t localID, const char* name,
    std::string& folder, std::string& error)
{
    std::string pattern = folderPattern;
    if (mkdtemp(pattern.data()) == nullptr)
    {
        error = "no scratch folder for the shader fixture";
        return nullptr;
    }
    folder = pattern;
    const std::string path = folder + "/" + kShaderFixtureFileName;
    if (!WriteShaderFixtureFile(path, error))
        return nullptr;
    StoredObjectManager* manager = GetStoredObjectManager();
    if (manager == nullptr)
    {
        error = "no stored-object manager";
        return nullptr;
    }
    const int32_t id = manager->GetInstanceIDForPathAndLocalID(core::string(path.c_str()), localID);
    auto* shader = id != 0 ? dynamic_cast<Shader*>(LoadObjectForInstanceID(id)) : nullptr;
    if (shader == nullptr || !shader->IsSupported())
    {
        error = std::string(name) + " did not load as a supported shader";
        return nullptr;
    }
    return shader;
}
