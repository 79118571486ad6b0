// The managed manager loading a game's assemblies from a data folder's "Managed" folder: which
// indices load, the reload's console lines and errors, and which class each assembly name finds.
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/FileSystem/FileSystemFolders.h"
#include "Runtime/FileSystem/Tests/TestFileSystem.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedAssemblyList.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestFolder.h"
#include "Runtime/Mono/Tests/MonoManagerTestScope.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"

namespace
{
constexpr const char* kManagerTestScripts = "QueltMonoTestScripts.dll";

// Shared by the print hook, a plain function that can hold no state, and the tests. The text grows
// until it is cleared, which SetUp does for each test.
std::string& ConsoleText()
{
    static std::string text;
    return text;
}

bool RecordConsole(int, const char* format, va_list arguments)
{
    // Bounds one print: vsnprintf cuts a longer text to 2047 characters and still ends it with a
    // zero.
    char buffer[2048];
    std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    ConsoleText() += buffer;
    return true;
}

// A data folder with the engine's assemblies, the test scripts and a file that is no assembly,
// made the current folder so that "Managed/..." resolves in it.
class MonoManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Started without the test assemblies, because these tests have the manager load its
        // images itself.
        ASSERT_TRUE(m_Manager.Start(false));
        ASSERT_FALSE(m_Scratch.Path().empty());
        ManagedRuntimeFolderOptions options;
        options.extraAssembly = kManagerTestScripts;
        std::string error;
        const std::string data = m_Scratch.Path() + "/Game_Data";
        ASSERT_TRUE(WriteManagedRuntimeFolder(data, TestProgramPath("ManagedRuntime"), options, &error)) << error;
        // The stream is a temporary that closes at the end of the statement, so the text is on
        // disk before a reload opens the file.
        std::ofstream(data + "/Managed/Broken.dll") << "not an assembly";
        m_FileSystem.Make();
        // Read after the file system is made and before the folder is changed, so that TearDown
        // can put it back.
        m_PreviousFolder = GetCurrentDirectory();
        SetCurrentDirectory(core::string(data.c_str()));
        ConsoleText().clear();
        // Set last, so the recorded text begins with the test's own actions.
        SetConsolePrintHook(&RecordConsole);
    }

    // Undoes SetUp backwards. The folder is restored while the file system still exists, and
    // before m_Scratch deletes the data folder that was the current one.
    void TearDown() override
    {
        SetConsolePrintHook(nullptr);
        SetCurrentDirectory(m_PreviousFolder);
        m_FileSystem.Release();
    }

    /// Names at their indices; the rest of the engine range is padded with absent modules.
    void SetAssemblies(const char* engine, std::initializer_list<const char*> modules, std::initializer_list<const char*> game)
    {
        dynamic_array<core::string> names(kMemString);
        dynamic_array<int32_t> types(kMemDefault);
        names.push_back(core::string(engine));
        for (const char* module : modules)
            names.push_back(core::string(module));
        // Game assemblies have to begin at index 45. With the engine and one module, two names are
        // there and 43 absent ones are added.
        while (names.size() < MonoManager::kFirstGameAssemblyIndex)
            names.push_back(core::string("QueltEngine.AbsentModule.dll"));
        for (const char* assembly : game)
            names.push_back(core::string(assembly));
        // One type for each name at the same index: 0 below the first game index and the user type
        // from there on.
        for (size_t i = 0; i < names.size(); ++i)
            types.push_back(i >= MonoManager::kFirstGameAssemblyIndex ? MonoManager::kUserAssemblyType : 0);
        m_Manager.Get().SetAssemblyNames(names, types);
    }

    ScriptingClassPtr Find(const char* name, const char* nameSpace, const char* assembly) const
    {
        // The scope's Get is not const while this lookup is, hence the cast.
        return const_cast<MonoManagerTestScope&>(m_Manager).Get().FindScriptClass(core::string(name),
            core::string(nameSpace), core::string(assembly));
    }

    // Declared first and so destroyed last: the manager outlives the scratch folder and the file
    // system object.
    MonoManagerTestScope m_Manager;
    ScratchFolder m_Scratch{"QueltMonoManager"};
    core::string m_PreviousFolder;
    TestFileSystem m_FileSystem;
};
} // namespace

