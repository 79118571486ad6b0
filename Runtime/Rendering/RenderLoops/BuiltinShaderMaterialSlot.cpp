/*
 * Resolves a settings-driven material on demand, holding only its instance ID between calls. Get
 * looks that ID up through Cached, passes the pointer through the settings entry and stores the ID
 * of what comes back. Release finds the object by the same lookup.
 */
#include "Runtime/Rendering/RenderLoops/BuiltinShaderMaterialSlot.h"

#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Shader.h"

Material* BuiltinShaderMaterialSlot::Cached() const
{
    Object* object = m_MaterialID != 0 ? FindRegisteredObject(m_MaterialID) : nullptr;
    // An ID may resolve to an object of another class, for which the static_cast would be invalid.
    return object != nullptr && object->IsDerivedFrom(*Material::GetClassTypeRecord()) ? static_cast<Material*>(object) : nullptr;
}

Material* BuiltinShaderMaterialSlot::Get()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return nullptr;
    const BuiltinShaderSettings& shader = settings->GetBuiltinShaderSettings(m_Kind);
    if (shader.mode == BuiltinShaderSettings::kModeDisabled)
        return nullptr;
    Material* material = Cached();
    shader.GetMaterial(material, m_RequiredPassCount);
    // Stored before the pass check: with two passes required and one present, Get returns null,
    // yet Release can still find the material.
    m_MaterialID = material != nullptr ? material->GetInstanceID() : 0;
    const Shader* owner = material != nullptr ? material->GetShader() : nullptr;
    const ParsedShader* form = owner != nullptr ? owner->GetParsedForm() : nullptr;
    if (form == nullptr || form->GetSubShaderCount() == 0 || form->GetActiveSubShader().GetPassCount() < m_RequiredPassCount)
        return nullptr;
    return material;
}

void BuiltinShaderMaterialSlot::Release()
{
    if (Material* material = Cached())
        DestroyObjectInstance(material);
    m_MaterialID = 0;
}
