// Loading assets from fixture bundles (synchronously, across dependent bundles, scripts first) and
// unloading bundles with and without the objects loaded from them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Runtime/Bundles/AssetBundle.h"
#include "Runtime/Bundles/AssetBundleManager.h"
#include "Runtime/Bundles/AssetBundleUnloading.h"
#include "Runtime/Bundles/Tests/BundleTestAssets.h"
#include "Runtime/Bundles/Tests/BundleTestFixture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

namespace
{
// Tests here write bundles with BundleFixtureBuilder, load them, and then ask the object registry
// what is in memory. The helpers name an object by bundle and path ID, so a test can also check an
// object that nothing has loaded.
class BundleLoadingTest : public BundleTest
{
protected:
    // The instance ID of an object of a fixture bundle's file.
    static int32_t IDOf(const std::string& bundleName, int64_t pathID)
    {
        // The ID is looked up from the file path and path ID alone, so asking for it does not
        // create the object. That is what lets a test expect null from FindRegisteredObject.
        const core::string path(BundleFixtureBuilder::FilePath(bundleName).c_str(), kMemString);
        return GetStoredObjectManager()->GetInstanceIDForPathAndLocalID(path, pathID);
    }

    // The cast is unchecked, so the caller must know that the object is a text asset. Null gives
    // "(none)", which turns a missing object into a readable mismatch instead of a crash. The
    // returned text belongs to the object and must not be used after it is destroyed.
    static const char* TextOf(Object* object)
    {
        return object != nullptr ? static_cast<BundleTestTextAsset*>(object)->m_Script.c_str() : "(none)";
    }
};

const TypeRecord* TextType()
{
    return BundleTestTextAsset::GetClassTypeRecord();
}
} // namespace

TEST_F(BundleLoadingTest, AnAssetLoadsWithWhatItNeedsFromTheBundlesItsOwnersDependOn)
{
    // main's hero needs shared's palette, whose own slice needs shared's swatch.
    BundleFixtureBuilder shared("shared");
    const int64_t palette = shared.AddTextAsset("palette", "colours");
    const int64_t swatch = shared.AddTextAsset("swatch", "red");
    shared.AddEntry("assets/palette.txt", palette, {shared.Local(palette), shared.Local(swatch)});
    BundleFixtureBuilder main("main");
    const int64_t hero = main.AddTextAsset("hero", "hero text");
    // The hero's slice names the palette but not the swatch, so the swatch can arrive only if
    // loading goes on from the palette to the slice of shared's own entry.
    main.AddEntry("assets/hero.txt", hero, {main.Local(hero), main.External("shared", palette)});
    main.AddDependency("shared");
    ASSERT_NE(Load(shared), nullptr);
    AssetBundle* bundle = Load(main, BundleArchiveKind::kLz4Chunks);
    ASSERT_NE(bundle, nullptr);

    // With both bundles loaded the swatch is still not in memory. Without this check, finding it
    // below would not prove that LoadAsset brought it in.
    EXPECT_EQ(FindRegisteredObject(IDOf("shared", swatch)), nullptr);
    // The key was stored as "assets/hero.txt", so this also shows that letter case in the asked
    // name does not matter.
    EXPECT_STREQ(TextOf(bundle->LoadAsset("Assets/Hero.txt", TextType())), "hero text");
    EXPECT_STREQ(TextOf(FindRegisteredObject(IDOf("shared", palette))), "colours");
    EXPECT_STREQ(TextOf(FindRegisteredObject(IDOf("shared", swatch))), "red");
}

