#pragma once
// Test helper: the pieces of a "globalgamemanagers" file set written with the serialized-file
// fixture writer, shared by the settings tests and the sample game's writer.
//
//     SerializedFileFixture managers;
//     AddGlobalManagerToFile(managers, *playerSettings, kGlobalManagerPlayerSettings);
//     AddFieldlessManagerToFile(managers, kGlobalManagerGraphicsSettings, 30, "GraphicsSettings");
//     SerializedFileFixture assets;
//     AddPreloadDataToFile(assets, 1, "", {3, 2});
//
// Header only, so that every program that links the fixture writer can use it without a second
// copy of its objects. Main thread: the writer transfers live objects.
#include <cstdint>
#include <vector>

#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Loading/PreloadData.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

/// Adds a global manager where start-up looks for the manager of its slot: local ID slot + 1.
inline size_t AddGlobalManagerToFile(SerializedFileFixture& fixture, Object& manager, int32_t slot)
{
    return fixture.AddObject(manager, int64_t{slot} + 1);
}

/// Adds, at the slot's local ID, a manager of a class this program does not build: a record of the
/// class ID with a tree of its bare root and no bytes, which a reader of the class takes as a
/// manager with every field at its default.
inline size_t AddFieldlessManagerToFile(SerializedFileFixture& fixture, int32_t slot, int32_t classID,
    const char* className)
{
    size_t typeIndex = fixture.types.size();
    for (size_t i = 0; i < fixture.types.size(); ++i)
    {
        if (fixture.types[i].typeID == classID)
            typeIndex = i;
    }
    if (typeIndex == fixture.types.size())
    {
        FixtureType type;
        type.typeID = classID;
        type.hasTree = fixture.typeTrees;
        type.tree.SetTypeName(type.tree.Root(), className);
        type.tree.SetFieldName(type.tree.Root(), "Base");
        // As the type-tree build describes a class without fields: a root of size 0, index 0.
        TypeTreeNode& root = type.tree.GetNode(type.tree.Root());
        root.m_ByteSize = 0;
        root.m_Index = 0;
        fixture.types.push_back(type);
    }
    FixtureObject stored;
    stored.pathID = int64_t{slot} + 1;
    stored.type = fixture.version >= 16 ? static_cast<uint32_t>(typeIndex) : static_cast<uint32_t>(classID);
    stored.classID = static_cast<int16_t>(classID);
    fixture.objects.push_back(stored);
    return fixture.objects.size() - 1;
}

/// Adds a PreloadData named `name` at `localID` whose "m_Assets" lists objects of the same file by
/// their local IDs, in the given order.
inline void AddPreloadDataToFile(SerializedFileFixture& fixture, int64_t localID, const char* name,
    const std::vector<int64_t>& listedLocalIDs)
{
    // The list is written from instance IDs that the fixture maps to the stored references; these
    // odd numbers near the top of the range belong to no live object.
    std::vector<int32_t> writeIDs;
    for (const int64_t listed : listedLocalIDs)
    {
        const int32_t writeID = 2000000001 - 2 * static_cast<int32_t>(listed);
        fixture.MapReference(writeID, 0, listed);
        writeIDs.push_back(writeID);
    }
    auto* data = static_cast<PreloadData*>(CreateObjectOfType(PreloadData::GetClassTypeRecord()));
    data->SetName(name);
    data->SetAssetInstanceIDs(writeIDs.data(), writeIDs.size());
    fixture.AddObject(*data, localID);
    DestroyObjectInstance(data);
}
