#pragma once
// Test helper: a stored-object manager of the test's own, a built-in resources file written into a
// scratch folder (the file's path key redirected to it), and the process's built-in table filled
// against them. Loaded built-in objects are destroyed and the table emptied afterwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Player/Resources/Tests/ResourcesTestClasses.h"
#include "Runtime/Serialization/CacheIO/Tests/ScratchFileFixture.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Runtime/Serialization/StoredObjects/Tests/StoredObjectScratchFixture.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

class BuiltinResourcesFileTest : public StoredObjectScratchTest
{
protected:
    /// One object of the file: its local identifier and class.
    using FileObject = std::pair<int64_t, const TypeRecord*>;

    void SetUp() override
    {
        StoredObjectScratchTest::SetUp();
        ResourcesTestLoadOrder().clear();
    }

    void TearDown() override
    {
        DestroyBuiltinResources();
        StoredObjectScratchTest::TearDown();
    }

    /// Writes the file with one object per entry (ascending local identifiers) and points the
    /// built-in path key at it; then fills the table.
    void WriteBuiltinFile(const std::vector<FileObject>& objects)
    {
        SerializedFileFixture fixture;
        for (const FileObject& object : objects)
        {
            Object* made = CreateObjectOfType(object.second);
            fixture.AddObject(*made, object.first);
            DestroyObjectInstance(made);
        }
        const std::string path = WriteScratchFile("builtin", WriteSerializedFile(fixture));
        m_Manager->SetPathRedirect(core::string(kBuiltinResourcesFilePath), core::string(path.c_str()));
        InitializeBuiltinResources();
    }

    /// The manager's instance ID of a local identifier of the built-in file.
    int32_t BuiltinIDOf(int64_t localIdentifier)
    {
        return m_Manager->GetInstanceIDForPathAndLocalID(core::string(kBuiltinResourcesFilePath), localIdentifier);
    }
};