TEST_F(MonoManagerTest, AReloadLoadsTheEngineAssembliesThenTheGamesWithItsConsoleLines)
{
    // This puts the engine at index 0, its modules at 1 and 2, the test scripts at 45 and the
    // absent game assembly at 46.
    SetAssemblies("QueltEngine.dll", {"QueltEngine.CoreModule.dll", "QueltEngine.TilemapModule.dll"},
        {kManagerTestScripts, "Absent.dll"});
    LogCapture capture;
    m_Manager.Get().ApplyLoadedState(0);

    // An absent engine module and an absent game assembly are passed over without a word.
    EXPECT_TRUE(capture.Empty()) << capture.Messages()[0];
    // Searching backwards from position 0 can match only there, so this asks that the text begins
    // with the line.
    EXPECT_EQ(ConsoleText().rfind("Begin MonoManager ReloadAssembly\n", 0), 0u) << ConsoleText();
    EXPECT_NE(ConsoleText().find("- Completed reload, in "), std::string::npos) << ConsoleText();
    const MonoManager& manager = m_Manager.Get();
    for (size_t index : {0, 1, 2, 45})
        EXPECT_NE(manager.GetAssemblyImage(index), nullptr) << index;
    // Indices 3 and 44 are padding, and 46 is the absent game assembly. They stay null without
    // moving the images after them.
    for (size_t index : {3, 44, 46})
        EXPECT_EQ(manager.GetAssemblyImage(index), nullptr) << index;
    EXPECT_EQ(manager.GetAssemblyIndexFromImage(manager.GetAssemblyImage(2)), 2u);
    // The core library is not in the manager's list, so its image has no index even though the
    // runtime has it loaded.
    EXPECT_EQ(manager.GetAssemblyIndexFromImage(GetCorlibImage()), MonoManager::kNoAssemblyIndex);
    dynamic_array<core::string> userAssemblies(kMemString);
    manager.GetLoadedUserAssemblyNames(userAssemblies);
    // Two game assemblies are listed, but the absent one is left out because it has no image.
    ASSERT_EQ(userAssemblies.size(), 1u);
    EXPECT_EQ(userAssemblies[0], kManagerTestScripts);
    EXPECT_NE(GetCoreScriptingClasses().Class(kCoreRowMonoBehaviour), nullptr);

    // A second reload in one run is reported and still done.
    capture.Clear();
    m_Manager.Get().ApplyLoadedState(0);
    EXPECT_TRUE(capture.Contains("Reload Assembly may not be called multiple times in the player"));
}

TEST_F(MonoManagerTest, EachAssemblyNameFindsItsOwnClassesAndTheEngineNameAlsoItsModules)
{
    SetAssemblies("QueltEngine.dll", {"QueltEngine.CoreModule.dll"}, {kManagerTestScripts});
    m_Manager.Get().ApplyLoadedState(0);
    ScriptingClassPtr behaviour = Find("MonoBehaviour", "QueltEngine", "QueltEngine.CoreModule.dll");
    // Checked before the table uses it: a null here would make the first row pass by comparing
    // null with null.
    ASSERT_NE(behaviour, nullptr);
    ScriptingClassPtr tile = GetCoreScriptingClasses().Class(kCoreRowTile);
    ASSERT_NE(tile, nullptr);
    struct Case
    {
        const char* name;
        const char* nameSpace;
        const char* assembly;
        ScriptingClassPtr expected;
    };
    // Each row names a class and the one assembly it is asked of. Nested classes are written with
    // a slash, and a class that is present elsewhere is still not found under a wrong assembly
    // name.
    const Case cases[] = {
        {"MonoBehaviour", "QueltEngine", "QueltEngine.dll", behaviour},  // found in a module
        {"MonoBehaviour", "QueltEngine", kManagerTestScripts, nullptr},         // a game assembly has no modules
        {"CachePlainStart", "QueltTests", kManagerTestScripts, TestScriptClass("CachePlainStart")},
        {"CacheOuter/Inner", "QueltTests", kManagerTestScripts, TestScriptClass("CacheOuter/Inner")},
        {"Object", "System", "mscorlib.dll", GetScriptingClassFromName(GetCorlibImage(), "System", "Object")},
        {"Missing", "QueltTests", kManagerTestScripts, nullptr},
        {"CachePlainStart", "QueltTests", "NotLoaded.dll", nullptr},
        // Not listed: an assembly the runtime already has, by its name without ".dll".
        {"Tile", "QueltEngine.Tilemaps", "QueltEngine.TilemapModule.dll", tile},
    };
    for (const Case& row : cases)
        EXPECT_EQ(Find(row.name, row.nameSpace, row.assembly), row.expected) << row.assembly << " " << row.name;
}