TEST_F(BundleLoadingTest, ALoadByTypeSkipsEntriesOfOtherClassesWithoutLoadingThem)
{
    // Two entries share the key "assets/icon", with the text stored before the script. A lookup
    // that took the first entry of that name would return the wrong class.
    BundleFixtureBuilder builder("mixed");
    const int64_t text = builder.AddTextAsset("icon", "a text");
    const int64_t script = builder.AddScript("icon");
    const int64_t other = builder.AddTextAsset("other", "other text");
    builder.AddEntry("assets/icon", text, {builder.Local(text)});
    builder.AddEntry("assets/icon", script, {builder.Local(script)});
    builder.AddEntry("assets/other", other, {builder.Local(other)});
    AssetBundle* bundle = Load(builder);
    ASSERT_NE(bundle, nullptr);

    // The bare file name is enough to find "assets/icon"; the folder may be left out.
    Object* found = bundle->LoadAsset("icon", BundleTestScript::GetClassTypeRecord());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetInstanceID(), IDOf("mixed", script));
    // The text entry came first and was passed over without being created, so its class must have
    // been known from the stored file rather than from a live object.
    EXPECT_EQ(FindRegisteredObject(IDOf("mixed", text)), nullptr);

    // Without a name, every asset of the class; the script is a text asset too.
    dynamic_array<Object*> all(kMemTempAlloc);
    bundle->LoadAssetWithSubAssets("", TextType(), all);
    EXPECT_EQ(all.size(), 3u);
    all.clear();
    // Name and class narrow the result together: two entries are called "icon", and one of them is
    // a script.
    bundle->LoadAssetWithSubAssets("icon", BundleTestScript::GetClassTypeRecord(), all);
    EXPECT_EQ(all.size(), 1u);
    EXPECT_EQ(bundle->LoadAsset("missing", TextType()), nullptr);
    // The name exists but its asset is a text asset, so a request for another class gives null
    // just as an unknown name does.
    EXPECT_EQ(bundle->LoadAsset("other", AssetBundle::GetClassTypeRecord()), nullptr);
}

TEST_F(BundleLoadingTest, TheMainAssetLoadsWithItsSliceAndAnEmptyMainAssetIsNone)
{
    BundleFixtureBuilder builder("withmain");
    const int64_t main = builder.AddTextAsset("main", "the main asset");
    const int64_t needed = builder.AddTextAsset("needed", "needed by main");
    // No entry is added for either object, so they are reached through the main asset and its
    // slice, not by a name.
    builder.SetMainAsset(main, {builder.Local(main), builder.Local(needed)});
    AssetBundle* bundle = Load(builder);
    ASSERT_NE(bundle, nullptr);
    EXPECT_STREQ(TextOf(bundle->GetMainAsset()), "the main asset");
    EXPECT_NE(FindRegisteredObject(IDOf("withmain", needed)), nullptr);
    // A second call gives the object that is already registered, not a new copy.
    EXPECT_EQ(bundle->GetMainAsset(), FindRegisteredObject(IDOf("withmain", main)));

    BundleFixtureBuilder none("nomain");
    AssetBundle* empty = Load(none);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetMainAsset(), nullptr);
}

TEST_F(BundleLoadingTest, LoadOrderPutsScriptsFirstThenFileOrder)
{
    BundleFixtureBuilder builder("ordered");
    const int64_t first = builder.AddTextAsset("first", "1");
    // The script is stored between the two texts, so plain file order would not put it first.
    const int64_t script = builder.AddScript("script");
    const int64_t second = builder.AddTextAsset("second", "2");
    ASSERT_NE(Load(builder), nullptr);
    // The IDs are taken while none of the three assets has been asked for, so sorting has to work
    // on objects that were not loaded. The given order, second, script, first, matches neither the
    // file order nor the expected one.
    const std::vector<int32_t> given{IDOf("ordered", second), IDOf("ordered", script), IDOf("ordered", first)};

    dynamic_array<int32_t> ids(kMemTempAlloc);
    for (int32_t id : given)
        ids.push_back(id);
    GetAssetBundleManager().SortObjectsForLoading(ids, false);
    // The script (given[1]) moves to the front, then the texts follow as stored: first (given[2])
    // before second (given[0]).
    EXPECT_EQ(std::vector<int32_t>(ids.begin(), ids.end()),
        (std::vector<int32_t>{given[1], given[2], given[0]}));
    // With true the sort also filters: both texts are dropped and the script alone stays.
    GetAssetBundleManager().SortObjectsForLoading(ids, true);
    EXPECT_EQ(std::vector<int32_t>(ids.begin(), ids.end()), std::vector<int32_t>{given[1]});
}

