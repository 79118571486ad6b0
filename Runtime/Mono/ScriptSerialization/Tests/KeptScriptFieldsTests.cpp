// Script fields of behaviours loaded the way a scene is: the file is read on a loading thread,
// where a behaviour has no managed instance yet, and integrated on the main thread, which makes the
// instances. The values stored in the file (a number, a text, a reference to an engine object and
// one to a behaviour of the same file, whose instance may not exist yet) reach the instances.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include <string>
#include <thread>
#include <vector>

#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptSerialization/KeptScriptFields.h"
#include "Runtime/Mono/ScriptSerialization/ScriptTransferContext.h"
#include "Runtime/Mono/ScriptSerialization/Tests/ScriptFieldTestSupport.h"
#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Serialization/CacheIO/FileCacheReader.h"
#include "Runtime/Serialization/CacheIO/ResourceImage.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"
#include "Runtime/Serialization/TypeTrees/Tests/TypeTreeTestBuilder.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectLoadProgress.h"
#include "Runtime/Serialization/StoredObjects/Tests/StoredObjectScratchFixture.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
constexpr int64_t kScriptPathID = 1;
constexpr int64_t kGameObjectPathID = 2;
constexpr int64_t kTransformPathID = 3;
constexpr int64_t kFirstBehaviourPathID = 4;
constexpr int64_t kSecondBehaviourPathID = 5;

// A source claiming more bytes than any array may hold, all of them zero: an object range over it
// is one whose bytes cannot be kept.
class EndlessZeroSource final : public CacheReaderBase
{
public:
    static constexpr uint64_t kLength = uint64_t(1) << 63;
    void Read(void* destination, uint64_t, uint64_t size) override { std::memset(destination, 0, size_t(size)); }
    void LockCacheBlock(int32_t, uint8_t** begin, uint8_t** end) override
    {
        *begin = m_Block;
        *end = m_Block + sizeof(m_Block);
    }
    void UnlockCacheBlock(int32_t) override {}
    uint64_t GetCacheSize() const override { return sizeof(m_Block); }
    core::string GetPathName() const override { return core::string("endless"); }
    uint64_t GetFileLength() const override { return kLength; }

private:
    uint8_t m_Block[256] = {};
};

class KeptScriptFieldsTest : public StoredObjectScratchTest
{
protected:
    void SetUp() override
    {
        StoredObjectScratchTest::SetUp();
        ASSERT_TRUE(m_Scene.Start());
        m_Rows = std::make_unique<BuiltTransferTables>();
    }
    void TearDown() override
    {
        m_Rows.reset();
        TakeBehaviourLog();
        StoredObjectScratchTest::TearDown();
    }

    // A level with a script asset for FieldKeptValues, an inactive GameObject with its Transform
    // and two behaviours, the first referring to the second. The behaviours are written from
    // instances of `writtenClass` (an earlier layout, when it is another class); the file has type
    // trees when `typeTrees` and is big-endian when `bigEndian`; each behaviour's bytes lose their
    // last `cutBytes`. Without any of these it is written as a build is.
    std::string WriteLevel(const char* writtenClass = "FieldKeptValues", bool typeTrees = false,
        bool bigEndian = false, size_t cutBytes = 0)
    {
        auto* script = static_cast<MonoScript*>(CreateObjectOfType(MonoScript::GetClassTypeRecord()));
        script->SetNames("FieldKeptValues", "QueltTests", "QueltMonoTestScripts.dll");
        GameObject& gameObject = m_Scene.MakeGameObject("Holder");
        MonoBehaviour& first = m_Scene.AddScript(gameObject, writtenClass);
        MonoBehaviour& second = m_Scene.AddScript(gameObject, writtenClass);
        void* toSecond[] = {second.GetInstance()};
        CallBehaviourScript(first, "Fill", toSecond);
        void* toNone[] = {nullptr};
        CallBehaviourScript(second, "Fill", toNone);
        first.SetScriptInstanceIDUnchecked(script->GetInstanceID());
        second.SetScriptInstanceIDUnchecked(script->GetInstanceID());
        // Stored inactive: no script code runs while the loaded state is applied.
        gameObject.SetActive(false);

        SerializedFileFixture fixture;
        fixture.typeTrees = typeTrees;
        fixture.bigEndian = bigEndian;
        Transform* transform = static_cast<Transform*>(gameObject.GetComponentPtrAtIndex(0));
        fixture.MapReference(script->GetInstanceID(), 0, kScriptPathID);
        fixture.MapReference(gameObject.GetInstanceID(), 0, kGameObjectPathID);
        fixture.MapReference(transform->GetInstanceID(), 0, kTransformPathID);
        fixture.MapReference(first.GetInstanceID(), 0, kFirstBehaviourPathID);
        fixture.MapReference(second.GetInstanceID(), 0, kSecondBehaviourPathID);
        fixture.AddObject(*script, kScriptPathID);
        fixture.AddObject(gameObject, kGameObjectPathID);
        fixture.AddObject(*transform, kTransformPathID);
        for (size_t index : {fixture.AddObject(first, kFirstBehaviourPathID),
                 fixture.AddObject(second, kSecondBehaviourPathID)})
        {
            std::vector<uint8_t>& data = fixture.objects[index].data;
            data.resize(data.size() - std::min(cutBytes, data.size()));
        }
        const std::string path = WriteScratchFile(std::string("level-") + writtenClass + (typeTrees ? "-trees" : "")
                + (bigEndian ? "-big" : "") + "-" + std::to_string(cutBytes), WriteSerializedFile(fixture));
        // The loaded objects are the only ones left.
        DestroyObject(&gameObject);
        DestroyObjectInstance(script);
        return path;
    }

