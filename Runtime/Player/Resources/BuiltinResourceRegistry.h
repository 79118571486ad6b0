#pragma once
// The built-in resources: the objects of the resources file every player ships (error and clear
// shaders, the default font, the primitive meshes, the default GUI skin, a few images and
// scripts), known by (name, class). Filling the table gives each row its instance ID without
// opening the file; an object is read from the file the first time somebody asks for it and then
// stays in the instance-ID map like any other.
//
// Not a serialized object: the table is filled by code, once, during engine initialisation, and
// emptied at clean-up. No lock: nothing changes it while lookups run. Main thread.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/STLAllocator.h"

class Object;
struct MonoObject;
struct TypeRecord;
using ScriptingObjectPtr = MonoObject*;

/// The path key of the built-in resources file.
constexpr const char* kBuiltinResourcesFilePath = "Library/quelt default resources";
/// Where the file lies in the folder of the built-in resources (beside the player's data).
constexpr const char* kBuiltinResourcesFileInDataFolder = "Resources/quelt default resources";

/// One row of the table.
struct BuiltinResourceEntry
{
    /// The lookup name, compared exactly.
    const char* name;
    /// The object's class.
    const TypeRecord* type;
    /// The object's local identifier in the resources file.
    int64_t localIdentifier;
    /// The stored-object manager's instance ID for (file path, local identifier).
    int32_t instanceID;
};

class BuiltinResourceRegistry
{
public:
    /// The number of rows RegisterAll makes.
    static const size_t kRowCount;

    /// An empty table, no file path, not ready.
    BuiltinResourceRegistry();

    /// Sets the file path and ready, registers every row of the built-in table and sorts it.
    /// Needs the type registry and the stored-object manager; rows registered before are dropped.
    void RegisterAll();
    /// Appends a row; answers its instance ID (created by the stored-object manager on first use;
    /// 0 without a manager). The file is not opened.
    int32_t RegisterResource(int64_t localIdentifier, const char* name, const TypeRecord* type);
    /// The instance ID of the row of exactly (name, type's class ID), else 0; a base class or a
    /// null type finds nothing. Loads nothing. Expects the table sorted (RegisterAll).
    int32_t FindInstanceID(const TypeRecord* type, const core::string& name) const;
    /// The object of (type, name), loaded when needed; null, with the error "The resource <name>
    /// could not be loaded from the resource file!", when there is no such row, the load fails or
    /// the object is of another class. Before the table is ready only "Soft.psd" is looked for;
    /// any other name answers null without a message.
    Object* GetResource(const TypeRecord* type, const core::string& name) const;
    /// Destroys the loaded objects of every row, then empties the table; the file path and the
    /// ready flag stay.
    void DestroyLoadedResources();

    /// The rows, in table order once filled.
    const std::vector<BuiltinResourceEntry, stl_allocator<BuiltinResourceEntry, kMemResource>>& GetEntries() const
    {
        return m_Entries;
    }
    /// The path key of the file; empty until filled.
    const core::string& GetFilePath() const { return m_FilePath; }
    /// True once RegisterAll ran.
    bool IsReady() const { return m_Ready; }

private:
    std::vector<BuiltinResourceEntry, stl_allocator<BuiltinResourceEntry, kMemResource>> m_Entries;
    core::string m_FilePath;
    bool m_Ready = false;
};

/// The process's registry: created by a start-up callback before engine start-up and freed at
/// process clean-up (created on first use when asked outside that span).
BuiltinResourceRegistry& GetBuiltinResourceRegistry();
/// Fills the process's table (RegisterAll). Engine initialisation, once the type registry and the
/// stored-object manager exist.
void InitializeBuiltinResources();
/// The process registry's GetResource.
Object* GetBuiltinResourceByPath(const TypeRecord* type, const core::string& name);
/// The body of the script function "QueltEngine.Resources::GetBuiltinResource": raises the
/// managed argument exception "Invalid path" for an empty path; otherwise the wrapper of the
/// built-in object of the engine class mapped to `type`'s managed class, when the wrapper's class
/// is that class or derives from it, else null (the lookup reports its own failures).
ScriptingObjectPtr GetBuiltinResourceFromScript(ScriptingObjectPtr type, const core::string& path);
/// The process registry's DestroyLoadedResources. Engine clean-up.
void DestroyBuiltinResources();
