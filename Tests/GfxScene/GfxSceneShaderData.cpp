#include "Tests/GfxScene/GfxSceneShaderData.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/StoredObjectServices.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Player/Startup/PlayerInitialization.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Runtime/Rendering/Lighting/SkyboxDraw.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/ShaderFixtures/BuiltinShaderResources.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"

bool SceneShaderData::Start(const GfxSceneContext& context)
{
    m_Services.Make();
    m_Started = true;

    // The harness program lies among the test programs, beside the fixture folder.
    std::error_code failure;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failure);
    m_FixtureFolder = (program.parent_path() / "ShaderFixtures").string();
    const std::string shaderFixture = m_FixtureFolder + "/" + kShaderFixtureFileName;
    if (failure || !std::filesystem::is_regular_file(shaderFixture))
    {
        context.Log("shader data: no fixture file at %s\n", shaderFixture.c_str());
        m_FixtureFolder.clear();
        return false;
    }

    const std::string dataFolder = context.outFolder + "/Data";
    std::string error;
    if (!WriteBuiltinResourcesFile(dataFolder, error))
    {
        context.Log("shader data: %s\n", error.c_str());
        return false;
    }
    RegisterBuiltinResourcePaths(dataFolder.c_str());
    InitializeBuiltinResources();
    return true;
}

Object* SceneShaderData::LoadFixtureObject(int64_t pathID)
{
    return LoadFixtureObject(kShaderFixtureFileName, pathID);
}

Object* SceneShaderData::LoadFixtureObject(const char* fileName, int64_t pathID)
{
    StoredObjectManager* manager = GetStoredObjectManager();
    if (manager == nullptr || m_FixtureFolder.empty())
        return nullptr;
    const std::string path = m_FixtureFolder + "/" + fileName;
    const int32_t instanceID = manager->GetInstanceIDForPathAndLocalID(core::string(path.c_str()), pathID);
    Object* object = FindRegisteredObject(instanceID);
    if (object != nullptr)
        return object;
    // A shader's fallback or a material's shader loads with it and is as much the scene's to
    // destroy: left registered, its programs would outlive the device.
    dynamic_array<int32_t> before(kMemTempAlloc);
    CollectInstanceIDsOfType(Object::GetClassTypeRecord(), before, true);
    object = LoadObjectForInstanceID(instanceID);
    dynamic_array<int32_t> after(kMemTempAlloc);
    CollectInstanceIDsOfType(Object::GetClassTypeRecord(), after, true);
    for (int32_t loaded : after)
    {
        if (loaded == instanceID || std::binary_search(before.begin(), before.end(), loaded))
            continue;
        StoredObjectPathLocation location;
        InstanceIDToFileAndPathID(loaded, location);
        if (location.filePath != nullptr && std::string_view(location.filePath).starts_with(m_FixtureFolder))
            m_Loaded.push_back(loaded);
    }
    if (object != nullptr)
        m_Loaded.push_back(instanceID);
    return object;
}

void SceneShaderData::DestroyLoadedObjects()
{
    // What was loaded on top of another (a material on its shader) goes first.
    for (auto instanceID = m_Loaded.rbegin(); instanceID != m_Loaded.rend(); ++instanceID)
    {
        if (Object* object = FindRegisteredObject(*instanceID))
            DestroyObjectInstance(object);
    }
    m_Loaded.clear();
}

void SceneShaderData::Stop()
{
    if (!m_Started)
        return;
    m_Started = false;
    // The shaders that borrow the error shader's form go before it, and it before the built-in
    // objects.
    DestroyLoadedObjects();
    ReleaseBuiltinResourceObjects();
    m_Services.Destroy();
    // The shared sky meshes a scene's sky draws made live on the device, which goes after this.
    ReleaseSkyboxBuffers();
}
