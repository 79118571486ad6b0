// Whole paths through the persistence layer: scenes written by the fixture writer, packed into an
// archive, mounted under "archive:/" and loaded by the stored-object manager into live objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/FileSystem/Archive/ArchiveNode.h"
#include "Runtime/FileSystem/Archive/ArchiveWriter.h"
#include "Runtime/FileSystem/ArchiveHandlers/ArchiveRedirectFileSystemHandler.h"
#include "Runtime/Memory/Compression/CompressionType.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Serialization/CacheIO/Tests/ScratchFileFixture.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectLoadProgress.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tests/TestPaths.h"

namespace
{
// One GameObject with its Transform: its name, its father's row (-1 for a root) and its local pose.
struct StoredSceneNode
{
    const char* name;
    // Index into kStoredScene. AddStoredScene uses it to pick the father among the rows it was
    // asked to write, so a father's row has to be below nodeCount; Arm, with father 0, works from
    // two rows up.
    int parent;
    Vector3f position;
    // The table's rotations are of unit length, for example 0.6 squared plus 0.8 squared is 1, so
    // normalizing one would change it by no more than rounding.
    Quaternionf rotation;
    Vector3f scale;
};

// Three levels with siblings at two of them; children are listed in row order.
const StoredSceneNode kStoredScene[] = {
    {"Root", -1, Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1)},
    {"Arm", 0, Vector3f(0, 1.5f, 0), Quaternionf(0, 0.6f, 0, 0.8f), Vector3f(2, 2, 2)},
    {"Hand", 1, Vector3f(0, 0, 0.25f), Quaternionf(0.6f, 0, 0, 0.8f), Vector3f(1, 0.5f, 1)},
    {"Thumb", 1, Vector3f(-0.5f, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1)},
    {"Leg", 0, Vector3f(0, -1, 0), Quaternionf(0, 0, 0.6f, 0.8f), Vector3f(1, 3, 1)},
    {"Foot", 4, Vector3f(0, -2, 0.5f), Quaternionf(0, 0, 0, 1), Vector3f(0.5f, 0.5f, 0.5f)},
};

// Path IDs of a node's GameObject and Transform; the scene's extra component comes after them.
int64_t StoredSceneGameObjectPathID(size_t node)
{
    // GameObjects take the odd IDs and Transforms the even ones, so the two series can't meet:
    // Arm, row 1, gets 3 and its Transform 4. The six rows of the table use 1 to 12.
    return int64_t(node) * 2 + 1;
}
int64_t StoredSceneTransformPathID(size_t node)
{
    return int64_t(node) * 2 + 2;
}
// Well clear of 1 to 12, the IDs that the six rows take, so it can't fall on a node's object if
// the table grows a little.
constexpr int64_t kStoredSceneExtraComponentPathID = 100;
// Row of Hand. AddStoredScene indexes the GameObjects it made with this, so asking for the extra
// component needs a nodeCount of at least 3.
constexpr size_t kStoredSceneExtraComponentNode = 2;
// Path IDs count within one file. Row 3's GameObject is 7 in the scene file as well, and only the
// file ID in a reference tells the two apart.
constexpr int64_t kStoredSceneSharedComponentPathID = 7;

bool StoredSceneSameFloat(float a, float b)
{
    // A fixed tolerance is enough because the poses in the table stay within 3 in size, where
    // neighbouring floats lie far closer together than 1e-5. A NaN makes the comparison false, so
    // it counts as different.
    return std::fabs(a - b) <= 1e-5f;
}
bool StoredSceneSameVector(const Vector3f& a, const Vector3f& b)
{
    return StoredSceneSameFloat(a.x, b.x) && StoredSceneSameFloat(a.y, b.y) && StoredSceneSameFloat(a.z, b.z);
}

std::string StoredScenePoseText(const Vector3f& v)
{
    // The stream's default format drops trailing zeros, so Arm's position prints as (0, 1.5, 0).
    // The expected texts of the file comparison are spelled that way and break if a precision or
    // fixed format is set here.
    std::ostringstream text;
    text << "(" << v.x << ", " << v.y << ", " << v.z << ")";
    return text.str();
}

// Objects made by a test in memory, destroyed together: hierarchy blocks released and links cut
// first, so that the order of destruction does not matter.
void DestroyStoredSceneObjects(const std::vector<Object*>& objects)
{
    for (Object* object : objects)
    {
        if (!object->IsDerivedFrom(*Transform::GetClassTypeRecord()))
            continue;
        Transform& transform = static_cast<Transform&>(*object);
        // Only the Transform at index 0 releases, so a block shared by a whole tree is released
        // once, however many of its Transforms are in the list. This pass comes before the links
        // are cut, so the release sees the tree still linked.
        if (transform.GetHierarchy() != nullptr && transform.GetHierarchyIndex() == 0)
            ReleaseTransformHierarchy(transform);
    }
    for (Object* object : objects)
    {
        if (!object->IsDerivedFrom(*Transform::GetClassTypeRecord()))
            continue;
        Transform& transform = static_cast<Transform&>(*object);
        // Both directions are cleared on each Transform by itself, without walking from one to the
        // next, so rings and doubled children in a damaged tree do no harm here.
        transform.GetChildrenInternal().clear();
        transform.SetParentInternal(nullptr);
    }
    // Goes backwards because the callers list a GameObject before its components; each component
    // is then destroyed before the GameObject that holds it.
    for (auto object = objects.rbegin(); object != objects.rend(); ++object)
        DestroyObjectInstance(*object);
}

// The classes numbered, the object model's lists and message table as a player has them, the
// global stored-object manager, and one archive mounted under "archive:/" per test.
class StoredSceneLoadTest : public ScratchFileTest
{
protected:
    // The message table is filled from the type registry, so the classes are registered first. The
    // manager comes last, and TearDown takes things down in the reverse order. Tests also call the
    // pair themselves between cases, so this has to work repeatedly within one process.
    void SetUp() override
    {
        ScratchFileTest::SetUp();
        TypeRegistry& registry = EnsureAllClassesRegistered();
        CreateActiveGameObjectLists();
        MessageHandlerTable& table = GetMessageHandlerTable();
        table.Initialize(registry, *Object::GetClassTypeRecord());
        table.Build();
        Transform::InitializeClass();
        CreateStoredObjectManager();
        m_Manager = GetStoredObjectManager();
    }

