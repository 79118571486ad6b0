/*
 * Finds shader objects by name through two maps that have to agree: the stored one from shader
 * reference to name, and an index from name to instance ID derived from it. Add and Clear change
 * both, and a transfer that reads or rewrites IDs rebuilds the index afterwards. Lookups go
 * through the index, resolve the IDs found, which may load objects, and fall back once to a legacy
 * name.
 */
#include "Runtime/Rendering/Shaders/ScriptMapper.h"

#include <type_traits>

#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Rendering/Shaders/LegacyShaderNames.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Serialization/FieldTypes/MapTransfer.h"
#include "Runtime/Serialization/FieldTypes/PairTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/TransferReadCorruption.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(ScriptMapper, 94)

namespace
{
constexpr int32_t kScriptMapperShaderClassID = 48;

// The shader of a registered ID: registered, else loaded; null for 0, a failed load or an object
// that is no shader.
Object* ResolveRegisteredShader(int32_t instanceID)
{
    return ResolveReferenceOfClass(instanceID, FindTypeByPersistentID(kScriptMapperShaderClassID));
}
} // namespace

template<class TransferFunction>
void NameToObjectMap::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ObjectToName, "m_ObjectToName");
    if constexpr (TransferFunction::kIsReading)
    {
        // Entries read before the data broke off may be half filled: none is kept.
        if (TransferReadWasCorrupt(transfer))
            m_ObjectToName.clear();
        // Runs after a corrupt read too: the index would otherwise keep names and IDs from before
        // the read that the emptied map no longer holds.
        RebuildNameIndex();
    }
    else if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        // The index holds its own copies of the instance IDs, so it goes stale once a remap writes
        // new ones into the stored map.
        if (transfer.IsWriteBack())
            RebuildNameIndex();
    }
}

bool NameToObjectMap::Add(int32_t instanceID, const core::string& name)
{
    if (instanceID == 0)
        return false;
    ShaderReference key;
    key.m_InstanceID = instanceID;
    // Leaving before the index is touched keeps the maps in step: adding ID 7 as "A" and then as
    // "B" leaves only "A" in both.
    if (!m_ObjectToName.emplace(key, name).second)
        return false;
    m_NameIndex.emplace(name, instanceID);
    return true;
}

void NameToObjectMap::Clear()
{
    m_ObjectToName.clear();
    m_NameIndex.clear();
}

void NameToObjectMap::RebuildNameIndex()
{
    m_NameIndex.clear();
    // Equal names are appended in ID order, so IDs 12 and 5 sharing a name become 5, 12 even if
    // Add had put 12 first. Find depends on this order.
    for (const auto& entry : m_ObjectToName)
        m_NameIndex.emplace(entry.second, entry.first.m_InstanceID);
}

Object* NameToObjectMap::Find(const core::string& name) const
{
    Object* result = nullptr;
    const auto range = m_NameIndex.equal_range(name);
    for (auto entry = range.first; entry != range.second; ++entry)
    {
        Object* shader = ResolveRegisteredShader(entry->second);
        if (shader == nullptr)
            continue;
        // With flags 0, 0x3D and 0x01 on three shaders of one name, the first is taken, the second
        // is passed over and the third replaces the first, since 0x01 lacks some of the bits. The
        // loop has no early exit, so every candidate is resolved.
        if (result == nullptr || (shader->GetHideFlags() & kHiddenShaderFlags) != kHiddenShaderFlags)
            result = shader;
    }
    return result;
}

ScriptMapper::ScriptMapper(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
}

ScriptMapper::~ScriptMapper() = default;

template<class TransferFunction>
void ScriptMapper::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The flag is tested before its own transfer below, so a read decides by the value already in
    // the object. A binary reader must decide as the writer did, or it takes bytes of one field
    // for the other.
    if (!transfer.HasOption(kTransferShadersOnlyWhenPreloaded) || m_PreloadShaders)
        transfer.Transfer(m_Shaders, "m_Shaders");
    transfer.Transfer(m_PreloadShaders, "m_PreloadShaders");
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(ScriptMapper)

Object* ScriptMapper::FindShaderObject(const core::string& name) const
{
    if (Object* shader = m_Shaders.Find(name))
        return shader;
    // Also reached when the name is registered but none of its shaders resolves.
    const char* currentName = FindLegacyShaderName(name);
    if (currentName == nullptr)
        return nullptr;
    return m_Shaders.Find(core::string(currentName, kMemTempAlloc));
}

Shader* ScriptMapper::FindShader(const core::string& name) const
{
    return static_cast<Shader*>(FindShaderObject(name));
}

ScriptMapper* GetScriptMapper()
{
    return static_cast<ScriptMapper*>(GetGlobalManagerByIndex(kGlobalManagerScriptMapper));
}
