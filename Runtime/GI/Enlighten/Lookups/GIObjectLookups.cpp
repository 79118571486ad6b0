/*
 * Turns instance IDs into objects for the GI and finds Meta passes. The typed look-ups go through
 * FindGIObjectByInstanceID and then compare type records, so a wrong, unknown or zero ID ends as
 * null. The Meta pass search steps from material to shader to active sub-shader and answers -1 as
 * soon as a link is absent.
 */
#include "Runtime/GI/Enlighten/Lookups/GIObjectLookups.h"

#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Rendering/Lighting/Lights/Light.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Passes/PassTypes.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Shader.h"

namespace
{
// Comparing the record by pointer instead of asking for a base class is what refuses subclasses,
// and it makes the static_cast valid.
template <class T>
T* FindExactGIObject(int32_t instanceID)
{
    Object* object = FindGIObjectByInstanceID(instanceID);
    return object != nullptr && object->GetTypeRecord() == T::GetClassTypeRecord() ? static_cast<T*>(object) : nullptr;
}
} // namespace

Object* FindGIObjectByInstanceID(int32_t instanceID)
{
    // Zero stands for no object and does not reach the registry.
    return instanceID != 0 ? FindRegisteredObject(instanceID) : nullptr;
}

MeshRenderer* FindMeshRendererByInstanceID(int32_t instanceID)
{
    return FindExactGIObject<MeshRenderer>(instanceID);
}

Light* FindLightByInstanceID(int32_t instanceID)
{
    return FindExactGIObject<Light>(instanceID);
}

Object* FindTerrainByInstanceID(int32_t instanceID)
{
    constexpr PersistentTypeID kTerrainClassID = 218;
    const TypeRecord* terrain = FindTypeByPersistentID(kTerrainClassID);
    // A class only listed in the catalogue has no factory: nothing of it can exist.
    if (terrain == nullptr || terrain->factory == nullptr)
        return nullptr;
    Object* object = FindGIObjectByInstanceID(instanceID);
    return object != nullptr && object->GetTypeRecord() == terrain ? object : nullptr;
}

int32_t GetSubShaderMetaPassIndex(const SubShader& subShader)
{
    // The last Meta pass wins when a sub-shader has several.
    for (int32_t index = subShader.GetPassCount() - 1; index >= 0; --index)
    {
        // A null pass is skipped and does not end the search.
        const ShaderPass* pass = subShader.GetPass(index);
        if (pass != nullptr && pass->GetPassType() == kPassTypeMeta)
            return index;
    }
    return -1;
}

int32_t GetMetaPassIndex(const Material* material)
{
    const Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    const ParsedShader* parsed = shader != nullptr ? shader->GetParsedForm() : nullptr;
    // The active index has to lie between 0 and count - 1 before GetActiveSubShader is called:
    // with no sub-shaders, index 0 already fails the second check.
    if (parsed == nullptr || parsed->GetActiveSubShaderIndex() < 0 ||
        parsed->GetActiveSubShaderIndex() >= parsed->GetSubShaderCount())
        return -1;
    return GetSubShaderMetaPassIndex(parsed->GetActiveSubShader());
}
