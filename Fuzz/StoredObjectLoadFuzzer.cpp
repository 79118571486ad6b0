// Whole files loaded through the stored-object manager: any bytes opened as a stream, then loaded
// by one of its ways (every object of the path, the file's objects then the pending ones, or one
// object at a time) and integrated. Loading ends (a stored loop of fathers once hung it), and what
// it leaves keeps the repairs' promises: every registered Transform's walk up its fathers ends,
// its father lists it once, each of its children names it as father, and it has its slot in its
// father's block (a root in a block of its own). Bit 2 of the last byte opens the file by its
// path beside companion resource images (the input's own bytes as its "resG" and "res"), as a
// scene's file is opened, instead of as a stream without them: the file then holds both images,
// each exactly the companion's bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzFileServices.h"
#include "Runtime/Core/Files/AsyncReadManager.h"
#include "Runtime/FileSystem/FileContents.h"
#include "Runtime/FileSystem/FileOperations.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/Types/RegisterAllClasses.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/CacheIO/ResourceImage.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectLoadProgress.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"

namespace
{
constexpr const char* kStoredObjectLoadFuzzPath = "mem:/level.fuzz";
// Objects asked for one at a time per input: enough to reach references, few enough to stay fast.
constexpr size_t kStoredObjectLoadFuzzMaxSingleLoads = 16;

void StartStoredObjectLoadFuzzing()
{
    static bool s_Started = false;
    if (s_Started)
        return;
    s_Started = true;
    StartFuzzObjectReadServices();
    CreateActiveGameObjectLists();
    MessageHandlerTable& table = GetMessageHandlerTable();
    table.Initialize(*GetTypeRegistry(), *Object::GetClassTypeRecord());
    table.Build();
    Transform::InitializeClass();
}

void CheckLoadedTransforms()
{
    dynamic_array<Object*> transforms(kMemTempAlloc);
    FindObjectsOfType(Transform::GetClassTypeRecord(), transforms);
    for (Object* object : transforms)
    {
        const Transform& transform = static_cast<const Transform&>(*object);
        const TransformHierarchy* block = transform.GetHierarchy();
        QUELT_FUZZ_CHECK(block != nullptr && block->transformObjects[transform.GetHierarchyIndex()] == &transform,
            "a loaded Transform is not in a block");
        if (transform.GetParent() != nullptr)
            QUELT_FUZZ_CHECK(transform.GetParent()->GetHierarchy() == block, "a loaded Transform is not in its father's block");
        else
            QUELT_FUZZ_CHECK(transform.GetHierarchyIndex() == 0, "a loaded root Transform is not first in its block");
        size_t steps = 0;
        for (const Transform* up = transform.GetParent(); up != nullptr; up = up->GetParent())
            QUELT_FUZZ_CHECK(++steps <= transforms.size(), "a loaded Transform is its own ancestor");
        if (const Transform* father = transform.GetParent())
        {
            size_t listed = 0;
            for (const Transform* sibling : father->GetChildren())
                listed += sibling == &transform ? 1 : 0;
            QUELT_FUZZ_CHECK(listed == 1, "a loaded Transform's father does not list it exactly once");
        }
        for (const Transform* child : transform.GetChildren())
            QUELT_FUZZ_CHECK(child != nullptr && child->GetParent() == &transform,
                "a loaded Transform lists a child that names another father");
    }
}

// Everything the input made goes, its links cut first so that the order does not matter.
void DestroyEveryObject()
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindObjectsOfType(Object::GetClassTypeRecord(), objects);
    for (Object* object : objects)
    {
        if (!object->IsDerivedFrom(*Transform::GetClassTypeRecord()))
            continue;
        Transform& transform = static_cast<Transform&>(*object);
        if (transform.GetHierarchy() != nullptr && transform.GetHierarchyIndex() == 0)
            ReleaseTransformHierarchy(transform);
    }
    for (Object* object : objects)
    {
        if (!object->IsDerivedFrom(*Transform::GetClassTypeRecord()))
            continue;
        Transform& transform = static_cast<Transform&>(*object);
        transform.GetChildrenInternal().clear();
        transform.SetParentInternal(nullptr);
    }
    for (Object* object : objects)
        DestroyObjectInstance(object);
}

void LoadOneWay(StoredObjectManager& manager, const core::string& path, uint8_t way)
{
    switch (way % 3)
    {
    case 0:
        manager.LoadAllObjectsOfPath(path);
        break;
    case 1:
    {
        StoredObjectLoadProgress progress;
        manager.LoadFileObjects(path, nullptr, nullptr, -1, false, progress);
        manager.FinishLoading();
        break;
    }
    default:
    {
        std::vector<int64_t> pathIDs;
        manager.Lock();
        if (const SerializedFile* file = manager.GetSerializedFileOfPath(path))
        {
            for (const ObjectTableEntry& entry : file->GetObjects())
            {
                if (pathIDs.size() == kStoredObjectLoadFuzzMaxSingleLoads)
                    break;
                pathIDs.push_back(entry.pathID);
            }
        }
        manager.Unlock();
        for (const int64_t pathID : pathIDs)
            manager.LoadObject(manager.GetInstanceIDForPathAndLocalID(path, pathID));
        break;
    }
    }
    manager.IntegrateAllPending();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartStoredObjectLoadFuzzing();
    const core::string path(kStoredObjectLoadFuzzPath);
    if (!WriteBytesToFile(data, size, path))
        return 0;
    const bool withImages = size != 0 && (data[size - 1] & 4) != 0;
    for (const char* extension : {".resG", ".res"})
    {
        const core::string imagePath = path + extension;
        if (withImages)
            WriteBytesToFile(data, size, imagePath);
        else
            DeleteFile(imagePath);
    }
    CreateStoredObjectManager();
    StoredObjectManager& manager = *GetStoredObjectManager();
    bool opened = false;
    if (withImages)
    {
        manager.Lock();
        if (const SerializedFile* file = manager.GetSerializedFileOfPath(path))
        {
            opened = true;
            for (const int32_t kind : {int32_t(kResourceImageGPU), int32_t(kResourceImageDefault)})
            {
                const ResourceImage* image = file->GetResourceImages().images[kind];
                QUELT_FUZZ_CHECK(image != nullptr, "a file opened beside a resource image does not hold it");
                QUELT_FUZZ_CHECK(image->GetSize() == size && std::memcmp(image->GetData(), data, size) == 0,
                    "a resource image does not hold its companion's bytes");
            }
        }
        manager.Unlock();
    }
    else
    {
        opened = manager.LoadStream(path, path, 0, 0, -1);
    }
    if (opened)
    {
        // The last byte picks the way, so that each way meets every kind of damage.
        LoadOneWay(manager, path, size != 0 ? data[size - 1] : 0);
        QUELT_FUZZ_CHECK(!manager.HasPendingObjects(), "objects left pending after the load was integrated");
        CheckLoadedTransforms();
    }
    DestroyEveryObject();
    DestroyStoredObjectManager();
    return 0;
}
