/*
 * Checks how archives and streamed-scene bundles are named, vetted and found once loaded. The
 * tables run from pure string rules for mount folders, through the hash check on serialized files,
 * to whole bundles written to scratch files and loaded back. For scenes, the archive's first node
 * fixes the mount folder, the bundle's container supplies the scene paths, and resolving a request
 * yields both a scene path and a level file below that folder. The loaded files, live objects and
 * scene manager are shared process state, so the tests unload or rebuild what they touched before
 * the next one runs.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Bundles/ArchiveMountPaths.h"
#include "Runtime/Bundles/AssetBundle.h"
#include "Runtime/Bundles/AssetBundleLoadFromFileOperation.h"
#include "Runtime/Bundles/AssetBundleManager.h"
#include "Runtime/Bundles/AssetBundleUnloading.h"
#include "Runtime/Bundles/BundleCompatibility.h"
#include "Runtime/Bundles/StreamedSceneResolution.h"
#include "Runtime/Bundles/Tests/BundleArchiveFixtures.h"
#include "Runtime/Bundles/Tests/BundleTestAssets.h"
#include "Runtime/FileSystem/Archive/ArchiveNode.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Loading/PreloadManager.h"
#include "Runtime/Player/Scenes/NativeSceneManager.h"
#include "Runtime/Player/Scenes/SceneLoadOperation.h"
#include "Runtime/Player/Scenes/SceneLoading.h"
#include "Runtime/Player/Scenes/SceneLoadingServices.h"
#include "Runtime/Player/Scenes/SceneRecord.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
TEST(ArchiveMountPathsTest, TheFirstNodesNameGivesTheMountFolder)
{
    struct Row
    {
        const char* node;
        const char* folder;
    };
    // Matching is case-sensitive and anchored at the start of the node name. The first two
    // prefixes keep the whole name, extension included, while a BuildPlayer- name is cut to its
    // last path part without the extension: "BuildPlayer-Intro/Level.sharedAssets" gives "Level/".
    // Anything else gives an empty folder.
    const Row rows[] = {
        {"CAB-1f3a.resS", "CAB-1f3a.resS/"},
        {"CustomAssetBundle-2b", "CustomAssetBundle-2b/"},
        {"BuildPlayer-Intro.sharedAssets", "BuildPlayer-Intro/"},
        {"BuildPlayer-Intro", "BuildPlayer-Intro/"},
        {"BuildPlayer-Intro/Level.sharedAssets", "Level/"},
        {"folder/BuildPlayer-Level1", ""},
        {"cab-lower", ""},
        {"Other", ""},
        {"", ""},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.node);
        EXPECT_STREQ(GetArchiveMountFolder(core::string(row.node)).c_str(), row.folder);
        // The full path is the folder behind "archive:/", so a name with no folder mounts at the
        // bare root.
        EXPECT_STREQ(GetArchiveMountPath(core::string(row.node)).c_str(), (std::string("archive:/") + row.folder).c_str());
    }
}

// Gives each row a real file loaded through the manager, because the check takes a path and reads
// the types of the stream open under it.
class BundleCompatibilityTest : public BundleLoadTest
{
protected:
    // Opens a serialized file with one stored type of the class ID and hash under a bundle path.
    core::string OpenFile(const char* name, int32_t classID, const Hash128& hash, bool typeTrees)
    {
        SerializedFileFixture fixture;
        fixture.typeTrees = typeTrees;
        if (typeTrees)
        {
            // A file with trees describes its types by the objects it stores.
            Object* asset = CreateObjectOfType(BundleTestTextAsset::GetClassTypeRecord());
            fixture.AddObject(*asset, 1);
            DestroyObjectInstance(asset);
            // The type entry exists only once AddObject has run, so the hash is overwritten
            // afterwards.
            fixture.types[0].oldTypeHash = hash;
        }
        else
        {
            FixtureType type;
            type.typeID = classID;
            type.oldTypeHash = hash;
            fixture.types.push_back(type);
        }
        const std::string file = WriteScratchFile(name, WriteSerializedFile(fixture));
        const core::string path(name);
        // A fatal assertion needs a void function, so a failed load is recorded here and the path
        // is still returned.
        EXPECT_TRUE(m_Manager->LoadStream(path, core::string(file.c_str()), 256, 0, -1));
        return path;
    }
};

TEST_F(BundleCompatibilityTest, AFileWithoutTypeTreesMustStoreTheHashesTheBuildRecords)
{
    Hash128 stale;
    stale.hashData.u32[0] = 7;
    struct Row
    {
        const char* what;
        int32_t classID;
        Hash128 hash;
        bool typeTrees;
        const char* error;
    };
    // An empty error means the file must pass. Class 49 passes with a zero hash and fails with the
    // stale one, unless the file carries type trees, which lift the hash check. Class 114 fails
    // with the message about scripts instead of the one about run-time classes.
    const Row rows[] = {
        {"unknown class, zero hash", 49, Hash128(), false, ""},
        {"type trees, any hash", 49, stale, true, ""},
        {"class hash differs", 49, stale, false,
            "The AssetBundle 'b' could not be loaded because it contains run-time classes of incompatible version. "
            "Rebuild the AssetBundle to fix this error."},
        {"script hash differs", 114, stale, false,
            "The AssetBundle 'b' could not be loaded because it references scripts that are not compatible with the "
            "currently loaded ones. Rebuild the AssetBundle to fix this error."},
    };
    int index = 0;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // The running index gives each row its own file name and path, file0 to file3, so no row
        // meets a stream of an earlier one.
        const core::string path = OpenFile(("file" + std::to_string(index++)).c_str(), row.classID, row.hash, row.typeTrees);
        // Starts non-empty so that a passing row also proves the check clears the text.
        core::string error("left over");
        // The check runs with the manager's lock held; it is released before the unload below.
        m_Manager->Lock();
        const bool passed = CheckSerializedFileCompatibility(path, "b", error);
        m_Manager->Unlock();
        EXPECT_EQ(passed, row.error[0] == '\0');
        EXPECT_STREQ(error.c_str(), row.error);
        dynamic_array<core::string> paths(kMemTempAlloc);
        paths.push_back(path);
        UnloadSerializedFiles(paths);
        EXPECT_FALSE(m_Manager->IsStreamLoaded(path));
    }
}

// A streamed-scene bundle as a build writes it: the bundle object in "BuildPlayer-Level1.sharedAssets",
// and the level itself in "BuildPlayer-Level1", here holding one named marker object.
class StreamedSceneBundleTest : public BundleLoadTest
{
protected:
    void SetUp() override
    {
        BundleLoadTest::SetUp();
        // Installed at run-time initialisation; again here in case a test before replaced it.
        InstallStreamedSceneResolution();
    }

    // The order matters: the bundle goes first, then pending loads are finished and integrated so
    // that none delivers objects after the cleanup. Scenes and leftover text assets are destroyed
    // next, and a fresh scene manager is made for the following test.
    void TearDown() override
    {
        if (m_Bundle != nullptr)
            UnloadAssetBundle(*m_Bundle, true);
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
        m_Manager->IntegrateAllPending();
        DestroyNativeSceneManager();
        DestroyObjectsOfType(BundleTestTextAsset::GetClassTypeRecord());
        CreateNativeSceneManager();
        BundleLoadTest::TearDown();
    }

    // Builds an archive with the given scene paths in its container, loads it synchronously and
    // keeps the bundle in m_Bundle.
    void LoadSceneBundle(const std::vector<std::string>& scenePaths)
    {
        BundleFixtureBuilder builder("scenes");
        builder.SetStreamedScenes(true);
        for (const std::string& scenePath : scenePaths)
            builder.AddEntry(scenePath, 0, {});
        // The shared assets file must be the first node, since its name sets the mount folder.
        // Level2's file is therefore also found below "archive:/BuildPlayer-Level1/".
        std::vector<BundleArchiveNode> nodes = {
            {"BuildPlayer-Level1.sharedAssets", kArchiveNodeSerializedFile, builder.WriteSerializedFile()}};
        std::set<std::string> written;
        for (const std::string& scenePath : scenePaths)
        {
            // Takes the part between the last slash and the last dot: in
            // "Assets/Scenes/Level1.quelt" these are at 13 and 20, so six characters from 14 give
            // "Level1".
            const std::string name = scenePath.substr(scenePath.rfind('/') + 1, scenePath.rfind('.') - scenePath.rfind('/') - 1);
            // Stored files are named ignoring case: one level file per name.
            std::string lowered = name;
            for (char& c : lowered)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            // The first spelling wins: after "Level2", the path ending in "level2.quelt" adds no
            // second file, though both paths stay in the container.
            if (written.insert(lowered).second)
                nodes.push_back({"BuildPlayer-" + name, kArchiveNodeSerializedFile, WriteLevel(name + "Marker")});
        }
        const std::string path = WriteScratchFile("scenes.bundle",
            WriteBundleArchive(ScratchPath("scenes.archive"), nodes, BundleArchiveKind::kLz4Chunks));
        AssetBundleLoadFromFileOperation* load = CreateAsyncOperation<AssetBundleLoadFromFileOperation>(kMemTempAlloc);
        load->SetPath(core::string(path.c_str()));
        load->RunSynchronously();
        m_Bundle = load->GetAssetBundle();
        // The bundle outlives the operation that loaded it, so the operation can be released here.
        load->Release();
        ASSERT_NE(m_Bundle, nullptr);
    }

    // A level file of one text asset with the given name at local ID 1.
    static std::vector<uint8_t> WriteLevel(const std::string& markerName)
    {
        BundleTestTextAsset* marker = static_cast<BundleTestTextAsset*>(CreateObjectOfType(BundleTestTextAsset::GetClassTypeRecord()));
        marker->SetName(markerName.c_str());
        SerializedFileFixture fixture;
        fixture.AddObject(*marker, 1);
        // The marker must be gone before the level loads, or a search for text assets would find
        // this one beside the loaded one.
        DestroyObjectInstance(marker);
        return WriteSerializedFile(fixture);
    }

    // Null when nothing is loaded or the test has unloaded the bundle itself; otherwise TearDown
    // unloads it.
    AssetBundle* m_Bundle = nullptr;
};

TEST_F(StreamedSceneBundleTest, ScenesResolveByNameAndByPathBelowTheFirstNodesFolder)
{
    LoadSceneBundle({"Assets/Scenes/Level1.quelt", "Assets/Scenes/Level2.quelt", "Assets/Alt/level2.quelt"});
    EXPECT_TRUE(m_Bundle->m_IsStreamedSceneAssetBundle);
    struct Row
    {
        const char* requested;
        bool found;
        const char* scenePath;
        const char* file;
    };
    // A request can be a bare name, a partial path such as "Scenes/Level2", which picks between
    // two scenes of the same name, or a full path.
    const Row rows[] = {
        {"Level1", true, "Assets/Scenes/Level1.quelt", "archive:/BuildPlayer-Level1/BuildPlayer-Level1"},
        // The name finds its bundle by its exact bytes, then the first scene path (in container order)
        // whose name matches ignoring case; the file keeps the letters as asked.
        {"Level2", true, "Assets/Alt/level2.quelt", "archive:/BuildPlayer-Level1/BuildPlayer-Level2"},
        {"LEVEL2", false, "", ""},
        {"Scenes/Level2", true, "Assets/Scenes/Level2.quelt", "archive:/BuildPlayer-Level1/BuildPlayer-Level2"},
        {"Assets/Scenes/Level1.quelt", true, "Assets/Scenes/Level1.quelt", "archive:/BuildPlayer-Level1/BuildPlayer-Level1"},
        // A path of the full form is looked up as it is: another case is another path.
        {"assets/scenes/level1.quelt", false, "", ""},
        {"Level3", false, "", ""},
        {"", false, "", ""},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.requested);
        // Fresh strings for each row, so a failed lookup must leave both outputs empty.
        core::string scenePath;
        core::string file;
        EXPECT_EQ(ResolveStreamedScene(core::string(row.requested), scenePath, file), row.found);
        EXPECT_STREQ(scenePath.c_str(), row.scenePath);
        EXPECT_STREQ(file.c_str(), row.file);
    }
}

TEST_F(StreamedSceneBundleTest, ASceneOfALoadedBundleLoadsThroughTheScenesOwnLoading)
{
    LoadSceneBundle({"Assets/Scenes/Level1.quelt"});
    EXPECT_TRUE(CanStreamedLevelBeLoadedByName(core::string("Level1")));
    SceneLoadOperation* operation = LoadSceneByNameOrIndex(core::string("Level1"), -1, true, false);
    ASSERT_NE(operation, nullptr);
    // The scene and its level path are read only after the operation has finished.
    ASSERT_TRUE(StepUntilDone(*operation));
    EXPECT_STREQ(operation->GetScene()->GetPath().c_str(), "Assets/Scenes/Level1.quelt");
    EXPECT_STREQ(operation->GetLevelPath().c_str(), "archive:/BuildPlayer-Level1/BuildPlayer-Level1");
    // The level's object came out of the bundle's archive (with an ID of its own, as every level
    // object gets).
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindObjectsOfType(BundleTestTextAsset::GetClassTypeRecord(), objects);
    std::vector<std::string> names;
    for (Object* object : objects)
        names.push_back(object->GetName());
    // Comparing the whole list also shows that the marker was loaded exactly once and that no
    // other text asset is alive.
    EXPECT_EQ(names, std::vector<std::string>{"Level1Marker"});
    operation->Release();
}

TEST_F(StreamedSceneBundleTest, AnUnloadedBundlesScenesNoLongerResolve)
{
    LoadSceneBundle({"Assets/Scenes/Level1.quelt"});
    UnloadAssetBundle(*m_Bundle, true);
    // Cleared so that TearDown does not unload the same bundle a second time.
    m_Bundle = nullptr;
    core::string scenePath;
    core::string file;
    // Both the resolver and the by-name query must forget the scene, as loading by name depends on
    // the bundle still being registered.
    EXPECT_FALSE(ResolveStreamedScene(core::string("Level1"), scenePath, file));
    EXPECT_FALSE(CanStreamedLevelBeLoadedByName(core::string("Level1")));
}
} // namespace
