#pragma once
// Test helper: a stored-object manager of its own over a scratch folder, and serialized files of
// GameObjects written there by the fixture writer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Serialization/CacheIO/Tests/ScratchFileFixture.h"
#include "Runtime/Serialization/StoredObjects/PlayerStoredObjectManager.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

class StoredObjectFilesTest : public ScratchFileTest
{
protected:
    void SetUp() override
    {
        ScratchFileTest::SetUp();
        EnsureAllClassesRegistered();
    }

    /// A file of one GameObject per path ID (ascending), with the given externals.
    static SerializedFileFixture GameObjectFixture(const std::vector<int64_t>& pathIDs,
        const std::vector<std::string>& externals = {}, uint32_t version = 17)
    {
        SerializedFileFixture fixture;
        fixture.version = version;
        Object* gameObject = CreateObjectOfType(GameObject::GetClassTypeRecord());
        for (int64_t pathID : pathIDs)
            fixture.AddObject(*gameObject, pathID);
        DestroyObjectInstance(gameObject);
        for (const std::string& path : externals)
        {
            FixtureExternal external;
            external.path = path;
            fixture.externals.push_back(external);
        }
        return fixture;
    }

    /// Writes a GameObject file into the scratch folder; answers its path.
    std::string WriteGameObjectFile(const std::string& name, const std::vector<int64_t>& pathIDs,
        const std::vector<std::string>& externals = {}, uint32_t version = 17)
    {
        return WriteScratchFile(name, WriteSerializedFile(GameObjectFixture(pathIDs, externals, version)));
    }

    static core::string Path(const std::string& path) { return core::string(path.c_str()); }

    PlayerStoredObjectManager m_Manager;
};
