// Directors (class 320) from untrusted serialized files: every PlayableDirector of the file (at
// most two) is read as the stored-object manager reads it (binary when its stored tree is the
// current one or absent, type-checked otherwise, the older versions converted), made consistent,
// written back and destroyed. Checked on every input:
// - the exposed references are sorted by id with each id once, whatever order the file kept;
// - a director's written bytes read again into another director to the same bytes;
// - nothing of a director stays allocated under "Director" or "DynamicArray" once it is destroyed.
// Input: the whole file, opened in the machine's byte order and with the byte order forced. Seeds:
// PlayableDirectorFileTest.ReadFuzzSeedsComeFromTheFixtureWriterWhenAsked writes them.
#include <cstdint>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzFileServices.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/FileSystem/FileContents.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Playables/Director/PlayableDirector.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Runtime/Serialization/TypeChecked/BuiltinTypeConverters.h"

namespace
{
constexpr const char* kDirectorFuzzPath = "mem:/director.serialized";
constexpr size_t kDirectorFuzzMaxObjects = 2;
constexpr uint32_t kDirectorFuzzOptions[] = {0, SerializedFile::kSwapByteOrderOption};

void StartDirectorFuzzing()
{
    static bool s_Started = false;
    if (s_Started)
        return;
    s_Started = true;
    StartFuzzObjectReadServices();
    RegisterBuiltinTypeConverters();
}

PlayableDirector* MakeDirector()
{
    auto* director = static_cast<PlayableDirector*>(CreateObjectOfType(PlayableDirector::GetClassTypeRecord()));
    QUELT_FUZZ_CHECK(director != nullptr, "no director to read into");
    return director;
}

void CheckDirector(PlayableDirector& director)
{
    const dynamic_array<ExposedReference>& references = director.GetExposedReferences().GetEntries();
    for (size_t i = 1; i < references.size(); ++i)
        QUELT_FUZZ_CHECK(references[i - 1].m_Key < references[i].m_Key, "exposed references out of order or repeated");
    const std::vector<uint8_t> written = WriteFuzzRoot(director, "PlayableDirector");
    PlayableDirector* again = MakeDirector();
    QUELT_FUZZ_CHECK(ReadFuzzRoot(*again, "PlayableDirector", written.data(), written.size()),
        "a director's own bytes were refused");
    QUELT_FUZZ_CHECK(WriteFuzzRoot(*again, "PlayableDirector") == written, "a director's own bytes read back as another");
    DestroyObjectInstance(again);
}

void ReadDirectors(SerializedFile& file)
{
    size_t reads = 0;
    const dynamic_array<ObjectTableEntry>& objects = file.GetObjects();
    for (size_t i = 0; i < objects.size() && reads < kDirectorFuzzMaxObjects; ++i)
    {
        if (file.GetTypeOfObject(objects[i].pathID) != PlayableDirector::GetClassTypeRecord())
            continue;
        ++reads;
        const int64_t director = GetMemoryLabelLiveBytes(kMemDirector);
        const int64_t arrays = GetMemoryLabelLiveBytes(kMemDynamicArray);
        PlayableDirector* read = MakeDirector();
        const TypeTree* storedTree = nullptr;
        bool readTypeChecked = false;
        file.ReadObject(objects[i].pathID, 1, false, &storedTree, &readTypeChecked, *read);
        read->CheckConsistency();
        CheckDirector(*read);
        DestroyObjectInstance(read);
        QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemDirector) == director, "a director left Director memory behind");
        QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemDynamicArray) == arrays, "a director left its arrays behind");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartDirectorFuzzing();
    if (!WriteBytesToFile(data, size, core::string(kDirectorFuzzPath)))
        return 0;
    for (const uint32_t options : kDirectorFuzzOptions)
    {
        void* memory = AllocateMemory(sizeof(SerializedFile), alignof(SerializedFile), kMemSerialization,
            kAllocateOptionNone, __FILE__, __LINE__);
        SerializedFile* file = new (memory) SerializedFile(kMemSerialization);
        if (file->Open(core::string(kDirectorFuzzPath), ResourceImageGroup(), 7168, false, options, 0, -1) ==
            kSerializedFileOpened)
            ReadDirectors(*file);
        file->Release();
    }
    return 0;
}
