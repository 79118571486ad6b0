// Small serialized files encoded by hand from the format, not by the project's writer, and kept as
// data: an old version with its type tree in the inline form, a big-endian file with big-endian
// object data, and a current file without type trees. Reading them keeps the reader to the format
// even where the writer and the reader would agree on a mistake.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Serialization/CacheIO/FileCacheReader.h"
#include "Runtime/Serialization/CacheIO/Tests/ScratchFileFixture.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Tests/TestPaths.h"

namespace
{
struct HandEncodedObject
{
    int64_t pathID;
    const char* name;
    uint32_t layer;
    uint32_t tag;
    bool active;
};

struct HandEncodedFile
{
    const char* fileName;
    bool swapped;
    bool hasTypeTrees;
    size_t treeNodes;  // of the one stored type; 0 without trees
    bool typeChecked;  // how its objects are read
    std::vector<HandEncodedObject> objects;
};

// The file system the reader opens through, as the other file tests have it.
using HandEncodedSerializedFiles = ScratchFileTest;

SerializedFile* OpenHandEncodedFile(const char* fileName)
{
    const std::string path = TestSourcePath(std::string("Runtime/Serialization/SerializedFile/Tests/Data/") + fileName);
    void* memory = AllocateMemory(sizeof(SerializedFile), alignof(SerializedFile), kMemSerialization,
        kAllocateOptionNone, __FILE__, __LINE__);
    SerializedFile* file = new (memory) SerializedFile(kMemSerialization);
    EXPECT_EQ(file->Open(core::string(path.c_str()), ResourceImageGroup(), FileCacheReader::kSerializedFileBlockSize,
                  false, 0, 0, -1),
        kSerializedFileOpened)
        << path;
    return file;
}
} // namespace

TEST_F(HandEncodedSerializedFiles, EachFileOpensWithItsTablesAndItsGameObjectsReadBack)
{
    EnsureAllClassesRegistered();
    const HandEncodedFile files[] = {
        // Version 9: metadata after the header, the tree node by node with its names written out.
        {"GameObjectVersion9InlineTree", false, true, 8, true, {{1, "Lantern", 5, 3, true}}},
        // Version 15, big-endian: 64-bit path IDs on 4-byte boundaries, the tree as a blob, every
        // value of the object in big-endian order.
        {"GameObjectVersion15BigEndian", true, true, 8, true, {{2, "Tower", 9, 258, false}}},
        // Version 17 without trees: the objects are read in the class's own layout.
        {"GameObjectsVersion17WithoutTrees", false, false, 0, false,
            {{1, "Ground", 0, 0, true}, {7, "Flag", 31, 65535, false}}},
    };
    for (const HandEncodedFile& expected : files)
    {
        SCOPED_TRACE(expected.fileName);
        SerializedFile* file = OpenHandEncodedFile(expected.fileName);
        EXPECT_EQ(file->IsSwapBytes(), expected.swapped);
        EXPECT_EQ(file->HasTypeTrees(), expected.hasTypeTrees);
        const bool oneType = file->GetTypes().size() == 1;
        EXPECT_TRUE(oneType);
        if (oneType)
        {
            const SerializedTypeEntry& type = file->GetTypes()[0];
            EXPECT_EQ(type.type, GameObject::GetClassTypeRecord());
            EXPECT_EQ(type.typeTree != nullptr ? type.typeTree->NodeCount() : 0u, expected.treeNodes);
        }
        EXPECT_EQ(file->GetObjects().size(), expected.objects.size());

        for (const HandEncodedObject& stored : expected.objects)
        {
            SCOPED_TRACE(stored.name);
            auto* gameObject = static_cast<GameObject*>(CreateObjectOfType(GameObject::GetClassTypeRecord()));
            if (gameObject == nullptr)
            {
                ADD_FAILURE() << "no GameObject could be made";
                break;
            }
            bool typeChecked = !expected.typeChecked;
            file->ReadObject(stored.pathID, 1, false, nullptr, &typeChecked, *gameObject);
            EXPECT_EQ(typeChecked, expected.typeChecked);
            EXPECT_STREQ(gameObject->GetName(), stored.name);
            EXPECT_EQ(gameObject->GetLayer(), stored.layer);
            EXPECT_EQ(gameObject->GetTag(), stored.tag);
            EXPECT_EQ(gameObject->IsSelfActive(), stored.active);
            EXPECT_EQ(gameObject->GetComponentCount(), 0);
            DestroyObjectInstance(gameObject);
        }
        file->Release();
    }
}
