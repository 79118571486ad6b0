#pragma once
// The fixture of the tests that run the test scripts through the JSON kinds: the test scripts
// loaded as the game's assembly (only a game assembly's classes nest as serializable classes), with
// the JSON tables built after the load as the module's hook does.
#include <cstdint>
#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/FileSystem/FileSystemFolders.h"
#include "Runtime/FileSystem/Tests/TestFileSystem.h"
#include "Runtime/Json/ScriptFields/JsonScriptFields.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestFolder.h"
#include "Runtime/Mono/Tests/MonoManagerTestScope.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Tests/TestPaths.h"

inline constexpr const char* kJsonTestScriptsAssembly = "QueltMonoTestScripts.dll";

/// The bytes held under the labels a JSON call must give back (counted in the sanitizer build,
/// where every block is the allocator's own; zero elsewhere).
struct JsonLabelLevels
{
    size_t temporary = GetMemoryManager().GetPassThroughAllocatedMemory(kMemTempAlloc);
    size_t serialization = GetMemoryManager().GetPassThroughAllocatedMemory(kMemSerialization);
    size_t arrays = GetMemoryManager().GetPassThroughAllocatedMemory(kMemDynamicArray);

    void ExpectSameAs(const JsonLabelLevels& before) const
    {
        EXPECT_EQ(temporary, before.temporary) << "TempAlloc";
        EXPECT_EQ(serialization, before.serialization) << "Serialization";
        EXPECT_EQ(arrays, before.arrays) << "DynamicArray";
    }
};

class JsonScriptFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Manager.Start());
        ASSERT_FALSE(m_Scratch.Path().empty());
        ManagedRuntimeFolderOptions options;
        options.extraAssembly = kJsonTestScriptsAssembly;
        std::string error;
        const std::string data = m_Scratch.Path() + "/Game_Data";
        ASSERT_TRUE(WriteManagedRuntimeFolder(data, TestProgramPath("ManagedRuntime"), options, &error)) << error;
        m_FileSystem.Make();
        m_PreviousFolder = GetCurrentDirectory();
        SetCurrentDirectory(core::string(data.c_str()));
        LoadGameAssemblies({kJsonTestScriptsAssembly});
        BuildJsonBuiltinTypeTransferTables();
    }

    /// Loads the engine's core assemblies and `game` (files of the data folder's "Managed") as the
    /// game's assemblies, in that order.
    void LoadGameAssemblies(std::initializer_list<const char*> game)
    {
        dynamic_array<core::string> names(kMemString);
        dynamic_array<int32_t> types(kMemDefault);
        names.push_back(core::string("QueltEngine.dll"));
        names.push_back(core::string("QueltEngine.CoreModule.dll"));
        while (names.size() < MonoManager::kFirstGameAssemblyIndex)
            names.push_back(core::string("QueltEngine.AbsentModule.dll"));
        for (const char* assembly : game)
            names.push_back(core::string(assembly));
        for (size_t i = 0; i < names.size(); ++i)
            types.push_back(i >= MonoManager::kFirstGameAssemblyIndex ? MonoManager::kUserAssemblyType : 0);
        m_Manager.Get().SetAssemblyNames(names, types);
        m_Manager.Get().ApplyLoadedState(0);
    }

    void TearDown() override
    {
        SetCurrentDirectory(m_PreviousFolder);
        m_FileSystem.Release();
    }

protected:
    MonoManagerTestScope m_Manager;
    ScratchFolder m_Scratch{"QueltJsonScripts"};
    core::string m_PreviousFolder;
    TestFileSystem m_FileSystem;
};