TEST_F(BundleLoadingTest, UnloadingWithoutTheObjectsKeepsLoadedAssetsUsableAndWithThemDestroysThem)
{
    // Both passes load a bundle of the same name, so the first must leave neither its file open
    // nor its kept asset alive for the second.
    for (bool unloadAll : {false, true})
    {
        SCOPED_TRACE(unloadAll);
        BundleFixtureBuilder builder("unloaded");
        const int64_t hero = builder.AddTextAsset("hero", "still here");
        const int64_t later = builder.AddTextAsset("later", "never loaded");
        builder.AddEntry("assets/hero.txt", hero, {builder.Local(hero)});
        builder.AddEntry("assets/later.txt", later, {builder.Local(later)});
        AssetBundle* bundle = Load(builder);
        ASSERT_NE(bundle, nullptr);
        Object* asset = bundle->LoadAsset("hero", TextType());
        ASSERT_NE(asset, nullptr);
        // The IDs are copied before unloading because the bundle is destroyed by it, and with
        // unloadAll the asset too. Reading them through the pointers afterwards would touch dead
        // objects.
        const int32_t assetID = asset->GetInstanceID();
        const int32_t bundleID = bundle->GetInstanceID();
        const core::string filePath(BundleFixtureBuilder::FilePath("unloaded").c_str(), kMemString);

        UnloadAssetBundle(*bundle, unloadAll);
        EXPECT_EQ(FindRegisteredObject(bundleID), nullptr);
        // The bundle object, its open file and its place in the list go in both passes; unloadAll
        // decides just the fate of the loaded asset.
        EXPECT_FALSE(GetStoredObjectManager()->IsStreamLoaded(filePath));
        LoadedAssetBundleList list;
        GetAllLoadedAssetBundles(list);
        EXPECT_TRUE(list.empty());
        if (unloadAll)
        {
            EXPECT_EQ(FindRegisteredObject(assetID), nullptr);
        }
        else
        {
            Object* kept = FindRegisteredObject(assetID);
            // Comparing the pointers shows that the very same object survived. ASSERT stops the
            // test before the text of a missing object is read.
            ASSERT_EQ(kept, asset);
            EXPECT_STREQ(TextOf(kept), "still here");
            // No bundle is left that would take the asset along when unloaded, so the test
            // destroys it itself.
            DestroyObjectInstance(kept);
        }
    }
}

TEST_F(BundleLoadingTest, UnloadingAllLeavesStreamedSceneBundlesLoaded)
{
    BundleFixtureBuilder scenes("scenes");
    scenes.SetStreamedScenes(true);
    const int64_t level = scenes.AddTextAsset("level", "");
    // For a streamed scene bundle the key is the scene path, kept here in its original letter case
    // and looked up in that form below.
    scenes.AddEntry("Assets/Scenes/Level.quelt", level, {});
    BundleFixtureBuilder b("b");
    BundleFixtureBuilder a("a");
    AssetBundle* sceneBundle = Load(scenes);
    ASSERT_NE(sceneBundle, nullptr);
    ASSERT_NE(Load(b), nullptr);
    ASSERT_NE(Load(a), nullptr);

    UnloadAllAssetBundles(false);
    LoadedAssetBundleList list;
    GetAllLoadedAssetBundles(list);
    // Scene bundles do not appear in this list, so an empty list says nothing about them. The
    // lookup by scene path below is what shows that the bundle is still registered.
    EXPECT_TRUE(list.empty());
    {
        // The lock lives in its own scope so that it is released before the bundle is unloaded
        // below, which has to change the registry.
        PackedReadLock lock(GetAssetBundleManager().GetLock());
        EXPECT_EQ(GetAssetBundleManager().FindBundleByScenePath(core::string("Assets/Scenes/Level.quelt")), sceneBundle);
    }
    dynamic_array<core::string> paths(kMemTempAlloc);
    sceneBundle->GetAllScenePaths(paths);
    ASSERT_EQ(paths.size(), 1u);
    // UnloadAllAssetBundles passes scene bundles over, so this one has to be unloaded by itself.
    UnloadAssetBundle(*sceneBundle, true);
}

