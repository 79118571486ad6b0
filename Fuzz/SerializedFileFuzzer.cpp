// Serialized files: any bytes opened as a serialized file give one of the open results and, when
// accepted, tables (and object reads) that keep the reader's promises: every object's bytes lie inside the file's
// data, every object names an existing type entry, the object table is in strictly ascending path
// ID order so that every stored path ID answers its own record, and every query of the object
// table answers within those tables.
#include <cstdint>
#include <cstring>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzFileServices.h"
#include "Runtime/Core/Files/AsyncReadManager.h"
#include "Runtime/FileSystem/FileContents.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/RegisterAllClasses.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"

namespace
{
constexpr const char* kSerializedFileFuzzPath = "mem:/input.serialized";
// The option sets every caller opens with: plain, big-endian forced, built-in resources.
// Objects read per input: enough to reach every read path, few enough to keep inputs fast.
constexpr size_t kSerializedFileFuzzMaxReads = 4;
constexpr uint32_t kSerializedFileFuzzOptions[] = {0, SerializedFile::kSwapByteOrderOption,
    SerializedFile::kBuiltinResourcesOption};

void StartSerializedFileFuzzing()
{
    static bool s_Started = false;
    if (s_Started)
        return;
    s_Started = true;
    // Serialized files are read through the file-read service from the memory handler's files.
    StartFuzzObjectReadServices();
}

void CheckOpenedTables(const SerializedFile& file, uint64_t fileLength)
{
    const dynamic_array<SerializedTypeEntry>& types = file.GetTypes();
    const dynamic_array<ObjectTableEntry>& objects = file.GetObjects();
    QUELT_FUZZ_CHECK(objects.size() <= fileLength, "more objects than bytes");
    for (size_t i = 0; i < objects.size(); ++i)
    {
        const ObjectTableEntry& entry = objects[i];
        QUELT_FUZZ_CHECK(entry.typeIndex < types.size(), "an object names a type entry that does not exist");
        QUELT_FUZZ_CHECK(uint64_t(file.GetStartOffset()) + entry.byteStart + entry.byteSize <= fileLength,
            "an object's bytes pass the end of the file");
        QUELT_FUZZ_CHECK(i == 0 || objects[i - 1].pathID < entry.pathID,
            "an opened object table out of path ID order or with a path ID twice");
        QUELT_FUZZ_CHECK(file.HasObject(entry.pathID) && file.GetByteStart(entry.pathID) == entry.byteStart,
            "a stored path ID does not answer its own record");
    }
    for (const SerializedTypeEntry& type : types)
    {
        QUELT_FUZZ_CHECK(type.scriptTypeIndex >= -1, "a script type index below -1");
        QUELT_FUZZ_CHECK(type.treeComparison == -1, "a tree compared before any read");
        QUELT_FUZZ_CHECK(type.typeTree == nullptr || file.HasTypeTrees(), "a tree in a file without trees");
    }
    for (size_t i = 0; i < file.GetExternalCount(); ++i)
        file.GetExternal(i).path.size();

    // The queries the stored-object manager asks, for every stored path ID and its neighbours.
    for (const ObjectTableEntry& entry : objects)
    {
        for (const int64_t pathID : {entry.pathID, entry.pathID - 1, entry.pathID + 1})
        {
            const bool present = file.HasObject(pathID);
            const TypeRecord* type = nullptr;
            ScriptTypeReference script;
            MemLabelIdentifier label = kMemDefault;
            QUELT_FUZZ_CHECK(file.GetObjectClassAndScript(pathID, type, script, label) == present,
                "the class query disagrees with HasObject");
            if (!present)
                continue;
            QUELT_FUZZ_CHECK(file.GetTypeOfObject(pathID) == file.GetTypeOfKnownObject(pathID) ||
                    file.GetTypeOfObject(pathID) == nullptr,
                "the two type queries disagree");
            const uint64_t start = file.GetByteStart(pathID);
            QUELT_FUZZ_CHECK(start + file.GetByteSize(pathID) <= fileLength - file.GetStartOffset(),
                "a queried object passes the end of the file");
            file.GetTypeTreeOfObject(pathID);
        }
    }
    const int64_t highest = file.GetHighestPathID();
    QUELT_FUZZ_CHECK(!objects.empty() || highest == 0, "an empty table has a highest path ID");
    dynamic_array<int64_t> creatable(kMemTempAlloc);
    file.CollectCreatablePathIDs(creatable);
    QUELT_FUZZ_CHECK(creatable.size() <= objects.size(), "more creatable objects than objects");
}

// Fills fresh objects from the first few stored objects of classes that can be made, the way the
// stored-object manager does (mode 1, not persistent), then destroys them with their links cut.
void ReadSomeObjects(SerializedFile& file)
{
    size_t reads = 0;
    const dynamic_array<ObjectTableEntry>& objects = file.GetObjects();
    for (size_t i = 0; i < objects.size() && reads < kSerializedFileFuzzMaxReads; ++i)
    {
        const TypeRecord* type = file.GetTypeOfObject(objects[i].pathID);
        if (type == nullptr || type->factory == nullptr || type->isAbstract)
            continue;
        Object* object = CreateObjectOfType(type);
        if (object == nullptr)
            continue;
        ++reads;
        const TypeTree* storedTree = nullptr;
        bool readTypeChecked = false;
        file.ReadObject(objects[i].pathID, 1, false, &storedTree, &readTypeChecked, *object);
        QUELT_FUZZ_CHECK(!readTypeChecked || storedTree != nullptr, "a type-checked read without a stored tree");
        // Without a stored-object manager every read reference is none; links are cut all the same.
        if (object->IsDerivedFrom(*Transform::GetClassTypeRecord()))
        {
            Transform& transform = static_cast<Transform&>(*object);
            transform.GetChildrenInternal().clear();
            transform.SetParentInternal(nullptr);
        }
        DestroyObjectInstance(object);
    }
}

void OpenOnce(uint64_t length, uint32_t options, uint32_t startOffset, int64_t endLimit)
{
    void* memory = AllocateMemory(sizeof(SerializedFile), alignof(SerializedFile), kMemSerialization,
        kAllocateOptionNone, __FILE__, __LINE__);
    SerializedFile* file = new (memory) SerializedFile(kMemSerialization);
    const int32_t result = file->Open(core::string(kSerializedFileFuzzPath), ResourceImageGroup(), 7168, false,
        options, startOffset, endLimit);
    QUELT_FUZZ_CHECK(result == kSerializedFileInvalid || result == kSerializedFileOpened ||
            result == kSerializedFileVersionTooNew || result == kSerializedFileTooLarge,
        "Open answered a result outside -1, 0, 1, 2");
    if (result == kSerializedFileOpened)
    {
        CheckOpenedTables(*file, endLimit >= 0 ? uint64_t(endLimit) : length);
        ReadSomeObjects(*file);
    }
    file->Release();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartSerializedFileFuzzing();
    if (!WriteBytesToFile(data, size, core::string(kSerializedFileFuzzPath)))
        return 0;
    for (const uint32_t options : kSerializedFileFuzzOptions)
        OpenOnce(size, options, 0, -1);
    // The same bytes as a file inside a larger one: past a prefix of 16 bytes, ending 8 before the end.
    if (size > 24)
    {
        OpenOnce(size, 0, 16, int64_t(size - 8));
    }
    return 0;
}
