#pragma once
// The shader name registry: the global manager through which code and scripts find a shader by its
// name ("Standard", "UI/Default", "Hidden/Internal-GUITexture" ...). It holds one stored map from
// shader references to their names; an index from names to shaders is derived from it after every
// read. Lookups also understand the names shaders carried in older versions (LegacyShaderNames.h).
//
// A global manager: class 94, GlobalManagerTable slot 4 (GetScriptMapper), read from
// "globalgamemanagers" with the other global managers; nothing adds or removes entries after that.
//
// Main thread only: a lookup may load the shader it finds through the stored-object manager.
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Objects/BaseLevels/GameManager.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"
#include "Runtime/Rendering/Shaders/Serialized/ShaderStoredForm.h"

class Shader;

/// Orders shader references by instance ID.
struct ShaderReferenceLess
{
    bool operator()(const ShaderReference& left, const ShaderReference& right) const
    {
        return left.m_InstanceID < right.m_InstanceID;
    }
};

/// Shaders and their names: the stored map from shader to name, and the name index derived from it.
class NameToObjectMap
{
public:
    /// One entry per shader, ascending by instance ID; the only stored part.
    using ObjectToName = std::map<ShaderReference, core::string, ShaderReferenceLess,
        stl_allocator<std::pair<const ShaderReference, core::string>, kMemShader>>;
    /// Name to instance ID in unsigned byte order of the names (a prefix first); equal names stay
    /// in the order they were added.
    using NameIndex = std::multimap<core::string, int32_t, std::less<core::string>,
        stl_allocator<std::pair<const core::string, int32_t>, kMemShader>>;

    static const char* GetTypeString() { return "NameToObjectMap"; }
    /// The element count.
    static constexpr size_t kTransferMinimumBytes = 4;
    /// "m_ObjectToName" ("map" of "pair": "first" "PPtr<Shader>", "second" "string"). A read keeps
    /// the first of repeated IDs and rebuilds the name index; a read found corrupt leaves both
    /// maps empty.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    /// Adds the shader under `name` unless its ID is already there (or is 0); the name index
    /// follows. True when added.
    bool Add(int32_t instanceID, const core::string& name);
    /// Empties both maps.
    void Clear();
    /// Rebuilds the name index from the stored map, in instance-ID order.
    void RebuildNameIndex();

    /// Chooses among the shaders registered under `name` (exact bytes): the first that resolves,
    /// replaced by each later one that resolves unless the later one's hide flags hold every bit
    /// of kHiddenShaderFlags. Null when none resolves. Entries that do not resolve (ID 0, an object
    /// that fails to load, an object of another class) are skipped.
    Object* Find(const core::string& name) const;

    const ObjectToName& GetObjectToName() const { return m_ObjectToName; }
    const NameIndex& GetNameIndex() const { return m_NameIndex; }

    /// Hide flags that keep a later shader of a name from replacing an earlier one.
    static constexpr uint32_t kHiddenShaderFlags = 0x3D;

private:
    ObjectToName m_ObjectToName;
    NameIndex m_NameIndex;
};

class ScriptMapper : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(ScriptMapper, GlobalGameManager)

public:
    /// With this transfer option, a mapper whose m_PreloadShaders is false (before the transfer)
    /// transfers m_PreloadShaders alone: m_Shaders is neither written, read, remapped nor described.
    static constexpr uint32_t kTransferShadersOnlyWhenPreloaded = 0x02000000;

    /// Both maps empty, m_PreloadShaders false.
    ScriptMapper(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ScriptMapper() override;

    /// "m_Shaders" ("NameToObjectMap"), "m_PreloadShaders" ("bool").
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// The shader registered under `name`; when none is, the shader registered under the name's
    /// legacy replacement (the rename applies once). Null when neither gives one.
    Shader* FindShader(const core::string& name) const;
    /// FindShader's lookup, answering the object (always of class 48 or derived from it).
    Object* FindShaderObject(const core::string& name) const;

    NameToObjectMap& GetShaders() { return m_Shaders; }
    const NameToObjectMap& GetShaders() const { return m_Shaders; }
    bool GetPreloadShaders() const { return m_PreloadShaders; }
    void SetPreloadShaders(bool preload) { m_PreloadShaders = preload; }

private:
    NameToObjectMap m_Shaders;
    bool m_PreloadShaders = false;
};

/// The ScriptMapper of GlobalManagerTable slot 4, or null until the global managers are loaded.
/// Main thread.
ScriptMapper* GetScriptMapper();