TEST_F(BundleLoadingTest, ABundleWithoutAnArchiveIsReportedAndNotDestroyed)
{
    // The object is created directly instead of being loaded, so there is no archive behind it to
    // unload.
    auto* bundle = static_cast<AssetBundle*>(CreateObjectOfType(AssetBundle::GetClassTypeRecord()));
    const int32_t id = bundle->GetInstanceID();
    LogCapture capture;
    UnloadAssetBundle(*bundle, true);
    EXPECT_TRUE(capture.Contains("Resource file has already been unloaded."));
    // The unload stops at the missing archive even though it was asked to destroy everything. The
    // object stays registered, and the test has to destroy it.
    EXPECT_EQ(FindRegisteredObject(id), bundle);
    DestroyObjectInstance(bundle);
}

namespace
{
// The service is a plain function pointer without a context argument, so what it records goes into
// a variable outside the test. It is cleared before each use, since it outlives a single row.
std::vector<std::string> s_UnlockedVersions;
void RecordUnlockedVersion(const char* path)
{
    s_UnlockedVersions.push_back(path);
}
} // namespace

TEST_F(BundleLoadingTest, UnloadingReleasesTheDataFolderAsItsKindAsks)
{
    AssetBundleUnloadServices services;
    // Just this service is set; the others keep their default values.
    services.m_UnlockCachedVersion = &RecordUnlockedVersion;
    SetAssetBundleUnloadServices(&services);
    s_UnlockedVersions.clear();
    // The first two fields are set on the bundle before unloading, the last two are what must hold
    // afterwards.
    struct Row
    {
        bool hasDataPath;
        bool inCache;
        bool fileRemains;
        size_t unlocked;
    };
    const Row rows[] = {
        {true, false, false, 0}, // an in-memory folder: deleted
        {true, true, true, 1},   // a cache version: unlocked, kept
        {false, false, true, 0}, // read where it lies: neither
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.hasDataPath) + std::to_string(row.inCache));
        s_UnlockedVersions.clear();
        // The file is written anew for each row, because the first row's unload deletes it.
        const std::string data = WriteScratchFile("data", {1, 2, 3});
        BundleFixtureBuilder builder("data");
        AssetBundle* bundle = Load(builder);
        ASSERT_NE(bundle, nullptr);
        // The fields are set by hand after the load, as if the load had made the folder. In the
        // last row the file exists but the bundle does not know its path, so it must be left
        // alone.
        if (row.hasDataPath)
        {
            bundle->m_DataPath = data.c_str();
            bundle->m_DataInCache = row.inCache;
        }
        // The load that made an in-memory folder held the memory handler for it.
        if (row.hasDataPath && !row.inCache)
            GetFileSystem()->RetainMemoryHandler();
        UnloadAssetBundle(*bundle, true);
        // Opening the file for reading succeeds just when it still exists, so good() stands for
        // its presence.
        EXPECT_EQ(std::ifstream(data).good(), row.fileRemains);
        EXPECT_EQ(s_UnlockedVersions.size(), row.unlocked);
        // The size check above does not stop the test, so this guard keeps the rows that expect no
        // unlocking from reading element 0 of an empty vector.
        if (row.unlocked != 0)
        {
            EXPECT_EQ(s_UnlockedVersions[0], data);
        }
    }
    // The services are a local variable, so the pointer to them is withdrawn before the function
    // returns.
    SetAssetBundleUnloadServices(nullptr);
}

namespace
{
std::vector<std::string> s_ClosingFiles;
void RecordClosingFile(const char* path)
{
    s_ClosingFiles.push_back(path);
}
} // namespace

TEST_F(BundleLoadingTest, UnloadingTellsTheUploadsAboutEveryFileOfTheBundle)
{
    AssetBundleUnloadServices services;
    services.m_NotifyFileClosing = &RecordClosingFile;
    SetAssetBundleUnloadServices(&services);
    s_ClosingFiles.clear();
    BundleFixtureBuilder builder("withresource");
    // This puts a second file into the archive, one that holds raw bytes and no objects. It has to
    // be announced like the object file.
    builder.AddExtraNode("CAB-withresource.resS", {1, 2, 3, 4}, 0);
    AssetBundle* bundle = Load(builder);
    ASSERT_NE(bundle, nullptr);
    UnloadAssetBundle(*bundle, false);
    SetAssetBundleUnloadServices(nullptr);
    // Comparing whole vectors also fixes the order and the count: the object file first, then its
    // resource file, each once.
    EXPECT_EQ(s_ClosingFiles, (std::vector<std::string>{"archive:/CAB-withresource/CAB-withresource",
                                  "archive:/CAB-withresource/CAB-withresource.resS"}));
}