TEST_F(MonoManagerTest, AReloadForgetsTheImagesItClearsForLookupsByFileName)
{
    SetAssemblies("QueltEngine.dll", {"QueltEngine.CoreModule.dll"}, {kManagerTestScripts});
    m_Manager.Get().ApplyLoadedState(0);
    ScriptingImagePtr scripts = m_Manager.Get().GetAssemblyImage(MonoManager::kFirstGameAssemblyIndex);
    ASSERT_NE(scripts, nullptr);
    // Shows that the lookup by file name works first, so the null after the second reload means
    // something was forgotten.
    EXPECT_EQ(FindManagedAssemblyImage(kManagerTestScripts), scripts);

    // The game's assembly leaves the list: the reload clears its image, and nothing may find it
    // through the name it was loaded under.
    SetAssemblies("QueltEngine.dll", {"QueltEngine.CoreModule.dll"}, {});
    // The next call is a second reload in one run, which logs an error of its own, and the capture
    // collects it.
    LogCapture capture;
    m_Manager.Get().ApplyLoadedState(0);
    EXPECT_EQ(FindManagedAssemblyImage(kManagerTestScripts), nullptr);
    EXPECT_EQ(Find("CachePlainStart", "QueltTests", kManagerTestScripts), nullptr);
    // The engine's assemblies, loaded again, are found under their names.
    EXPECT_EQ(FindManagedAssemblyImage("QueltEngine.CoreModule.dll"), m_Manager.Get().GetAssemblyImage(1));
    EXPECT_NE(Find("MonoBehaviour", "QueltEngine", "QueltEngine.CoreModule.dll"), nullptr);
}

TEST_F(MonoManagerTest, AnEngineAssemblyThatFailsStopsTheReloadAndAGameAssemblyDoesNot)
{
    struct Case
    {
        const char* engine;
        const char* game;
        const char* error;
        const char* console; // printed before the error, or ""
        bool completed;
    };
    // The engine's failure last: it leaves the class tables empty behind it.
    const Case cases[] = {
        {"QueltEngine.dll", "Broken.dll", "Loading script assembly \"Managed/Broken.dll\" failed!",
            "Failed loading assembly Managed/Broken.dll\n", true},
        {"QueltEngine.Missing.dll", kManagerTestScripts, "Loading script assembly \"Managed/QueltEngine.Missing.dll\" failed!", "",
            false},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.engine);
        // A new manager for each row, so the images loaded for one row cannot hide a failure in
        // the next.
        ASSERT_TRUE(m_Manager.Start(false));
        SetAssemblies(row.engine, {"QueltEngine.CoreModule.dll"}, {row.game});
        ConsoleText().clear();
        LogCapture capture;
        m_Manager.Get().ApplyLoadedState(0);
        // Exactly one report: the failure must be neither lost nor logged again further up.
        EXPECT_EQ(capture.CountContaining(row.error), 1u);
        for (const CapturedLogEntry& entry : capture.Entries())
            if (entry.message == row.error)
            {
                EXPECT_EQ(entry.file, "Runtime/Mono/MonoManager");
                EXPECT_EQ(entry.line, 941);
            }
        EXPECT_NE(ConsoleText().find(row.console), std::string::npos) << ConsoleText();
        // Compares two truths: the completion line must be there for the broken game assembly and
        // must be missing when the engine's own assembly fails.
        EXPECT_EQ(ConsoleText().find("- Completed reload") != std::string::npos, row.completed) << ConsoleText();
    }
}