    // Reads the file on a thread of its own, attached to the runtime as the loading thread is, and
    // integrates what it read on this one.
    void LoadOnALoadingThread(const std::string& path)
    {
        MonoDomain* domain = GetManagedRuntimeApi().mono_get_root_domain();
        bool failed = true;
        std::thread loading([&] {
            AttachCurrentThreadToScripting(domain);
            StoredObjectLoadProgress progress;
            failed = m_Manager->LoadFileObjects(core::string(path.c_str()), nullptr, nullptr, -1, false, progress);
            DetachCurrentThreadFromScripting();
        });
        loading.join();
        EXPECT_FALSE(failed);
        m_Manager->IntegrateAllPending();
    }

    // Each loaded behaviour's own log of its fields, sorted; destroys what was loaded.
    std::vector<std::string> TakeLoadedLogs()
    {
        dynamic_array<Object*> loaded(kMemTempAlloc);
        FindObjectsOfType(MonoBehaviour::GetClassTypeRecord(), loaded);
        std::vector<std::string> logs;
        for (Object* object : loaded)
        {
            auto* behaviour = static_cast<MonoBehaviour*>(object);
            if (behaviour->GetInstance() == nullptr)
            {
                logs.push_back("no instance");
                continue;
            }
            CallBehaviourScript(*behaviour, "Log", nullptr);
            logs.push_back(TakeBehaviourLog());
        }
        std::sort(logs.begin(), logs.end());
        if (!loaded.empty())
        {
            if (GameObject* holder = static_cast<MonoBehaviour*>(loaded[0])->GetGameObjectPtr())
                DestroyObject(holder);
        }
        DestroyObjectsOfType(MonoScript::GetClassTypeRecord());
        return logs;
    }

    BehaviourTestScene m_Scene;
    std::unique_ptr<BuiltTransferTables> m_Rows;
};
} // namespace

TEST_F(KeptScriptFieldsTest, ABehaviourReadOnTheLoadingThreadGetsItsStoredFields)
{
    const std::string path = WriteLevel();
    TakeBehaviourLog();
    LoadOnALoadingThread(path);

    dynamic_array<Object*> loaded(kMemTempAlloc);
    FindObjectsOfType(MonoBehaviour::GetClassTypeRecord(), loaded);
    std::vector<std::string> logs;
    for (Object* object : loaded)
    {
        auto* behaviour = static_cast<MonoBehaviour*>(object);
        ASSERT_NE(behaviour->GetInstance(), nullptr);
        CallBehaviourScript(*behaviour, "Log", nullptr);
        logs.push_back(TakeBehaviourLog());
    }
    std::sort(logs.begin(), logs.end());
    const std::vector<std::string> expected = {
        "number=7 label=seven owner=set peer=8",
        "number=8 label=eight owner=set peer=null",
    };
    EXPECT_EQ(logs, expected);
    GameObject* holder = static_cast<MonoBehaviour*>(loaded[0])->GetGameObjectPtr();
    ASSERT_NE(holder, nullptr);
    DestroyObject(holder);
    DestroyObjectsOfType(MonoScript::GetClassTypeRecord());
}