// The bundle-load fuzz target's seeds: two archives written by the fixture writer, each loaded
// from memory or from a file as byte 0 says, the first's length in bytes 1 to 4.
TEST_F(BundleLoadingTest, WritesTheBundleLoadFuzzSeedsWhenAskedTo)
{
    // The files are written on request, so an ordinary run leaves nothing on disk and is reported
    // as skipped.
    const char* folder = std::getenv("QUELT_WRITE_BUNDLE_LOAD_SEEDS");
    if (folder == nullptr)
        GTEST_SKIP() << "QUELT_WRITE_BUNDLE_LOAD_SEEDS names no folder";
    const auto write = [&](const char* name, uint8_t ways, const std::vector<uint8_t>& first, const std::vector<uint8_t>& second) {
        // The length is stored lowest byte first, each cast keeping eight bits: 300 bytes give 44,
        // 1, 0, 0. The second archive's length is not stored; it is whatever remains of the input.
        std::vector<uint8_t> input = {ways, uint8_t(first.size()), uint8_t(first.size() >> 8), uint8_t(first.size() >> 16),
            uint8_t(first.size() >> 24)};
        input.insert(input.end(), first.begin(), first.end());
        input.insert(input.end(), second.begin(), second.end());
        FILE* file = std::fopen((std::string(folder) + "/" + name).c_str(), "wb");
        // ASSERT_NE returns from the lambda, not from the test, so one file that cannot be opened
        // marks a failure and the next seeds are still written.
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(std::fwrite(input.data(), 1, input.size(), file), input.size());
        std::fclose(file);
    };
    BundleFixtureBuilder shared("shared");
    const int64_t palette = shared.AddTextAsset("palette", "colours");
    const int64_t swatch = shared.AddTextAsset("swatch", "red");
    shared.AddEntry("assets/palette.txt", palette, {shared.Local(palette), shared.Local(swatch)});
    BundleFixtureBuilder main("main");
    const int64_t hero = main.AddTextAsset("hero", "hero text");
    main.AddEntry("assets/hero.txt", hero, {main.Local(hero), main.External("shared", palette)});
    main.SetMainAsset(hero, {main.Local(hero)});
    main.AddDependency("shared");
    write("dependent-pair-from-memory", 0, shared.WriteArchive(BundleArchiveKind::kUncompressed),
        main.WriteArchive(BundleArchiveKind::kLz4Chunks));
    // The same pair again with the archive kinds swapped, so each bundle occurs both uncompressed
    // and in LZ4 chunks.
    write("dependent-pair-from-files", 3, shared.WriteArchive(BundleArchiveKind::kLz4Chunks),
        main.WriteArchive(BundleArchiveKind::kUncompressed));
    // The archive is written once and its bytes are used for both halves, so the two are
    // identical.
    const std::vector<uint8_t> same = main.WriteArchive(BundleArchiveKind::kUncompressed);
    write("same-bundle-twice", 1, same, same);
    BundleFixtureBuilder odd("odd");
    const int64_t lone = odd.AddTextAsset("lone", "alone");
    // The slice starts at 5 and is 9 long, while the preload table is given two references below,
    // so it lies wholly past the end.
    odd.AddEntryWithSlice("assets/outside.txt", odd.Local(lone), 5, 9);
    // The second reference points into a bundle that is not declared as a dependency.
    odd.AppendPreload({odd.Local(lone), odd.External("missing", 7)});
    // The second archive is empty, so the input ends with the last byte of the first.
    write("slice-outside-the-table", 2, odd.WriteArchive(BundleArchiveKind::kLz4Chunks), {});
}