TEST_F(MonoManagerTest, TheAvailableMaskHoldsTheEngineRangeAndTheGameAssembliesThatExist)
{
    // The game's names take indices 45, 46 and 47. No reload follows, so the mask is worked out
    // from the names and the files alone.
    SetAssemblies("QueltEngine.dll", {}, {kManagerTestScripts, "Absent.dll", "Broken.dll"});
    const AssemblyMask mask = m_Manager.Get().GetAvailableAssemblyMask();
    // The count is the number of listed names, 45 of the engine range and three of the game,
    // whether or not a bit is set.
    EXPECT_EQ(mask.GetBitCount(), 48u);
    EXPECT_TRUE(mask.Test(0));
    EXPECT_TRUE(mask.Test(43));
    EXPECT_FALSE(mask.Test(44));
    EXPECT_TRUE(mask.Test(45));
    EXPECT_FALSE(mask.Test(46));
    // The file is there, and that is enough: the mask does not tell whether it can be loaded as an
    // assembly.
    EXPECT_TRUE(mask.Test(47));
    // With exactly the engine's names, nothing of the game's is asked for.
    SetAssemblies("QueltEngine.dll", {}, {});
    // Without game names the mask ends with the engine range, so the count falls from 48 to 45.
    EXPECT_EQ(m_Manager.Get().GetAvailableAssemblyMask().GetBitCount(), 45u);
}

TEST_F(MonoManagerTest, TheStoredFormKeepsTheScriptSetSortedAndTheAssemblyLists)
{
    SetAssemblies("QueltEngine.dll", {}, {kManagerTestScripts});
    // Out of order and with 12 twice, so the three sorted IDs read back below show both the
    // ordering and the dropped duplicate.
    for (int32_t id : {40, 12, 25, 12})
        m_Manager.Get().AddScript(id);
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(m_Manager.Get());
    // The set: 3 references of a file ID and a path ID each.
    ASSERT_GE(bytes.size(), 4u + 3 * 12);
    EXPECT_EQ(bytes[0], 3u);

    // Read into a separate manager, so the values checked below can have come only from the stored
    // bytes.
    MonoManagerTestScope copyScope;
    ASSERT_TRUE(copyScope.Start(false));
    const StoredReadResult read = ReadStoredBytes<BinaryStreamReadTransfer>(bytes, copyScope.Get());
    EXPECT_FALSE(read.outOfRange);
    // Reading ends exactly where writing did, so both directions agree on the layout and no field
    // is left over.
    EXPECT_EQ(read.endPosition, bytes.size());
    const dynamic_array<int32_t>& scripts = copyScope.Get().GetScripts();
    EXPECT_EQ(std::vector<int32_t>(scripts.begin(), scripts.end()), (std::vector<int32_t>{12, 25, 40}));
    // The 45 names of the engine range and one of the game, which makes 45 the last index.
    EXPECT_EQ(copyScope.Get().GetAssemblyNames().size(), 46u);
    EXPECT_EQ(copyScope.Get().GetAssemblyNames()[45], kManagerTestScripts);
    EXPECT_EQ(copyScope.Get().GetAssemblyType(45), MonoManager::kUserAssemblyType);
    // One past the last name: the query answers 2 instead of reading beyond the list.
    EXPECT_EQ(copyScope.Get().GetAssemblyType(46), 2);
}