// Another stored layout (a field of another type, a dropped field, another order) and the other byte
// order are read type-checked: the kept read looks the fields up in the stored layout, converting
// the number, skipping the dropped field and swapping every value.
TEST_F(KeptScriptFieldsTest, ABehaviourReadTypeCheckedOnTheLoadingThreadGetsItsStoredFields)
{
    struct Case
    {
        const char* writtenClass;
        bool bigEndian;
    };
    const Case cases[] = {
        {"FieldKeptValuesEarlier", false},
        {"FieldKeptValues", true},
        {"FieldKeptValuesEarlier", true},
    };
    const std::vector<std::string> expected = {
        "number=7 label=seven owner=set peer=8",
        "number=8 label=eight owner=set peer=null",
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(std::string(test.writtenClass) + (test.bigEndian ? ", big-endian" : ", little-endian"));
        const std::string path = WriteLevel(test.writtenClass, true, test.bigEndian);
        TakeBehaviourLog();
        LoadOnALoadingThread(path);
        EXPECT_EQ(TakeLoadedLogs(), expected);
    }
}

// The kept bytes are the object's, however little of its stored layout they fill: a behaviour whose
// bytes end inside its last stored field (the owner reference in the earlier layout) gets the fields
// its class asks for before that one; the cut field and those asked for after it (the peer) keep
// their defaults, and the read stops without reading past the bytes.
TEST_F(KeptScriptFieldsTest, ABehaviourWhoseStoredBytesEndEarlyGetsTheFieldsBeforeTheCut)
{
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        const std::string path = WriteLevel("FieldKeptValuesEarlier", true, bigEndian, 4);
        TakeBehaviourLog();
        LoadOnALoadingThread(path);
        const std::vector<std::string> expected = {
            "number=7 label=seven owner=null peer=null",
            "number=8 label=eight owner=null peer=null",
        };
        EXPECT_EQ(TakeLoadedLogs(), expected);
    }
}

// A file written with type trees by this build stores the behaviour's value fields (the number and
// the text) in the tree its class gives now: the trees match, so the behaviour takes the plain
// binary read, not the type-checked one.
TEST_F(KeptScriptFieldsTest, ABehaviourWithValueFieldsStoredUnderTheCurrentTreeTakesThePlainRead)
{
    const std::string path = WriteLevel("FieldKeptValues", true);
    void* memory = AllocateMemory(sizeof(SerializedFile), alignof(SerializedFile), kMemSerialization, kAllocateOptionNone,
        __FILE__, __LINE__);
    SerializedFile* file = new (memory) SerializedFile(kMemSerialization);
    ASSERT_EQ(file->Open(core::string(path.c_str()), ResourceImageGroup(), FileCacheReader::kSerializedFileBlockSize, false, 0,
                  0, -1),
        kSerializedFileOpened);

    const TypeTree* stored = file->GetTypeTreeOfObject(kSecondBehaviourPathID);
    ASSERT_NE(stored, nullptr);
    core::string text;
    TypeTreeIterator::DumpText(stored->Root(), text, 0);
    const std::string dump(text.c_str());
    EXPECT_NE(dump.find("\tnumber Type:int ByteSize:4 "), std::string::npos) << dump;
    EXPECT_NE(dump.find("\tlabel Type:string "), std::string::npos) << dump;

    GameObject& gameObject = m_Scene.MakeGameObject("Reader");
    MonoBehaviour& reader = m_Scene.AddScript(gameObject, "FieldKeptValues");
    ASSERT_NE(reader.GetInstance(), nullptr);
    bool typeChecked = true;
    file->ReadObject(kSecondBehaviourPathID, 0, false, nullptr, &typeChecked, reader);
    EXPECT_FALSE(typeChecked);

    file->Release();
    DestroyObject(&gameObject);
    DestroyObjectsOfType(MonoScript::GetClassTypeRecord());
}

// Keeping the bytes of an object takes a copy of its whole range; when that copy cannot be had,
// nothing is kept (the fields are read as the data lacks them) rather than an empty copy.
TEST(KeptScriptFieldBytes, AnObjectWhoseBytesCannotBeCopiedIsNotKept)
{
    EndlessZeroSource source;
    {
        BlockCacheReader reader;
        reader.Init(source, 0, EndlessZeroSource::kLength);
        EXPECT_EQ(KeepScriptFieldBytes(reader, 0, false), nullptr);
        reader.End();
    }
    {
        TypeTree tree;
        BuildTypeTree(tree, {{0, "MonoBehaviour", "Base", -1}, {1, "int", "number", 4}});
        TypeCheckedReadTransfer transfer;
        BlockCacheReader& reader = transfer.Init(tree.Root(), 0, EndlessZeroSource::kLength, 0, kMemDefault);
        reader.Init(source, 0, EndlessZeroSource::kLength);
        ASSERT_NE(transfer.BeginField("Base", "MonoBehaviour", nullptr, true), kTypeCheckedFieldAbsent);
        EXPECT_EQ(KeepTypeCheckedScriptFields(transfer), nullptr);
        transfer.EndField();
        reader.End();
    }
}
