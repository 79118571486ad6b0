/*
 * Runs the player's startup steps against data folders written on the spot and checks what they
 * print, record and leave behind. The helpers build a managers file in memory, damage chosen
 * bytes, then store it loose or in an archive in a scratch folder. Most tests run the step in a
 * child process, so global managers, services and callbacks set there do not reach the next row.
 * The child answers with one text, joined from console output, the lifecycle journal and a few
 * queried values, which is compared whole. The graphics step is run inside the same child, after
 * the step without graphics, because it builds on the managers that step loaded.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ftw.h>
#include <sys/stat.h>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/FileSystem/Archive/ArchiveNode.h"
#include "Runtime/FileSystem/Archive/ArchiveWriter.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/FileSystem/FileSystemFolders.h"
#include "Runtime/Memory/Compression/CompressionType.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Values/EngineVersion.h"
#include "Runtime/Objects/Managers/GlobalManagerLoading.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Managers/ManagerFileServices.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Player/InputManager/InputManager.h"
#include "Runtime/Player/Loading/AsyncOperation.h"
#include "Runtime/Player/Loading/PreloadData.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Player/Resources/Tests/ResourcesTestClasses.h"
#include "Runtime/Player/Scenes/NativeSceneManager.h"
#include "Runtime/Player/Scenes/SceneLoadOperation.h"
#include "Runtime/Player/Scenes/SceneRecord.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Player/Settings/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Player/Startup/EngineGraphicsServices.h"
#include "Runtime/Player/Startup/GfxDeviceServices.h"
#include "Runtime/Player/Startup/PlayerInitialization.h"
#include "Runtime/Player/Startup/PlayerLifecycle.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Player/Startup/Tests/EngineInitializationChildProcess.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Player/Settings/Tests/GlobalManagersFileWriting.h"
#include "Runtime/Player/Startup/Tests/PlayerLifecycleTestSupport.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// A stored fixed timestep, out of range once it is replaced by 0 in the written bytes.
constexpr float kPlayerInitMarkedTimestep = 0.0123f;
// The graphics step's test expects this number in "Could not produce class with ID 11.", so the
// two change together.
constexpr int32_t kPlayerInitAudioManagerClassID = 11;
// A stored colour space out of the range 0..1.
constexpr int32_t kPlayerInitStoredColorSpace = 5;

// What a test's data folder holds.
struct PlayerInitData
{
    // The defaults describe a complete folder of loose files; a test row departs from it by
    // changing a single flag, so that a changed transcript has one cause.
    bool playerSettings = true;
    bool inputManager = true;
    bool timeManager = true;
    // An audio manager, whose class this program does not build.
    bool audioManager = false;
    // The second file, "globalgamemanagers.assets", holding just a PreloadData object. Without it
    // the graphics step stops with its message that PreloadData is missing.
    bool assetsFile = true;
    // Both files packed into "data.quelt3d" instead of lying loose.
    bool packed = false;
    // The graphics settings' object record names bytes past the end of the file.
    bool graphicsSettingsOutsideTheFile = false;
};

/// Where the damaged graphics settings' record points: its bytes' start past the file's data.
constexpr uint32_t kPlayerInitDamagedStart = 0x100000;

// Creates a manager with its class's defaults and notes it in `made`. The caller owns what is
// listed there and has to destroy it once the file is written.
template<class Manager>
Manager* PlayerInitMake(std::vector<Object*>& made)
{
    // The cast holds because the object is created from the type record of Manager itself.
    auto* manager = static_cast<Manager*>(CreateObjectOfType(Manager::GetClassTypeRecord()));
    manager->Reset();
    made.push_back(manager);
    return manager;
}

/// The managers file of `data`; with the graphics settings damaged, `damagedRange` receives the
/// range its record names as the open reports it ("bytes A to B of C").
std::vector<uint8_t> PlayerInitManagersFile(const PlayerInitData& data, std::string* damagedRange = nullptr)
{
    std::vector<Object*> made;
    SerializedFileFixture fixture;
    if (data.playerSettings)
    {
        auto* player = PlayerInitMake<PlayerSettings>(made);
        // A product name that is not a default lets the transcript show that the settings really
        // came from the file.
        player->m_ProductName = "Stored Product";
        player->SetColorSpace(kPlayerInitStoredColorSpace);
        // A manager's local ID is its slot plus one. Player settings in slot 0 become object 1,
        // and graphics settings in slot 6 become the object 7 named in the damaged file's message.
        fixture.AddObject(*player, kGlobalManagerPlayerSettings + 1);
    }
    if (data.inputManager)
        fixture.AddObject(*PlayerInitMake<InputManager>(made), kGlobalManagerInputManager + 1);
    // The file's objects stay in the order of their local IDs.
    if (data.audioManager)
        AddFieldlessManagerToFile(fixture, kGlobalManagerAudioManager, kPlayerInitAudioManagerClassID, "AudioManager");
    // The index is kept because it depends on which optional managers were added before. It later
    // finds this object's offset in the layout and its bytes in the fixture.
    const size_t graphicsSettings =
        fixture.AddObject(*PlayerInitMake<GraphicsSettings>(made), kGlobalManagerGraphicsSettings + 1);
    if (data.timeManager)
    {
        auto* time = PlayerInitMake<TimeManager>(made);
        time->SetFixedDeltaTime(kPlayerInitMarkedTimestep);
        fixture.AddObject(*time, kGlobalManagerTimeManager + 1);
    }
    auto* build = PlayerInitMake<BuildSettings>(made);
    BuildSettings::Contents contents;
    contents.scenes.push_back(core::string("Assets/Scenes/First.quelt"));
    contents.scenes.push_back(core::string("Assets/Scenes/Second.quelt"));
    contents.version = GetEngineVersionText();
    build->SetContents(contents);
    fixture.AddObject(*build, kGlobalManagerBuildSettings + 1);
    fixture.AddObject(*PlayerInitMake<QualitySettings>(made), kGlobalManagerQualitySettings + 1);
    fixture.AddObject(*PlayerInitMake<RuntimeInitializeOnLoadManager>(made), kGlobalManagerRuntimeInitializeOnLoadManager + 1);
    SerializedFileLayout layout;
    // The layout is filled while writing. Its offsets are what the damaging step below uses to
    // find the object's record.
    std::vector<uint8_t> bytes = WriteSerializedFile(fixture, layout);
    // The objects can go now: everything after this works on the written bytes, the layout and the
    // fixture's own copy of the data.
    for (Object* object : made)
        DestroyObjectInstance(object);
    if (data.graphicsSettingsOutsideTheFile)
    {
        // Its record: the path ID, then the start of its bytes from the data offset.
        const int64_t pathID = kGlobalManagerGraphicsSettings + 1;
        // Records count from the start of the data, while the layout gives offsets in the file.
        // With data starting at 4096 and an object at 4352, the record would hold 256.
        const uint32_t start = uint32_t(layout.objectOffsets[graphicsSettings] - layout.dataOffset);
        // Eight bytes of path ID followed by four bytes of start make the twelve searched for.
        // They are copied one after the other in the machine's own byte order, so the search
        // relies on the file being written in that order too.
        uint8_t record[12];
        std::memcpy(record, &pathID, sizeof(pathID));
        std::memcpy(record + 8, &start, sizeof(start));
        // The search begins at the metadata, so header bytes cannot match. Matching the ID and
        // start together singles out the record, where the ID alone could also turn up as some
        // other number. Only the start is then overwritten; the size stays as written.
        const auto at = std::search(bytes.begin() + std::ptrdiff_t(layout.metadataOffset), bytes.end(), record, record + 12);
        if (at != bytes.end())
            std::memcpy(&*(at + 8), &kPlayerInitDamagedStart, sizeof(kPlayerInitDamagedStart));
        if (damagedRange != nullptr)
        {
            // The first number is an offset in the file and the second is one past the last byte.
            // With data starting at 4096, the damaged start of 1048576 gives a range from 1052672
            // up to that plus the object's size. The total stays right because the later patch
            // changes bytes but not the length.
            const size_t first = layout.dataOffset + kPlayerInitDamagedStart;
            *damagedRange = "bytes " + std::to_string(first) + " to " +
                std::to_string(first + fixture.objects[graphicsSettings].data.size()) + " of " +
                std::to_string(bytes.size());
        }
    }

    // The setter refuses a timestep of 0, so the stored bytes get it.
    uint8_t marked[sizeof(float)];
    // The marker is compared as raw bytes because the position of the timestep in the file is not
    // known here. A file without a time manager has no such bytes to replace.
    std::memcpy(marked, &kPlayerInitMarkedTimestep, sizeof(float));
    // Steps by one byte, since nothing here promises that the float is aligned. The bound keeps
    // the four compared bytes inside the file: in a file of 10 bytes the last position tried is 6.
    // An unrelated value with the same bytes would be zeroed as well, hence the unusual number.
    for (size_t at = 0; at + sizeof(float) <= bytes.size(); ++at)
    {
        if (std::memcmp(bytes.data() + at, marked, sizeof(float)) == 0)
            std::memset(bytes.data() + at, 0, sizeof(float));
    }
    return bytes;
}

// One PreloadData object under local ID 1 is the whole content. It is destroyed only after the
// bytes have been written, and the caller gets those bytes.
std::vector<uint8_t> PlayerInitAssetsFile()
{
    SerializedFileFixture fixture;
    auto* preload = static_cast<PreloadData*>(CreateObjectOfType(PreloadData::GetClassTypeRecord()));
    fixture.AddObject(*preload, 1);
    std::vector<uint8_t> bytes = WriteSerializedFile(fixture);
    DestroyObjectInstance(preload);
    return bytes;
}

// The folder must exist already, as opening a stream does not create one. Binary mode keeps the
// bytes as they are, and the file is closed when the function returns, so a reader started
// afterwards finds it complete.
void PlayerInitWriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Writes the data folder's files; false when the archive could not be written.
bool PlayerInitWriteDataFolder(const std::string& folder, const PlayerInitData& data)
{
    // The names are the same in both forms: a loose file gets the folder put in front, while an
    // archive entry carries the bare name.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {{"globalgamemanagers", PlayerInitManagersFile(data)}};
    if (data.assetsFile)
        files.emplace_back("globalgamemanagers.assets", PlayerInitAssetsFile());
    if (!data.packed)
    {
        for (const auto& file : files)
            PlayerInitWriteFile(folder + "/" + file.first, file.second);
        return true;
    }
    // The calls build on each other: create the archive, open a block, add the data, finish. The
    // first one to fail ends the function with false, which the child turns into its whole
    // transcript. No loose copy is written here, so a packed row can only load from the archive.
    ArchiveWriter writer;
    if (!writer.Create((folder + "/data.quelt3d").c_str(), false) || !writer.BeginChunkedBlock(kCompressionLz4, 1, 4096))
        return false;
    for (const auto& file : files)
    {
        if (!writer.AddData(file.first.c_str(), kArchiveNodeSerializedFile, file.second.data(), file.second.size()))
            return false;
    }
    return writer.Finish(nullptr);
}

// Leaves a journal line when the callback runs, so the transcript proves that it was called, and
// how often.
void PlayerInitManagersLoaded()
{
    RecordPlayerLifecycle("global managers loaded");
}

// Goes into the same journal as the time parameters, so the expected order of the two lines also
// checks that this callback comes after them.
void PlayerInitGraphicsManagersLoaded()
{
    RecordPlayerLifecycle("graphics managers loaded");
}

// The rendering step the graphics initialisation asks for last.
class PlayerInitFakeGraphics : public EngineGraphicsServices
{
public:
    // std::to_string prints six decimals, which is why a time of -1 reads "-1.000000" in the
    // expected text.
    void UpdateBuiltinTimeParams(float time) override { RecordPlayerLifecycle("time params " + std::to_string(time)); }
};

// The stored-object manager's file services, except that the assets file never loads whole.
ManagerFileServices g_PlayerInitFailingAssetsServices {};

// Stands in for the loadFileCompletely entry and refuses whatever path it is given.
bool PlayerInitAssetsFileFails(const char* path)
{
    (void)path;
    return false;
}

// Starts from a copy of the services in use, so that the other entries keep working and only the
// whole-file load fails. The copy is a global because the manager is handed a pointer to it that
// is used after this function returns. Called after the step without graphics, it leaves that
// step's own loading alone.
void PlayerInitMakeAssetsFileFail()
{
    g_PlayerInitFailingAssetsServices = *GetManagerFileServices();
    g_PlayerInitFailingAssetsServices.loadFileCompletely = &PlayerInitAssetsFileFails;
    SetManagerFileServices(&g_PlayerInitFailingAssetsServices);
}

// A device layer whose null device may fail or fall short of the requirements.
class PlayerInitFakeDevice : public GfxDeviceServices
{
public:
    // With m_Creates false the real creation is not even tried; with it true the base class still
    // decides the result.
    bool CreateMainDevice() override { return m_Creates && GfxDeviceServices::CreateMainDevice(); }
    // The graphics step quotes this text after "GPU not supported; ", so a row can recognise its
    // own wording in the output.
    core::string CheckGraphicsRequirements() const override { return core::string(m_Requirements.c_str()); }

    bool m_Creates = true;
    std::string m_Requirements;
};

// Reading also clears the journal, so a second call returns just the lines recorded since the
// first.
std::string PlayerInitJournalText()
{
    std::string text;
    for (const std::string& line : GetPlayerLifecycleJournal())
        text += line + "\n";
    GetPlayerLifecycleJournal().clear();
    return text;
}

// What the early managers hold after the first step, one line each.
std::string PlayerInitEarlyManagersText()
{
    std::string text = "slots";
    // The numbers are printed in the order of this list, not sorted, and the expected texts follow
    // it. An unset slot is left out: without slot 10 the line would read "slots 0 1 6 11 18".
    for (const int32_t slot : {0, 1, 10, 6, 11, 18})
        text += IsGlobalManagerSlotSet(slot) ? " " + std::to_string(slot) : std::string();
    text += "\n";
    // Being persistent is what tells settings read from a file from defaults made in memory. With
    // no settings at all the line is missing, which also fails the comparison.
    if (const PlayerSettings* player = GetPlayerSettingsPtr())
        text += std::string("player settings ") + (player->IsPersistent() ? "stored" : "default") + ", product "
            + player->m_ProductName.c_str() + ", colour space " + std::to_string(player->GetColorSpace()) + "\n";
    return text;
}

// Gives a test its own scratch folder, with a numbered data folder inside for each run, and
// removes everything at the end.
class PlayerInitializationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // This has to be a writable array, because mkdtemp puts the generated name in place of the
        // X characters.
        char folder[] = "/tmp/quelt-playerinit-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Folder = folder;
    }
    void TearDown() override
    {
        // FTW_DEPTH visits a folder's contents before the folder, which is needed because a folder
        // can only be removed once it is empty. FTW_PHYS keeps the walk from following symbolic
        // links out of the scratch folder. A failed removal returns nonzero and ends the walk.
        nftw(m_Folder.c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); },
            16, FTW_DEPTH | FTW_PHYS);
    }

    // In a child: writes the data folder, runs the step without graphics and answers what it
    // printed and left; `more` adds what it finds after that.
    template<class More>
    EngineChildResult RunEngineNoGraphics(const PlayerInitData& data, bool writeFiles, More&& more)
    {
        // Picked before the child starts, since a count raised in the child would be lost to the
        // parent. It also sets m_DataFolder early enough for `more` to read it there.
        const std::string folder = NextDataFolder();
        return RunInEngineChild([&] {
            std::string text;
            if (!FileSystemExists())
                CreateFileSystem();
            EnsureAllClassesRegistered();
            // Empties the table without destroying anything, so a slot reported as set afterwards
            // was filled by the step under test.
            for (GameManager*& slot : GetGlobalManagerTable().instances)
                slot = nullptr;
            // The failure becomes the transcript, so the row fails with a readable reason instead
            // of a misleading loading error.
            if (writeFiles && !PlayerInitWriteDataFolder(folder, data))
                return std::string("the data folder could not be written\n");
            GetCallbackRegistry().globalManagersLoaded.Register(&PlayerInitManagersLoaded);
            // Capturing starts after the setup, which keeps anything printed while registering
            // classes or writing files out of the transcript.
            ConsoleCapture console;
            const bool initialized = PlayerInitEngineNoGraphics(folder.c_str(), folder.c_str());
            // Printed text goes first and journal lines second, whatever order they really came
            // in. The transcript therefore proves the order within each group but not between
            // them.
            text += console.Text() + PlayerInitJournalText();
            text += std::string("result ") + PlayerLifecycleFlag(initialized) + "\n";
            if (initialized)
                text += PlayerInitEarlyManagersText();
            // `more` runs even after a failed step, with the console capture still in place.
            return text + more();
        });
    }

    // A new empty data folder in the scratch folder, so that no row sees another's files.
    std::string NextDataFolder()
    {
        // Numbers follow the order of the runs within a test: the first gets Data0, the next
        // Data1. One expected message spells out Data0 and depends on this.
        m_DataFolder = m_Folder + "/Data" + std::to_string(m_DataFolderCount++);
        mkdir(m_DataFolder.c_str(), 0755);
        return m_DataFolder;
    }

    std::string m_Folder;
    // The folder handed out last; the code run in the child compares paths with it.
    std::string m_DataFolder;
    int m_DataFolderCount = 0;
};
} // namespace

// Both rows share one expected text, so the archive has to give exactly the result of the loose
// file.
TEST_F(PlayerInitializationTest, TheFirstGlobalManagersLoadFromTheLooseFileOrThePackedArchive)
{
    struct Row
    {
        const char* what;
        bool packed;
    };
    const Row rows[] = {{"a loose globalgamemanagers", false}, {"only data.quelt3d", true}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        PlayerInitData data;
        data.packed = row.packed;
        const EngineChildResult result = RunEngineNoGraphics(data, true, [this] {
            StoredObjectManager* stored = GetStoredObjectManager();
            // The two redirected paths take different forms: this one becomes a full path inside
            // the data folder, while the extra resources stay relative and only change to lower
            // case.
            const std::string resources(stored->RedirectPath(core::string("Library/Quelt Default Resources")).c_str());
            const std::string extra(stored->RedirectPath(core::string("Resources/Quelt_Builtin_Extra")).c_str());
            // The scratch folder's name differs from run to run, so a correct path is replaced by
            // fixed words. A wrong one is printed as it is, which shows it in the failure.
            return "current directory " + std::string(GetCurrentDirectory() == core::string(m_DataFolder.c_str()) ? "the data folder" : GetCurrentDirectory().c_str())
                + "\nresources " + (resources == m_DataFolder + "/Resources/quelt default resources" ? "in the data folder" : resources)
                + "\nextra " + extra + "\n";
        });
        EXPECT_EQ(result.status, "exit 0");
        // The stored colour space 5 is mended to 1 before the settings are used.
        EXPECT_EQ(result.transcript,
            "global managers loaded\n"
            "result true\n"
            "slots 0 1 10 6 11 18\n"
            "player settings stored, product Stored Product, colour space 1\n"
            "current directory the data folder\n"
            "resources in the data folder\n"
            "extra Resources/quelt_builtin_extra\n");
    }
}

TEST_F(PlayerInitializationTest, TheStepWithoutGraphicsFillsTheBuiltinResourceTable)
{
    const EngineChildResult result = RunEngineNoGraphics(PlayerInitData(), true, [this] {
        // Queried before any resource file exists, so the 86 rows must come from the step itself
        // and not from reading that file.
        const BuiltinResourceRegistry& registry = GetBuiltinResourceRegistry();
        std::string text = std::string("ready ") + PlayerLifecycleFlag(registry.IsReady()) + ", rows " +
            std::to_string(registry.GetEntries().size()) + ", file " + registry.GetFilePath().c_str() + "\n";
        // The file is read only when a resource is first asked for: it may be written now.
        const std::string resources = m_DataFolder + "/Resources";
        // The registry names its file under "Library/", yet it is written to the data folder's
        // Resources, where the stored-object manager redirects that path.
        mkdir(resources.c_str(), 0755);
        SerializedFileFixture fixture;
        Object* mesh = CreateObjectOfType(ResourcesTestMesh::GetClassTypeRecord());
        // This is the only object in the file, so looking up Cube.fbx succeeds only if the table
        // gives that path the local ID 10202.
        fixture.AddObject(*mesh, 10202);
        // Destroyed before the lookup, so the mesh found later can only have been loaded from the
        // file.
        DestroyObjectInstance(mesh);
        PlayerInitWriteFile(resources + "/quelt default resources", WriteSerializedFile(fixture));
        const TypeRecord* meshType = FindTypeByPersistentID(43);
        const Object* cube = GetBuiltinResourceByPath(meshType, core::string("Cube.fbx"));
        text += std::string("Cube.fbx ") + (cube == nullptr ? "none" : cube->GetTypeRecord()->className) + "\n";
        return text;
    });
    EXPECT_EQ(result.status, "exit 0");
    EXPECT_EQ(result.transcript,
        "global managers loaded\nresult true\nslots 0 1 10 6 11 18\nplayer settings stored, product Stored Product, "
        "colour space 1\nready true, rows 86, file Library/quelt default resources\nCube.fbx Mesh\n");
}

TEST_F(PlayerInitializationTest, TheStepWithoutGraphicsReportsWhatStopsIt)
{
    struct Row
    {
        const char* what;
        // When false the data folder exists but stays empty, and `data` is not used.
        bool writeFiles;
        PlayerInitData data;
        std::string expected;
    };
    // The first row's data folder.
    const std::string folder = m_Folder + "/Data0";
    PlayerInitData withoutInput;
    withoutInput.inputManager = false;
    PlayerInitData withoutPlayerSettings;
    withoutPlayerSettings.playerSettings = false;
    PlayerInitData damagedGraphicsSettings;
    damagedGraphicsSettings.graphicsSettingsOutsideTheFile = true;
    // The range the damaged record names, from the same file the child writes.
    EnsureAllClassesRegistered();
    std::string damagedRange;
    // Called for the range alone; the bytes are dropped. The child builds its file again from the
    // same settings, so the numbers agree as long as building it gives the same bytes each time.
    PlayerInitManagersFile(damagedGraphicsSettings, &damagedRange);
    // The row without files has to stay first, because its message names Data0 and folders are
    // numbered in row order.
    const Row rows[] = {
        {"neither globalgamemanagers nor data.quelt3d", false, PlayerInitData(),
            "No GlobalGameManagers file was found at " + folder + ", quitting player!\nresult false\n"},
        {"an early manager missing from the file", true, withoutInput,
            "PlayerInitEngineNoGraphics settings: Failed to load InputManager (internal index #1).\r\nMost likely data "
            "file is corrupted, or built with mismatching\r\neditor and platform support versions.\nresult false\n"},
        // No default player settings are made: the file must hold them.
        {"no player settings in the file", true, withoutPlayerSettings,
            "PlayerInitEngineNoGraphics settings: Failed to load PlayerSettings (internal index #0).\r\nMost likely "
            "data file is corrupted, or built with mismatching\r\neditor and platform support versions.\nresult "
            "false\n"},
        // A file that does not open holds no player settings either: the reason names the object
        // the open failed on.
        {"a file whose graphics settings lie outside it", true, damagedGraphicsSettings,
            "PlayerInitEngineNoGraphics settings: Failed to load PlayerSettings (internal index #0).\r\nMost likely "
            "data file is corrupted, or built with mismatching\r\neditor and platform support versions.\r\nUnknown "
            "error occurred while loading 'globalgamemanagers'. The file is damaged: object 7 of class 30 "
            "(GraphicsSettings) lies outside the file's data: " +
                damagedRange + ".\nresult false\n"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        const EngineChildResult result = RunEngineNoGraphics(row.data, row.writeFiles, [] { return std::string(); });
        EXPECT_EQ(result.status, "exit 0");
        EXPECT_EQ(result.transcript, row.expected);
    }
}

// The first step runs before each row and its output is cut off, so a row compares only what the
// graphics step adds.
TEST_F(PlayerInitializationTest, TheGraphicsStepLoadsTheRemainingManagersAfterTheDevice)
{
    const std::string banner = std::string("Initialize engine version: ") + GetEngineVersion() + "\n";
    struct Row
    {
        const char* what;
        PlayerInitData data;
        bool creates;
        const char* requirements;
        std::string expected;
        // Last in the row with a default, so that only the row needing the failure has to mention
        // it.
        bool assetsLoadFails = false;
    };
    PlayerInitData withoutTime;
    withoutTime.timeManager = false;
    PlayerInitData withAudio;
    withAudio.audioManager = true;
    PlayerInitData withoutAssets;
    withoutAssets.assetsFile = false;
    const Row rows[] = {
        // The stored fixed timestep of 0 is mended before the time manager's loaded state is applied.
        {"the whole data", PlayerInitData(), true, "",
            banner + "time params -1.000000\ngraphics managers loaded\nresult true\nfixed timestep 0.0001, "
                     "inverse 10000\nplayer settings stored\nearly managers kept true\n"},
        {"a device that cannot be created", PlayerInitData(), false, "",
            banner + "PlayerInitEngineGraphics: InitializeEngineGraphics failed\nresult false\n"},
        {"a device below the requirements", PlayerInitData(), true, "shader model 5 is needed",
            banner + "PlayerInitEngineGraphics: GPU not supported; shader model 5 is needed\nresult false\n"},
        // A manager the file lacks runs on its class's defaults.
        {"a file without a time manager", withoutTime, true, "",
            banner + "time params -1.000000\ngraphics managers loaded\nresult true\nfixed timestep 0.02, "
                     "inverse 50\nplayer settings stored\nearly managers kept true\n"},
        // A manager of a class not built here cannot be read: the loader says so once.
        {"a manager of a class this program does not build", withAudio, true, "",
            banner + "time params -1.000000\ngraphics managers loaded\nlogged: Could not produce class with ID 11.\n"
                     "result true\nfixed timestep 0.0001, inverse 10000\nplayer settings stored\n"
                     "early managers kept true\n"},
        {"no preload data beside the managers", withoutAssets, true, "",
            banner + "PlayerInitEngineGraphics: PreloadData is missing. It should always be there.\nresult false\n"},
        // The loader's text for this failure names the step already: it is printed once.
        {"an assets file that does not load whole", PlayerInitData(), true, "",
            banner + "PlayerInitEngineGraphics: Loading game manager assets failed\nresult false\n", true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        const EngineChildResult result = RunEngineNoGraphics(row.data, true, [&row] {
            PlayerInitFakeGraphics graphics;
            PlayerInitFakeDevice device;
            // The fakes are locals of this function and are registered by address, so they have to
            // stay in scope until the step has returned.
            device.m_Creates = row.creates;
            device.m_Requirements = row.requirements;
            SetEngineGraphicsServices(&graphics);
            SetGfxDeviceServices(&device);
            if (row.assetsLoadFails)
                PlayerInitMakeAssetsFileFail();
            GetCallbackRegistry().graphicsManagersLoaded.Register(&PlayerInitGraphicsManagersLoaded);
            GetPlayerLifecycleJournal().clear();
            // The step loads only what the first one did not: the early managers stay the same objects.
            GameManager* early[kEarlyGlobalManagerSlotCount];
            // Remembers the addresses, because a reloaded manager could hold equal values and only
            // its identity would give it away.
            for (int32_t i = 0; i < kEarlyGlobalManagerSlotCount; ++i)
                early[i] = GetGlobalManagerByIndex(kEarlyGlobalManagerSlots[i]);
            ConsoleCapture console;
            LogCapture log;
            const bool initialized = PlayerInitEngineGraphics(true);
            // A logged entry is also printed, with where it was reported; it is shown once, as logged.
            std::string printed = console.Text();
            std::string logged;
            for (const CapturedLogEntry& entry : log.Entries())
            {
                // Has to match the console's layout to the character. If it does not, the text
                // stays in `printed` and the entry shows up twice in the transcript.
                const std::string form = entry.message + "\n \n(Filename: " + entry.file + " Line: "
                    + std::to_string(entry.line) + ")\n\n";
                // Removes one occurrence per entry, so a message logged twice is taken out twice
                // and still listed twice below.
                if (const size_t at = printed.find(form); at != std::string::npos)
                    printed.erase(at, form.size());
                logged += "logged: " + entry.message + "\n";
            }
            // Logged entries come after the journal whatever their real order, which is why the
            // audio manager's row expects its log line behind "graphics managers loaded".
            std::string text = "graphics:\n" + printed + PlayerInitJournalText() + logged;
            text += std::string("result ") + PlayerLifecycleFlag(initialized) + "\n";
            if (initialized)
            {
                const TimeManager* time = GetTimeManagerForReading();
                char line[128];
                // %g keeps six significant digits and so hides the float's rounding: a stored
                // 0.0001 is really about 0.0000999999997, whose inverse of about 10000.00025
                // prints as 10000. In the same way 0.02 gives 50.
                std::snprintf(line, sizeof(line), "fixed timestep %g, inverse %g\n", time->GetFixedDeltaTime(),
                    1.0 / time->GetFixedDeltaTime());
                text += line;
                const PlayerSettings* player = GetPlayerSettingsPtr();
                text += std::string("player settings ")
                    + (player == nullptr ? "none" : player->IsPersistent() ? "stored" : "default") + "\n";
                bool kept = true;
                for (int32_t i = 0; i < kEarlyGlobalManagerSlotCount; ++i)
                    kept = kept && GetGlobalManagerByIndex(kEarlyGlobalManagerSlots[i]) == early[i];
                text += std::string("early managers kept ") + PlayerLifecycleFlag(kept) + "\n";
            }
            return text;
        });
        EXPECT_EQ(result.status, "exit 0");
        // Everything before the marker belongs to the first step. It is missing when the data
        // folder could not be written, and the assertion then prints the transcript and ends the
        // test.
        const size_t graphics = result.transcript.find("graphics:\n");
        ASSERT_NE(graphics, std::string::npos) << result.transcript;
        // The 10 skips the marker itself: nine characters of "graphics:" and its line break.
        EXPECT_EQ(result.transcript.substr(graphics + 10), row.expected);
    }
}

namespace
{
// Adds nothing to the shared fixture; it only groups the tests below under a name of their own.
class PlayerFirstSceneTest : public PlayerLifecycleTest
{
};

// The journal line shows that this callback comes ahead of both the XR question and the scene
// load.
void PlayerFirstSceneBeforeFirstScene()
{
    RecordPlayerLifecycle("before first scene");
}
} // namespace

TEST_F(PlayerFirstSceneTest, StartingTheFirstSceneRunsItsCallbacksAndLetsAnXRDeviceTakeItOver)
{
    struct Row
    {
        const char* what;
        bool hasDevice;
        bool takesOver;
        bool asynchronous;
        PlayerLifecycleJournal expected;
        bool clocksRestarted;
    };
    // The last row sets takesOver without a device. Its journal has no "xr takes over" line, which
    // shows that the question is not even asked then.
    const Row rows[] = {
        {"an XR device that takes the first scene over loads nothing itself", true, true, true,
            {"before first scene", "xr takes over true", "xr starts the first scene"}, false},
        {"an XR device that does not take over leaves the load to the player", true, false, false,
            {"before first scene", "xr takes over false", "input counters cleared"}, true},
        {"without an XR device the player loads the scene", false, true, false,
            {"before first scene", "input counters cleared"}, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Set in the parent before the child starts, so the child sees the row's values.
        m_Modules.m_HasVRDevice = row.hasDevice;
        m_Modules.m_VRTakesOverFirstScene = row.takesOver;
        // The scene manager's own steps (the initial scene, the hidden scene's roots) are the
        // scene manager's to test; a synchronous load activates the scene, which resets the input.
        const EngineChildResult result = RunInEngineChild([&row] {
            CreateNativeSceneManager();
            auto* time = static_cast<TimeManager*>(CreateObjectOfType(TimeManager::GetClassTypeRecord()));
            time->Reset();
            // The time manager must be in its slot before the first scene starts, since the step
            // finds it through the global table to restart its clocks.
            SetGlobalManagerByIndex(kGlobalManagerTimeManager, time);
            // Stopped clocks: a restart with the world playing gives the frame its nominal step.
            time->RestartClocks(false);
            GetCallbackRegistry().beforeFirstScene.Register(&PlayerFirstSceneBeforeFirstScene);
            // Keeps console output away from the test's own; what is captured is not part of the
            // answer.
            ConsoleCapture console;
            AsyncOperation* operation = PlayerStartFirstScene(row.asynchronous);
            std::string text;
            for (const std::string& line : GetPlayerLifecycleJournal())
                text += line + "\n";
            text += std::string("clocks restarted ") + PlayerLifecycleFlag(time->GetDeltaTime() > 0.0f) + "\n";
            // A take-over and a synchronous load both leave no operation to wait for.
            text += std::string("operation ") + PlayerLifecycleFlag(operation != nullptr) + "\n";
            return text;
        });
        EXPECT_EQ(result.status, "exit 0");
        std::string expected;
        for (const std::string& line : row.expected)
            expected += line + "\n";
        expected += std::string("clocks restarted ") + PlayerLifecycleFlag(row.clocksRestarted) + "\noperation false\n";
        EXPECT_EQ(result.transcript, expected);
    }
}

// Runs in the test's own process, without a child, since it needs only the fixture's fake platform
// and the player state.
TEST_F(PlayerFirstSceneTest, AfterTheFirstSceneEveryObjectHearsThePauseStateThenTheFocus)
{
    struct Row
    {
        const char* what;
        int32_t state;
        bool hasFocus;
        PlayerLifecycleJournal expected;
    };
    const Row rows[] = {
        {"running with focus", kPlayerRunning, true, {"OnApplicationPause(false)", "OnApplicationFocus(true)"}},
        {"paused with focus", kPlayerPaused, true, {"OnApplicationPause(true)", "OnApplicationFocus(true)"}},
        // A requested pause is not a pause yet.
        {"a requested pause", kPlayerPauseRequested, true, {"OnApplicationPause(false)", "OnApplicationFocus(true)"}},
        {"without focus the held input is let go first", kPlayerRunning, false,
            {"OnApplicationPause(false)", "input counters cleared", "OnApplicationFocus(false)"}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        StartFrom(row.state);
        m_Platform.m_HasFocus = row.hasFocus;
        PlayerAfterFirstScene();
        // The journal is compared whole, so an extra call or a swapped order fails the row, not
        // just a missing one.
        EXPECT_EQ(GetPlayerLifecycleJournal(), row.expected);
        EXPECT_EQ(IsApplicationFocused(), row.hasFocus);
    }
}

TEST_F(PlayerFirstSceneTest, TheFirstSceneIsAlwaysScene0OfTheBuild)
{
    const EngineChildResult result = RunInEngineChild([this] {
        CreateNativeSceneManager();
        BuildSettings::Contents contents;
        // Three scenes with different paths, so that loading any but the first would show in the
        // path, the index and the level name.
        for (const char* path : {"Assets/Scenes/Menu.quelt", "Assets/Scenes/Level.quelt", "Assets/Scenes/End.quelt"})
            contents.scenes.push_back(core::string(path));
        contents.version = GetEngineVersionText();
        m_BuildSettings->SetContents(contents);
        // Asked for asynchronously because the test inspects the returned operation, and a
        // synchronous load leaves none.
        AsyncOperation* operation = PlayerLoadFirstScene(true);
        if (operation == nullptr)
            return std::string("no operation\n");
        // Only queued: the preload thread starts on the next frame's preload step.
        const auto& load = static_cast<const SceneLoadOperation&>(*operation);
        // A missing scene is printed as "none" with index -2, which cannot be mistaken for the
        // expected build index 0.
        const SceneRecord* scene = load.GetScene();
        return std::string("scene ") + (scene != nullptr ? scene->GetPath().c_str() : "none") + ", build index "
            + std::to_string(scene != nullptr ? scene->GetBuildIndex() : -2) + ", level " + load.GetLevelPath().c_str()
            + ", load mode " + std::to_string(load.GetLoadMode()) + "\n";
    });
    EXPECT_EQ(result.status, "exit 0");
    EXPECT_EQ(result.transcript, "scene Assets/Scenes/Menu.quelt, build index 0, level level0, load mode 2\n");
}