    void TearDown() override
    {
        // Finishes what a test left pending before the sweep, so that the manager has no object
        // waiting while the live ones are destroyed.
        m_Manager->IntegrateAllPending();
        std::vector<Object*> loaded;
        for (const TypeRecord* type : {GameObject::GetClassTypeRecord(), Transform::GetClassTypeRecord(),
                 Component::GetClassTypeRecord()})
        {
            dynamic_array<Object*> objects(kMemTempAlloc);
            FindObjectsOfType(type, objects);
            for (Object* object : objects)
            {
                // A Transform is also a Component, so the queries can answer the same object more
                // than once. A second entry in the list would destroy it twice.
                if (std::find(loaded.begin(), loaded.end(), object) == loaded.end())
                    loaded.push_back(object);
            }
        }
        // The loaded objects go before the manager that loaded them, and the manager goes before
        // the archive that its open files lie in is unmounted.
        DestroyStoredSceneObjects(loaded);
        DestroyStoredObjectManager();
        if (!m_ArchivePath.empty())
            GetArchiveRedirectHandler()->UnmountArchiveFile(m_ArchivePath.c_str());
        // Marks that nothing is mounted. After a test's last case has called TearDown and SetUp,
        // the framework calls TearDown once more, and the empty path makes that call skip the
        // unmount.
        m_ArchivePath.clear();
        Transform::CleanupClass();
        GetMessageHandlerTable().Clear();
        DestroyActiveGameObjectLists();
        ScratchFileTest::TearDown();
    }

    // The scene rows as live objects, written into the fixture with references within the file.
    // With `extraComponent` one node gets a plain Component too. With `shared`, the root gets a
    // Component stored in that file (path ID 7; each file names the other as its file ID 1), and
    // the shared file holds a second Component of no GameObject (path ID 8).
    void AddStoredScene(SerializedFileFixture& fixture, size_t nodeCount, bool extraComponent,
        SerializedFileFixture* shared = nullptr)
    {
        // Builds the scene in five steps whose order matters: create the objects and map their
        // IDs, link fathers and children, build the hierarchy block, set the poses, and only then
        // add the objects to the fixtures. Row 0 has to be the one root among the rows asked for,
        // as the block is built from it.
        std::vector<Object*> made;
        std::vector<GameObject*> gameObjects;
        std::vector<Transform*> transforms;
        for (size_t i = 0; i < nodeCount; ++i)
        {
            GameObject* gameObject = static_cast<GameObject*>(CreateObjectOfType(GameObject::GetClassTypeRecord()));
            Transform* transform = static_cast<Transform*>(CreateObjectOfType(Transform::GetClassTypeRecord()));
            made.push_back(gameObject);
            made.push_back(transform);
            gameObject->SetName(kStoredScene[i].name);
            transform->Reset();
            // The Transform is appended before any other component and so gets index 0, where the
            // loading test expects it. The extra and shared components come after it, at index 1.
            gameObject->AppendComponent(*transform);
            gameObjects.push_back(gameObject);
            transforms.push_back(transform);
            // Instance IDs mean nothing in a file, so each is mapped to a file ID and a path ID,
            // with file ID 0 for the same file. The mapping is complete before the first
            // AddObject, because objects refer forward: Root's Transform, ID 2, lists Arm's, ID 4.
            fixture.MapReference(gameObject->GetInstanceID(), 0, StoredSceneGameObjectPathID(i));
            fixture.MapReference(transform->GetInstanceID(), 0, StoredSceneTransformPathID(i));
        }
        Component* extra = nullptr;
        if (extraComponent)
        {
            extra = static_cast<Component*>(CreateObjectOfType(Component::GetClassTypeRecord()));
            made.push_back(extra);
            gameObjects[kStoredSceneExtraComponentNode]->AppendComponent(*extra);
            fixture.MapReference(extra->GetInstanceID(), 0, kStoredSceneExtraComponentPathID);
        }
        Component* foreign = nullptr;
        Component* unattached = nullptr;
        if (shared != nullptr)
        {
            foreign = static_cast<Component*>(CreateObjectOfType(Component::GetClassTypeRecord()));
            unattached = static_cast<Component*>(CreateObjectOfType(Component::GetClassTypeRecord()));
            made.push_back(foreign);
            made.push_back(unattached);
            gameObjects[0]->AppendComponent(*foreign);
            // The link crosses the files both ways: the scene names the component as file 1, ID 7,
            // and the shared file names the root GameObject as file 1, ID 1. File ID 1 is the
            // first entry in a fixture's externals, which the caller has to fill in on both sides.
            fixture.MapReference(foreign->GetInstanceID(), 1, kStoredSceneSharedComponentPathID);
            shared->MapReference(gameObjects[0]->GetInstanceID(), 1, StoredSceneGameObjectPathID(0));
        }
        for (size_t i = 0; i < nodeCount; ++i)
        {
            if (kStoredScene[i].parent < 0)
                continue;
            Transform& father = *transforms[size_t(kStoredScene[i].parent)];
            // Linking in row order fixes the order of the children: Root gets Arm then Leg, Arm
            // gets Hand then Thumb, and Leg gets Foot. The child list and the father pointer are
            // separate, so both are set.
            father.GetChildrenInternal().push_back(transforms[i]);
            transforms[i]->SetParentInternal(&father);
        }
        // Needs the finished links, since it builds down from the root. The poses are set after
        // it, when each Transform already has its place in the block.
        BuildTransformHierarchy(*transforms[0]);
        for (size_t i = 0; i < nodeCount; ++i)
            transforms[i]->SetLocalPositionRotationScale(kStoredScene[i].position, kStoredScene[i].rotation,
                kStoredScene[i].scale);
        for (size_t i = 0; i < nodeCount; ++i)
        {
            fixture.AddObject(*gameObjects[i], StoredSceneGameObjectPathID(i));
            fixture.AddObject(*transforms[i], StoredSceneTransformPathID(i));
        }
        if (extra != nullptr)
            fixture.AddObject(*extra, kStoredSceneExtraComponentPathID);
        if (shared != nullptr)
        {
            shared->AddObject(*foreign, kStoredSceneSharedComponentPathID);
            // This component has no MapReference call because nothing refers to it. That lets a
            // test see that loading the scene leaves it unloaded.
            shared->AddObject(*unattached, kStoredSceneSharedComponentPathID + 1);
        }
        // The fixture has what it needs by now, as WriteSerializedFile runs later on the fixture
        // alone. With the sources gone, the objects that a test finds after loading can only be
        // those the loader made.
        DestroyStoredSceneObjects(made);
    }

