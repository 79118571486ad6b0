#pragma once
// What the script bindings of the Skybox component (a camera's own sky material) ask of it. The
// component belongs to the lights subsystem, which installs these operations when it starts; until
// then none are installed and every binding finds no skybox (the script sees a skybox-less
// wrapper). Main thread only.
class Material;
class Object;

class SkyboxScriptOperations
{
public:
    virtual ~SkyboxScriptOperations();

    /// Whether `object` is a Skybox component.
    virtual bool IsSkybox(const Object& object) = 0;
    /// The skybox's material, or null.
    virtual Material* GetMaterial(Object& skybox) = 0;
    /// Stores the material (null: none).
    virtual void SetMaterial(Object& skybox, Material* material) = 0;
};

/// The installed operations, or null.
SkyboxScriptOperations* GetSkyboxScriptOperations();
/// Installs `operations` (null removes them); the caller keeps ownership.
void SetSkyboxScriptOperations(SkyboxScriptOperations* operations);
