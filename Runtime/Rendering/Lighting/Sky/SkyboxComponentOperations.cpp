// The skybox operations the script bindings ask for, answered by the Skybox component. Installed
// at runtime start-up, withdrawn at clean-up.
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Rendering/Lighting/Sky/Skybox.h"
#include "Runtime/Rendering/Lighting/SkyboxScriptOperations.h"

namespace
{
class SkyboxComponentOperations final : public SkyboxScriptOperations
{
public:
    bool IsSkybox(const Object& object) override { return object.IsDerivedFrom(*Skybox::GetClassTypeRecord()); }
    // The bindings ask only for an object IsSkybox accepted.
    Material* GetMaterial(Object& skybox) override { return static_cast<Skybox&>(skybox).GetMaterial(); }
    void SetMaterial(Object& skybox, Material* material) override { static_cast<Skybox&>(skybox).SetMaterial(material); }
};

SkyboxComponentOperations s_SkyboxComponentOperations;

RegisterRuntimeInitializeAndCleanup s_SkyboxComponentOperationsInstallation(
    [](void*) { SetSkyboxScriptOperations(&s_SkyboxComponentOperations); },
    [](void*) {
        if (GetSkyboxScriptOperations() == &s_SkyboxComponentOperations)
            SetSkyboxScriptOperations(nullptr);
    },
    0, nullptr);
} // namespace