    // Packs the files into one archive (LZ4 chunks) and mounts it under "archive:/".
    void MountArchive(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files)
    {
        // Kept in the member because TearDown unmounts by this same path.
        m_ArchivePath = ScratchPath("scene.pack");
        ArchiveWriter writer;
        ASSERT_TRUE(writer.Create(m_ArchivePath.c_str(), false));
        ASSERT_TRUE(writer.BeginChunkedBlock(kCompressionLz4, 1, 4096));
        // The name given here is what follows the mount prefix: a file added as "level0" is opened
        // as "archive:/level0".
        for (const auto& file : files)
            ASSERT_TRUE(writer.AddData(file.first.c_str(), kArchiveNodeSerializedFile, file.second.data(),
                file.second.size()));
        ASSERT_TRUE(writer.Finish(nullptr));
        ASSERT_TRUE(GetArchiveRedirectHandler()->MountArchiveFile(m_ArchivePath.c_str()));
    }

    // "path:local ID" of an instance ID's stored location, "none" for 0.
    std::string LocationText(int32_t instanceID)
    {
        if (instanceID == 0)
            return "none";
        StoredObjectLocation location;
        // An ID with no stored location gets a word of its own, so a reference that leads to the
        // wrong kind of object shows up clearly in the compared text.
        if (!m_Manager->GetLocationOfInstanceID(instanceID, location))
            return "unmapped";
        return std::string(m_Manager->GetPathOfInstanceID(instanceID).c_str()) + ":" +
            std::to_string(m_Manager->GetLocalIDOfInstanceID(instanceID));
    }

    // Null becomes 0, which LocationText prints as "none"; the father of a root Transform takes
    // this way.
    static int32_t IDOf(const Object* object) { return object != nullptr ? object->GetInstanceID() : 0; }

    // What the loader made of one stored object, one line: its path ID, class, the fields its
    // stored tree lists ("-" without trees) and its values and references.
    std::string DescribeLoadedObject(SerializedFile& file, int64_t pathID, int32_t instanceID)
    {
        std::ostringstream text;
        const TypeRecord* type = file.GetTypeOfObject(pathID);
        text << pathID << " " << (type != nullptr ? type->className : "?") << " [";
        // Asks for the tree stored in the file, not for the fields of the live class, so the text
        // shows whether the file carried trees and what they listed.
        const TypeTree* tree = file.GetTypeTreeOfObject(pathID);
        if (tree == nullptr || tree->NodeCount() == 0)
            text << "-";
        else
        {
            for (TypeTreeIterator field = tree->Root().FirstChild(); !field.IsNull(); field = field.Next())
                text << (field == tree->Root().FirstChild() ? "" : " ") << field.Name();
        }
        text << "]";
        // Looks the object up without loading it. A lookup that loaded would change the very thing
        // described, and the shared file's unreferenced component could never be reported as not
        // loaded.
        Object* object = FindRegisteredObject(instanceID);
        if (object == nullptr)
            return text.str() + " not loaded";
        // Transform has to be tried before Component, which it derives from. The other way round,
        // Transforms would get the short text and lose their father, children and position.
        if (auto* gameObject = dynamic_cast<GameObject*>(object))
        {
            text << " name " << gameObject->GetName() << " components";
            for (int32_t i = 0; i < gameObject->GetComponentCount(); ++i)
                text << " " << LocationText(IDOf(gameObject->GetComponentPtrAtIndex(i)));
        }
        else if (auto* transform = dynamic_cast<Transform*>(object))
        {
            text << " of " << LocationText(IDOf(transform->GetGameObjectPtr())) << " father "
                 << LocationText(IDOf(transform->GetParent())) << " children";
            for (const Transform* child : transform->GetChildren())
                text << " " << LocationText(IDOf(child));
            text << " at " << StoredScenePoseText(transform->GetLocalPosition());
        }
        else if (auto* component = dynamic_cast<Component*>(object))
        {
            text << " of " << LocationText(IDOf(component->GetGameObjectPtr()));
        }
        return text.str();
    }

    // Every stored object of the path's open file, in table order.
    std::string DescribeLoadedFile(const core::string& path)
    {
        std::string text;
        // The lock is held for as long as the file pointer and its object table are in use, so
        // both ways out of the function have to release it.
        m_Manager->Lock();
        SerializedFile* file = m_Manager->GetSerializedFileOfPath(path);
        if (file == nullptr)
        {
            m_Manager->Unlock();
            return "not open\n";
        }
        const dynamic_array<ObjectTableEntry>& objects = file->GetObjects();
        // Goes through the table, not through the live objects, so an entry that was never loaded
        // still gives a line.
        for (const ObjectTableEntry& entry : objects)
        {
            const int32_t id = m_Manager->GetInstanceIDForPathAndLocalID(path, entry.pathID);
            text += DescribeLoadedObject(*file, entry.pathID, id) + "\n";
        }
        m_Manager->Unlock();
        return text;
    }

    GameObject* LoadedGameObject(const core::string& path, size_t node)
    {
        // Looks up only. The result is null when nothing is registered under the ID or the object
        // isn't a GameObject, and callers that go on to use it check it first or rely on an
        // earlier check of the same node.
        const int32_t id = m_Manager->GetInstanceIDForPathAndLocalID(path, StoredSceneGameObjectPathID(node));
        return dynamic_cast<GameObject*>(FindRegisteredObject(id));
    }

