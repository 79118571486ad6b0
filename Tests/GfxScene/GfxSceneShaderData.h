#pragma once
// What the shader scenes stand on: a data folder "<out>/Data" holding the built-in resources file
// (written there by the built-in resources writer), the player's redirect of the built-in path to
// it and the built-in table over it, and the fixture files beside the harness program (the shader
// fixture file, the material fixture file), whose objects load through the stored-object manager
// as a player's would. The file system, the
// stored-object manager and the read thread are made when the harness has none, and go again at
// Stop. Main thread.
#include <cstdint>
#include <string>
#include <vector>

#include "Tests/ShaderFixtures/BuiltinResourceLoadingServices.h"

class Object;
struct GfxSceneContext;

class SceneShaderData
{
public:
    /// False, after logging why, when the data folder cannot be written.
    bool Start(const GfxSceneContext& context);
    /// The object of the shader fixture file's path ID, loaded (and applied) on first use; null
    /// when none.
    Object* LoadFixtureObject(int64_t pathID);
    /// The same for the fixture file of that name beside it ("material.assets").
    Object* LoadFixtureObject(const char* fileName, int64_t pathID);
    /// Destroys the fixture objects loaded so far (with what loaded along with them), the last
    /// loaded first.
    void DestroyLoadedObjects();
    /// Destroys the loaded fixture objects, releases the error shader, destroys the built-in
    /// objects, what Start made and the shared sky meshes. Before the device goes.
    void Stop();

private:
    std::string m_FixtureFolder;
    std::vector<int32_t> m_Loaded;
    BuiltinResourceLoadingServices m_Services;
    bool m_Started = false;
};
