/*
 * Makes one chosen shader the sole entry of a name registry placed in the global script mapper
 * slot. NameBuiltin loads the built-in shader and passes it to Name, which also takes a shader of
 * the caller's. Release undoes both, but destroys only the built-in shader, so a caller's shader
 * stays the caller's.
 */
#include "Tests/GfxScene/GfxSceneVideoDecodeShader.h"

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Tests/ShaderFixtures/VideoDecodeFixtureShader.h"

bool GfxSceneVideoDecodeShader::NameBuiltin()
{
    // The loaded shader is kept for later calls; after a failed load the next call tries again.
    if (m_Builtin == nullptr)
    {
        StoredObjectManager* manager = GetStoredObjectManager();
        const int32_t id = manager != nullptr
            ? manager->GetInstanceIDForPathAndLocalID(GetBuiltinResourceRegistry().GetFilePath(), kBuiltinVideoDecodeLocalIdentifier)
            : 0;
        m_Builtin = id != 0 ? dynamic_cast<Shader*>(manager->LoadObject(id)) : nullptr;
    }
    return Name(m_Builtin);
}

bool GfxSceneVideoDecodeShader::Name(Shader* shader)
{
    // A refused shader leaves the current registry entry as it was.
    if (shader == nullptr || !shader->IsSupported())
        return false;
    // The previous registry is saved only when ours is first made; saving it on later calls would
    // record our own.
    if (m_Names == nullptr)
    {
        FillGlobalManagerTableTypes();
        m_PreviousNames = GetGlobalManagerByIndex(kGlobalManagerScriptMapper);
        m_Names = static_cast<ScriptMapper*>(CreateObjectOfType(ScriptMapper::GetClassTypeRecord()));
        if (m_Names == nullptr)
            return false;
        SetGlobalManagerByIndex(kGlobalManagerScriptMapper, m_Names);
    }
    m_Names->GetShaders().Clear();
    m_Names->GetShaders().Add(shader->GetInstanceID(), core::string(kVideoDecodeShaderName));
    return true;
}

void GfxSceneVideoDecodeShader::Release()
{
    if (m_Builtin != nullptr)
        DestroyObjectInstance(m_Builtin);
    m_Builtin = nullptr;
    if (m_Names != nullptr)
    {
        // Restored before the registry is destroyed, so the slot never points to a dead object.
        SetGlobalManagerByIndex(kGlobalManagerScriptMapper, m_PreviousNames);
        DestroyObjectInstance(m_Names);
        m_Names = nullptr;
    }
}