    // SetUp makes a new manager each time, so a copy of this pointer taken before a TearDown is
    // stale afterwards.
    StoredObjectManager* m_Manager = nullptr;
    // Real path of the mounted archive, empty while none is mounted. It holds one path, so a test
    // calls TearDown before it mounts another archive.
    std::string m_ArchivePath;
};
} // namespace

// Writes the six-node scene for each row, loads it and checks the live objects against
// kStoredScene itself. The rows change the loading call, the version and the byte order together
// and don't try each combination.
TEST_F(StoredSceneLoadTest, AHierarchyPackedInAnArchiveLoadsBackWithItsParentsChildrenNamesPosesAndComponents)
{
    enum class LoadWay
    {
        FileObjects,  // LoadFileObjects of every object, then the pending ones integrated
        AllObjects,   // LoadAllObjectsOfPath
    };
    struct Row
    {
        const char* name;
        LoadWay way;
        uint32_t version;
        bool bigEndian;
    };
    const Row rows[] = {
        {"file objects, v17", LoadWay::FileObjects, 17, false},
        {"all objects, v17 big-endian", LoadWay::AllObjects, 17, true},
        {"all objects, v9", LoadWay::AllObjects, 9, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        SerializedFileFixture fixture;
        fixture.version = row.version;
        fixture.bigEndian = row.bigEndian;
        AddStoredScene(fixture, std::size(kStoredScene), true);
        MountArchive({{"level0", WriteSerializedFile(fixture)}});
        const core::string path("archive:/level0");

        // Starts after the scene was made and written, so only messages from opening and loading
        // the file are counted.
        LogCapture capture;
        // Opens the file and makes its object table known to the manager; the loading call that
        // follows brings in the objects.
        ASSERT_TRUE(m_Manager->LoadStream(path, path, 0, 0, -1));
        if (row.way == LoadWay::FileObjects)
        {
            StoredObjectLoadProgress progress;
            EXPECT_FALSE(m_Manager->LoadFileObjects(path, nullptr, nullptr, -1, false, progress));
            // LoadFileObjects may leave objects waiting to be integrated. This finishes them, and
            // the check for pending objects below depends on it.
            m_Manager->FinishLoading();
        }
        else
        {
            // The loading calls return true on failure, which is why success is expected as false.
            // The test of broken files expects true from this same call.
            EXPECT_FALSE(m_Manager->LoadAllObjectsOfPath(path));
        }
        EXPECT_EQ(capture.Messages(), std::vector<std::string>{});
        EXPECT_FALSE(m_Manager->HasPendingObjects());

        for (size_t i = 0; i < std::size(kStoredScene); ++i)
        {
            const StoredSceneNode& node = kStoredScene[i];
            SCOPED_TRACE(node.name);
            GameObject* gameObject = LoadedGameObject(path, i);
            ASSERT_NE(gameObject, nullptr);
            EXPECT_STREQ(gameObject->GetName(), node.name);
            EXPECT_TRUE(gameObject->IsPersistent());
            Transform* transform = gameObject->GetTransform();
            ASSERT_NE(transform, nullptr);
            EXPECT_EQ(transform->GetGameObjectPtr(), gameObject);
            EXPECT_EQ(gameObject->GetComponentPtrAtIndex(0), transform) << "the Transform stands first";
            // Only Hand, row 2, has two components: its Transform and the extra one.
            EXPECT_EQ(gameObject->GetComponentCount(), i == kStoredSceneExtraComponentNode ? 2 : 1);

            // Parent and children, in the stored order.
            const Transform* expectedFather =
                node.parent < 0 ? nullptr : LoadedGameObject(path, size_t(node.parent))->GetTransform();
            // Compares pointers, so the father has to be the very Transform that the father's
            // GameObject owns. For Root both sides are null.
            EXPECT_EQ(transform->GetParent(), expectedFather);
            std::vector<std::string> children;
            for (const Transform* child : transform->GetChildren())
                children.push_back(child->GetGameObjectPtr() != nullptr ? child->GetGameObjectPtr()->GetName() : "?");
            std::vector<std::string> expectedChildren;
            for (const StoredSceneNode& other : kStoredScene)
            {
                // The expected children come from the table's parent column: Arm and Leg for row
                // 0, Hand and Thumb for row 1, and an empty list for a leaf such as Foot.
                if (other.parent == int(i))
                    expectedChildren.push_back(other.name);
            }
            EXPECT_EQ(children, expectedChildren);

            // The local pose, through the hierarchy block the load built.
            ASSERT_NE(transform->GetHierarchy(), nullptr);
            // The whole tree has to share the root's block. Transforms that each had a block of
            // their own would pass the null check above and fail here.
            EXPECT_EQ(transform->GetHierarchy(), LoadedGameObject(path, 0)->GetTransform()->GetHierarchy());
            const Vector3f position = transform->GetLocalPosition();
            const Quaternionf rotation = transform->GetLocalRotation();
            const Vector3f scale = transform->GetLocalScale();
            EXPECT_TRUE(StoredSceneSameVector(position, node.position)) << StoredScenePoseText(position);
            // Compares the four numbers one by one. A quaternion and its negative describe the
            // same rotation but would differ here, so the stored sign has to come back too.
            EXPECT_TRUE(StoredSceneSameVector(Vector3f(rotation.x, rotation.y, rotation.z),
                            Vector3f(node.rotation.x, node.rotation.y, node.rotation.z)) &&
                StoredSceneSameFloat(rotation.w, node.rotation.w));
            EXPECT_TRUE(StoredSceneSameVector(scale, node.scale)) << StoredScenePoseText(scale);
        }
        GameObject* withExtra = LoadedGameObject(path, kStoredSceneExtraComponentNode);
        ASSERT_NE(withExtra, nullptr);
        ASSERT_EQ(withExtra->GetComponentCount(), 2);
        const Component* extra = withExtra->GetComponentPtrAtIndex(1);
        ASSERT_NE(extra, nullptr);
        EXPECT_EQ(extra->GetGameObjectPtr(), withExtra);
        // Pins down which component this is: its instance ID has to be the one that path ID 100
        // maps to, so another Component in the same place would fail.
        EXPECT_EQ(extra->GetInstanceID(),
            m_Manager->GetInstanceIDForPathAndLocalID(path, kStoredSceneExtraComponentPathID));

        // The next row starts from nothing.
        TearDown();
        // Needed after the last row as well, because the framework's own TearDown follows and uses
        // the manager.
        SetUp();
    }
}

// Turns the result of loading into text and compares it whole, so a wrong class, field list,
// reference or order shows up as a difference. Each row writes Root and Arm into one file and two
// components into a second, with both files in the same version, byte order and tree setting.
TEST_F(StoredSceneLoadTest, FilesOfEveryVersionAndByteOrderLoadTheSameObjectsAndReferencesWithinAndAcrossFiles)
{
    struct Row
    {
        uint32_t version;
        bool bigEndian;
        bool typeTrees;
    };
    // Big-endian objects are read only through their stored trees, so files without trees are
    // little-endian (and only versions from 13 on can lack them).
    const Row rows[] = {
        {17, false, true}, {17, true, true}, {17, false, false}, {16, true, true}, {16, false, false},
        {15, false, true}, {15, true, true}, {15, false, false}, {14, true, true}, {14, false, false},
        {9, false, true}, {9, true, true}, {8, true, true}, {8, false, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "version " << row.version
                                        << (row.bigEndian ? " big-endian" : " little-endian")
                                        << (row.typeTrees ? " with trees" : " without trees"));
        // The scene's root has a component of the shared file, which refers back to the root.
        SerializedFileFixture level;
        level.version = row.version;
        level.bigEndian = row.bigEndian;
        level.typeTrees = row.typeTrees;
        // Spelled as the file is mounted, "archive:/" and the name given to MountArchive, because
        // this path is what leads from the reference to the other file.
        level.externals.push_back(FixtureExternal{"archive:/sharedassets0.assets", GUID(), 0});
        SerializedFileFixture shared;
        shared.version = row.version;
        shared.bigEndian = row.bigEndian;
        shared.typeTrees = row.typeTrees;
        shared.externals.push_back(FixtureExternal{"archive:/level0", GUID(), 0});
        // Two rows give the path IDs 1 to 4. There is no extra component, since its node, row 2,
        // isn't written.
        AddStoredScene(level, 2, false, &shared);
        MountArchive({{"level0", WriteSerializedFile(level)}, {"sharedassets0.assets", WriteSerializedFile(shared)}});
        const core::string levelPath("archive:/level0");
        const core::string sharedPath("archive:/sharedassets0.assets");

        LogCapture capture;
        ASSERT_TRUE(m_Manager->LoadStream(levelPath, levelPath, 0, 0, -1));
        // Only the level is opened by the test. The shared file has to be opened by the loader
        // itself, when it follows the root's reference to file 1.
        EXPECT_FALSE(m_Manager->LoadAllObjectsOfPath(levelPath));
        EXPECT_EQ(capture.Messages(), std::vector<std::string>{});

        // Null stands for a file with trees, where the full lists of names below are expected.
        // Without trees, DescribeLoadedObject prints "-" in place of each list.
        const char* fields = row.typeTrees ? nullptr : "-";
        const std::string gameObjectFields = fields != nullptr ? fields : "m_Component m_Layer m_Name m_Tag m_IsActive";
        const std::string transformFields = fields != nullptr
            ? fields
            : "m_GameObject m_LocalRotation m_LocalPosition m_LocalScale m_Children m_Father";
        const std::string componentFields = fields != nullptr ? fields : "m_GameObject";
        // The lines stand in table order, with IDs from the row formulas: Arm is row 1, so its
        // GameObject is 3 and its Transform 4, with Root's Transform 2 as father. Root's second
        // component has the other file's path, which shows that the reference across files was
        // resolved.
        EXPECT_EQ(DescribeLoadedFile(levelPath),
            "1 GameObject [" + gameObjectFields +
                "] name Root components archive:/level0:2 archive:/sharedassets0.assets:7\n"
                "2 Transform [" + transformFields +
                "] of archive:/level0:1 father none children archive:/level0:4 at (1, 2, 3)\n"
                "3 GameObject [" + gameObjectFields + "] name Arm components archive:/level0:4\n"
                "4 Transform [" + transformFields +
                "] of archive:/level0:3 father archive:/level0:2 children at (0, 1.5, 0)\n");
        // Only the component the scene refers to was loaded from the shared file; it refers back.
        EXPECT_EQ(DescribeLoadedFile(sharedPath),
            "7 Component [" + componentFields + "] of archive:/level0:1\n"
            "8 Component [" + componentFields + "] not loaded\n");

        TearDown();
        SetUp();
    }
}

// Puts one broken file per row into a single archive and tries them in turn. There is no fresh
// start between rows, because a refused file must leave nothing loaded. Each row checks three
// things: what was logged, that the stream is not loaded, and the explanation given on request.
TEST_F(StoredSceneLoadTest, BrokenFilesAreRefusedWithTheFormatsMessagesAndExplained)
{
    // A well-formed file of two GameObjects, to be broken by each row (nothing reads their bytes).
    const auto twoObjects = [](uint32_t version) {
        SerializedFileFixture fixture;
        fixture.version = version;
        FixtureType type;
        type.typeID = 1;
        type.hasTree = true;
        type.tree.SetTypeName(type.tree.Root(), "GameObject");
        type.tree.SetFieldName(type.tree.Root(), "Base");
        fixture.types.push_back(type);
        for (int64_t pathID : {1, 2})
        {
            FixtureObject object;
            object.pathID = pathID;
            // From version 16 on an object names its type by index, here 0, the only type. Before
            // that it carries the type ID itself, which is 1.
            object.type = version >= 16 ? 0 : 1;
            object.classID = 1;
            // The 8 bytes are the size that the "object outside the file" row counts on in its
            // expected range.
            object.data.assign(8, 0);
            fixture.objects.push_back(object);
        }
        return fixture;
    };
    const std::string unknownError = "Unknown error occurred while loading '%s'.";
    // Structural damage: the explanation goes on with the check that failed and what it was made on.
    const std::string damaged = unknownError + " The file is damaged: ";
    SerializedFileLayout layout;
    // The writer fills in layout with the offsets of this one file, so they hold for `whole` and
    // its copies only. Rows that patch bytes start from a copy; the others write a file of their
    // own.
    const std::vector<uint8_t> whole = WriteSerializedFile(twoObjects(17), layout);
    const auto patchWord = [](std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
        // Copying with memcpy works at any offset, aligned or not. It writes the host's byte
        // order, so the file has to be in that order too.
        std::memcpy(bytes.data() + at, &value, sizeof(value));
    };
    // The second object's record: its path ID, then the start of its bytes from the data offset.
    const auto recordOfSecondObject = [&] {
        const int64_t pathID = 2;
        // An object's start is stored relative to the data offset, while the layout gives its
        // place in the file, hence the subtraction.
        const uint32_t start = uint32_t(layout.objectOffsets[1] - layout.dataOffset);
        uint8_t record[12];
        std::memcpy(record, &pathID, 8);
        std::memcpy(record + 8, &start, 4);
        const auto at = std::search(whole.begin() + std::ptrdiff_t(layout.metadataOffset), whole.end(), record,
            record + sizeof(record));
        // The match begins at the path ID. Adding 8 skips it, so the result is the offset of the
        // start field, the word that the row overwrites.
        return size_t(at - whole.begin()) + 8;
    };
    // The metadata of this fixture: the engine version text and its NUL (11 bytes), the build
    // target, the type-tree flag, the type count, then the GameObject's type record (class ID,
    // stripped flag, script type index, old type hash) and its tree's node count.
    const size_t treeNodeCount = layout.metadataOffset + 11 + 4 + 1 + 4 + 4 + 1 + 2 + 16;
    struct Row
    {
        const char* name;
        // Called once, when the archive's files are gathered, while the locals it captures by
        // reference are still alive.
        std::function<std::vector<uint8_t>()> bytes;
        std::vector<std::string> messages;  // logged while the stream is loaded; %s: the path
        std::string explanation;            // ReportSerializedFileLoadError's text; %s: the path
    };
    const std::vector<Row> rows = {
        {"truncated",
            [&] {
                std::vector<uint8_t> bytes = whole;
                // The header still gives the full size, so the loader can tell that bytes are
                // gone. The expected text halves the size with the same integer division: 2001
                // bytes would give 1000 in both places.
                bytes.resize(bytes.size() / 2);
                return bytes;
            },
            {},
            damaged + "it is cut short: its header gives a size of " + std::to_string(whole.size()) +
                " bytes, the file holds " + std::to_string(whole.size() / 2) + "."},
        {"object outside the file",
            [&] {
                std::vector<uint8_t> bytes = whole;
                // Only the start changes, and the size stays 8. The object then begins 0x100000,
                // or 1048576, bytes after the data offset, past the end of this small file, and
                // the message gives the range in file offsets.
                patchWord(bytes, recordOfSecondObject(), 0x100000);
                return bytes;
            },
            {},
            damaged + "object 2 of class 1 (GameObject) lies outside the file's data: bytes " +
                std::to_string(layout.dataOffset + 0x100000) + " to " + std::to_string(layout.dataOffset + 0x100000 + 8) +
                " of " + std::to_string(whole.size()) + "."},
        {"type tree",
            [&] {
                std::vector<uint8_t> bytes = whole;
                // The count lies 43 bytes into the metadata: 11 + 4 + 1 + 4 + 4 + 1 + 2 + 16.
                // 0x7FFFFFFF is the largest signed 32-bit number, many more nodes than the file
                // has bytes for, so the tree has to be refused.
                patchWord(bytes, treeNodeCount, 0x7FFFFFFF);
                return bytes;
            },
            {}, damaged + "the type tree of type 0 of class 1 (GameObject) is damaged."},
        {"platform",
            [&] {
                SerializedFileFixture fixture = twoObjects(17);
                fixture.targetPlatform = 13;
                return WriteSerializedFile(fixture);
            },
            {"The file can not be loaded because it was created for another build target that is not compatible with "
             "this platform.\nPlease make sure to build AssetBundles using the build target platform that it is used "
             "by.\nFile's Build target is: 13\n"},
            // The message said why: the file is not damaged.
            unknownError},
        {"future",
            [&] {
                SerializedFileFixture fixture = twoObjects(17);
                // One above 17, the highest version that the loading tests use. Nothing is logged
                // for such a file; the reason comes from the explanation alone.
                fixture.version = 18;
                return WriteSerializedFile(fixture);
            },
            {},
            "Failed to load '%s' because its serialized file version is higher than what this version of Quelt "
            "supports."},
        {"stripped",
            [&] {
                SerializedFileFixture fixture = twoObjects(15);
                // Marks the second object only, so it disagrees with the first, which has the same
                // type. Marking both would leave nothing to disagree.
                fixture.objects[1].stripped = 1;
                return WriteSerializedFile(fixture);
            },
            {"Invalid serialized file. File: \"%s\""},
            damaged + "object 2 of class 1 (GameObject) is stripped where its type's objects are not, or the other "
                      "way."},
        {"engine",
            [&] {
                SerializedFileFixture fixture = twoObjects(17);
                fixture.typeTrees = false;
                // The same as the expected version up to the line break, so the two differ only in
                // what follows it, and the comparison has to cover the whole text. The message
                // prints the text as stored, line break included.
                fixture.engineVersion = "2017.2.0r3\n3";
                return WriteSerializedFile(fixture);
            },
            {"Invalid serialized file version. File: \"%s\". Expected version: 2017.2.0r3. Actual version: "
             "2017.2.0r3\n3."},
            unknownError},
    };
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (const Row& row : rows)
        files.push_back({row.name, row.bytes()});
    MountArchive(files);

    const auto withPath = [](std::string text, const std::string& path) {
        const size_t at = text.find("%s");
        // Fills in the first %s, and no text here has more than one. A text without it, such as
        // the platform message, comes back unchanged.
        if (at != std::string::npos)
            text.replace(at, 2, path);
        return text;
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string path = std::string("archive:/") + row.name;
        std::vector<std::string> expected;
        for (const std::string& message : row.messages)
            expected.push_back(withPath(message, path));
        LogCapture capture;
        EXPECT_FALSE(m_Manager->LoadStream(core::string(path.c_str()), core::string(path.c_str()), 0, 0, -1));
        // Compared before the calls below, so that only what LoadStream logged counts for the row.
        EXPECT_EQ(capture.Messages(), expected);
        EXPECT_FALSE(m_Manager->IsStreamLoaded(core::string(path.c_str())));
        EXPECT_EQ(std::string(m_Manager->ReportSerializedFileLoadError(core::string(path.c_str())).c_str()),
            withPath(row.explanation, path));
        // Nothing of a refused file can be loaded.
        EXPECT_TRUE(m_Manager->LoadAllObjectsOfPath(core::string(path.c_str())));
        // Each row's fixture has an object with path ID 1, so a null here means that the object
        // was held back, not that the file never had one.
        const int32_t firstID = m_Manager->GetInstanceIDForPathAndLocalID(core::string(path.c_str()), 1);
        EXPECT_EQ(FindRegisteredObject(firstID), nullptr);
    }
}

// A scene whose stored hierarchy is damaged: A and B name each other as father (B also lists C
// twice), and a GameObject lists no Transform at all. Every way of loading it repairs it before
// the loaded states are applied, with the repairs' messages, and ends.
TEST_F(StoredSceneLoadTest, ADamagedHierarchyIsRepairedBeforeItsLoadedStateIsAppliedAndLoadingEnds)
{
    enum class LoadWay
    {
        AllObjects,
        FileObjects,
        // Asks for the GameObjects one at a time; their Transforms have to come in through the
        // references.
        OneObject,
    };
    const std::pair<const char*, LoadWay> ways[] = {
        {"all objects", LoadWay::AllObjects},
        {"file objects", LoadWay::FileObjects},
        {"one object and what it references", LoadWay::OneObject},
    };
    const char* const names[] = {"A", "B", "C"};
    for (const auto& [wayName, way] : ways)
    {
        SCOPED_TRACE(wayName);
        SerializedFileFixture fixture;
        {
            std::vector<Object*> made;
            std::vector<Transform*> transforms;
            for (size_t i = 0; i < std::size(names); ++i)
            {
                GameObject* gameObject = static_cast<GameObject*>(CreateObjectOfType(GameObject::GetClassTypeRecord()));
                Transform* transform = static_cast<Transform*>(CreateObjectOfType(Transform::GetClassTypeRecord()));
                made.push_back(gameObject);
                made.push_back(transform);
                gameObject->SetName(names[i]);
                transform->Reset();
                gameObject->AppendComponent(*transform);
                transforms.push_back(transform);
                fixture.MapReference(gameObject->GetInstanceID(), 0, StoredSceneGameObjectPathID(i));
                fixture.MapReference(transform->GetInstanceID(), 0, StoredSceneTransformPathID(i));
            }
            // Takes the place of row 3 with path ID 7. No Transform is written under ID 8, so the
            // one it has after loading must have been added by the loader.
            GameObject* lost = static_cast<GameObject*>(CreateObjectOfType(GameObject::GetClassTypeRecord()));
            made.push_back(lost);
            lost->SetName("Lost");
            fixture.MapReference(lost->GetInstanceID(), 0, StoredSceneGameObjectPathID(3));
            Transform& a = *transforms[0];
            Transform& b = *transforms[1];
            Transform& c = *transforms[2];
            // A and B become each other's father, so going up from either one never reaches a
            // root. B's children are A, C and C, which makes the doubled link to C the second
            // fault. No hierarchy block is built here, because the ring has no root to build down
            // from.
            a.SetParentInternal(&b);
            a.GetChildrenInternal().push_back(&b);
            b.SetParentInternal(&a);
            for (Transform* child : {&a, &c, &c})
                b.GetChildrenInternal().push_back(child);
            c.SetParentInternal(&b);
            for (size_t i = 0; i < std::size(names); ++i)
            {
                fixture.AddObject(*transforms[i]->GetGameObjectPtr(), StoredSceneGameObjectPathID(i));
                fixture.AddObject(*transforms[i], StoredSceneTransformPathID(i));
            }
            fixture.AddObject(*lost, StoredSceneGameObjectPathID(3));
            DestroyStoredSceneObjects(made);
        }
        const std::vector<uint8_t> bytes = WriteSerializedFile(fixture);
        // The file also seeds the whole-file load fuzzing.
        if (const char* folder = std::getenv("QUELT_WRITE_SERIALIZED_FILE_SEEDS"))
        {
            // The folder has to exist already. When the file can't be opened the seed is skipped,
            // and the test goes on without it.
            if (FILE* seed = std::fopen((std::string(folder) + "/damaged-hierarchy").c_str(), "wb"))
            {
                EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), seed), bytes.size());
                std::fclose(seed);
            }
        }
        MountArchive({{"level0", bytes}});
        const core::string path("archive:/level0");

        LogCapture capture;
        ASSERT_TRUE(m_Manager->LoadStream(path, path, 0, 0, -1));
        switch (way)
        {
        case LoadWay::AllObjects:
            EXPECT_FALSE(m_Manager->LoadAllObjectsOfPath(path));
            break;
        case LoadWay::FileObjects:
        {
            StoredObjectLoadProgress progress;
            EXPECT_FALSE(m_Manager->LoadFileObjects(path, nullptr, nullptr, -1, false, progress));
            m_Manager->FinishLoading();
            break;
        }
        case LoadWay::OneObject:
            // Path IDs 1, 3, 5 and 7, the four GameObjects. LoadObject returns the live object, so
            // null means that it could not be loaded.
            for (size_t node = 0; node < 4; ++node)
                EXPECT_NE(m_Manager->LoadObject(
                              m_Manager->GetInstanceIDForPathAndLocalID(path, StoredSceneGameObjectPathID(node))),
                    nullptr);
            break;
        }
        EXPECT_FALSE(m_Manager->HasPendingObjects());

        const std::vector<std::string> messages = capture.Messages();
        // Only asks that each message is there. How often and in what order they come is left
        // open, since the three ways reach the objects differently.
        for (const char* repair : {"CheckConsistency: Transform is its own ancestor; detached it from its parent",
                 "CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent",
                 "Transform component could not be found on game object. Adding one!"})
            EXPECT_NE(std::find(messages.begin(), messages.end(), repair), messages.end()) << repair;
        for (size_t node = 0; node < 4; ++node)
        {
            GameObject* gameObject = LoadedGameObject(path, node);
            ASSERT_NE(gameObject, nullptr) << node;
            Transform* transform = gameObject->GetTransform();
            ASSERT_NE(transform, nullptr) << gameObject->GetName();
            // Holds for Lost as well: the Transform added to it has to stand first, like a stored
            // one.
            EXPECT_EQ(gameObject->GetComponentPtrAtIndex(0), transform);
            // No loop of fathers is left, and every father lists the transform once.
            int depth = 0;
            // The longest chain that A, B and C can form has 3 Transforms, for example C, B, A. If
            // a ring were left, the count would stop at 5 and fail the check below, where a loop
            // without the bound would never end.
            for (const Transform* up = transform; up != nullptr && depth <= 4; up = up->GetParent())
                ++depth;
            EXPECT_LE(depth, 3) << gameObject->GetName();
            if (const Transform* father = transform->GetParent())
            {
                // Exactly 1 catches both kinds of damage: 0 would be a father that doesn't list
                // its child, and 2 would be the doubled link from B to C left in place.
                EXPECT_EQ(std::count(father->GetChildren().begin(), father->GetChildren().end(), transform), 1)
                    << gameObject->GetName();
            }
            EXPECT_NE(transform->GetHierarchy(), nullptr) << gameObject->GetName();
        }

        // The next way starts from nothing.
        TearDown();
        SetUp();
    }
}

