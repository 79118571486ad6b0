#pragma once
// The component that gives the camera on its GameObject a sky material of its own in place of the
// scene's (class 45). It keeps only the material's reference and registers nowhere: the camera
// asks for it when it clears with the sky. Main thread.
#include <cstdint>

#include "Runtime/Objects/Behaviours/Behaviour.h"

class Material;

class Skybox : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(Skybox, Behaviour)

public:
    Skybox(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Skybox() override;

    /// The behaviour's fields, then "m_CustomSkybox" ("PPtr<Material>").
    QUELT_DECLARE_OBJECT_TRANSFERS

    void AddToManager() override {}
    void RemoveFromManager() override {}

    /// The material "m_CustomSkybox" names, loaded when needed; null for none or a missing one.
    Material* GetMaterial() const;
    /// Stores the material's reference (null: none).
    void SetMaterial(Material* material);
    int32_t GetMaterialID() const { return m_CustomSkybox; }

private:
    /// Instance ID of the material; 0 for none.
    int32_t m_CustomSkybox = 0;
};

/// The material of the enabled Skybox on the GameObject of `component`, when that Skybox has one;
/// else null.
Material* FindCustomSkyboxMaterial(const Behaviour& component);