// A level whose GameObject component list and Transform father and child links are damaged: a
// Transform is re-attached (and its state applied) while a father above it is not yet listed by
// its own father, so the block built down from the root missed it. Every way of loading it ends
// with every Transform in its father's block, or first in a block of its own when it is a root.
TEST_F(StoredSceneLoadTest, ATransformWhoseFathersAreNotYetListedIsBuiltIntoItsTreesBlockAndLoadingGoesOn)
{
    // Reads the level as raw bytes instead of building it with a fixture, so the test knows none
    // of its path IDs. That is why it takes them from the object table and checks Transforms by
    // type.
    std::ifstream file(TestSourcePath("Fuzz/Corpus/StoredObjectLoadFuzzer/transform-without-hierarchy"), std::ios::binary);
    ASSERT_TRUE(file.good());
    // The extra parentheses around the first iterator make this a variable. Without them the line
    // would declare a function named bytes.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    for (const int way : {0, 1, 2})
    {
        SCOPED_TRACE(way);
        MountArchive({{"level0", bytes}});
        const core::string path("archive:/level0");
        LogCapture capture;
        ASSERT_TRUE(m_Manager->LoadStream(path, path, 0, 0, -1));
        // The results of the loading calls go unchecked in all three ways, as the file is damaged.
        // What counts is that they return and the state they leave.
        if (way == 0)
            m_Manager->LoadAllObjectsOfPath(path);
        else if (way == 1)
        {
            StoredObjectLoadProgress progress;
            m_Manager->LoadFileObjects(path, nullptr, nullptr, -1, false, progress);
            m_Manager->FinishLoading();
        }
        else
        {
            m_Manager->Lock();
            std::vector<int64_t> pathIDs;
            // The IDs are copied out first, so that the lock is released and the table no longer
            // in use when LoadObject runs.
            for (const ObjectTableEntry& entry : m_Manager->GetSerializedFileOfPath(path)->GetObjects())
                pathIDs.push_back(entry.pathID);
            m_Manager->Unlock();
            for (const int64_t pathID : pathIDs)
                m_Manager->LoadObject(m_Manager->GetInstanceIDForPathAndLocalID(path, pathID));
        }
        // Only the second way calls FinishLoading, so this brings the others to the same point
        // before the checks.
        m_Manager->IntegrateAllPending();
        EXPECT_FALSE(m_Manager->HasPendingObjects());

        const std::vector<std::string> messages = capture.Messages();
        // Shows that the loader met the damage and re-attached a Transform. Without this message
        // the checks below might pass on a load that never took the path in question.
        EXPECT_NE(std::find(messages.begin(), messages.end(),
                      "CheckConsistency: GameObject does not reference component Transform. Fixing."),
            messages.end());
        dynamic_array<Object*> transforms(kMemTempAlloc);
        FindObjectsOfType(Transform::GetClassTypeRecord(), transforms);
        // Without this, a load that produced no Transform at all would pass, since the loop would
        // have nothing to check.
        EXPECT_FALSE(transforms.empty());
        for (Object* object : transforms)
        {
            const Transform& transform = static_cast<const Transform&>(*object);
            const TransformHierarchy* block = transform.GetHierarchy();
            // Stops the test here, because the next check reads through the pointer.
            ASSERT_NE(block, nullptr) << transform.GetInstanceID();
            // The index and the block's table have to agree: the slot that the Transform claims
            // must point back to that same Transform.
            EXPECT_EQ(block->transformObjects[transform.GetHierarchyIndex()], &transform);
            // Checked for each Transform against its father, this puts a whole tree into its
            // root's block. A root has to be first, at index 0, which is also what
            // DestroyStoredSceneObjects looks for when it releases the block.
            if (const Transform* father = transform.GetParent())
                EXPECT_EQ(father->GetHierarchy(), block) << transform.GetInstanceID();
            else
                EXPECT_EQ(transform.GetHierarchyIndex(), 0) << transform.GetInstanceID();
        }

        TearDown();
        SetUp();
    }
}
