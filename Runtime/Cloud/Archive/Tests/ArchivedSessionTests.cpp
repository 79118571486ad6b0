#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <xxhash.h>

#include "Runtime/Cloud/Archive/ArchivedSession.h"
#include "Runtime/Cloud/Archive/ArchivedSessionFolder.h"
#include "Runtime/Cloud/Scheduling/CloudWallClock.h"
#include "Runtime/FileSystem/Tests/TestFileSystem.h"

namespace
{
using ArchiveLines = std::vector<std::pair<uint32_t, std::string>>;

uint64_t s_ArchiveClock = 0;
uint64_t ReadArchiveClock()
{
    return s_ArchiveClock;
}

std::string ArchiveText(const core::string& text)
{
    return std::string(text.c_str(), text.size());
}

ArchiveLines LinesOf(const ArchivedSession& session)
{
    ArchiveLines lines;
    for (size_t index = 0; index < session.m_Events.size(); ++index)
        lines.emplace_back(session.m_Events[index].m_DispatchFlags, ArchiveText(session.m_Events[index].m_Text));
    return lines;
}

void Post(ArchivedSession& session, const std::string& text, uint32_t flags)
{
    EventLine* line = EventLine::Create(text.c_str(), text.size(), flags);
    session.AddEvent(*line);
    line->Release();
}

// A scratch root folder, a wall clock at a fixed second and the file system.
class ArchivedSessionFolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_FileSystem.Make();
        char folder[] = "/tmp/quelt-cloud-archive-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Root = folder;
        s_ArchiveClock = 1700000000123u;
        SetCloudWallClockReading(&ReadArchiveClock);
    }
    void TearDown() override
    {
        SetCloudWallClockReading(nullptr);
        std::filesystem::remove_all(m_Root);
        m_FileSystem.Release();
    }

    void Fill(ArchivedSession& session, const char* header)
    {
        session.m_RootFolder = m_Root.c_str();
        session.m_InUse = 1;
        session.m_HeaderText = header;
        session.m_HeaderDirty = 1;
    }
    std::string FolderOf(const ArchivedSession& session) const { return m_Root + "/" + ArchiveText(session.m_FolderName); }
    std::string ReadRaw(const std::string& path) const
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<std::string> FilesOf(const std::string& folder) const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TestFileSystem m_FileSystem;
    std::string m_Root;
    char m_Buffer[2048];
};
}

TEST(ArchivedSessionIds, SplitBackAndParseFromFolderNames)
{
    EXPECT_EQ(ComposeArchivedSessionId(1700000000u, 7), 170000000000007u);
    struct Case
    {
        const char* m_Text;
        uint32_t m_Seconds;
        uint16_t m_Counter;
    };
    const Case cases[] = {
        {"170000000000007.3fa01c9e", 1700000000u, 7},
        {"429496729565535.00000000", 4294967295u, 65535},
        {"12", 0, 12},
        {"e170000000000007", 0, 0},
        {"", 0, 0},
    };
    for (const Case& c : cases)
    {
        uint32_t seconds = 1;
        uint16_t counter = 1;
        ParseArchivedSessionId(c.m_Text, seconds, counter);
        EXPECT_EQ(seconds, c.m_Seconds) << c.m_Text;
        EXPECT_EQ(counter, c.m_Counter) << c.m_Text;
    }
}

TEST_F(ArchivedSessionFolders, IdsOfOneSecondDifferAndTheCounterWrapsAfter65536)
{
    ArchivedSession first;
    Post(first, "{}", 0);
    EXPECT_EQ(first.m_CreatedSeconds, 1700000000u);
    EXPECT_EQ(first.m_Id, ComposeArchivedSessionId(1700000000u, first.m_Counter));
    ArchivedSession second;
    Post(second, "{}", 0);
    EXPECT_NE(second.m_Id, first.m_Id);
    EXPECT_EQ(second.m_Counter, static_cast<uint16_t>(first.m_Counter + 1));
    // Further events keep the id.
    const uint64_t id = second.m_Id;
    Post(second, "{}", 0);
    EXPECT_EQ(second.m_Id, id);

    ArchivedSession counting;
    for (int assignment = 0; assignment < 65535; ++assignment)
        counting.AssignId();
    EXPECT_EQ(counting.m_Counter, first.m_Counter);
    counting.AssignId();
    EXPECT_EQ(counting.m_Counter, second.m_Counter);
    EXPECT_EQ(counting.m_Id, second.m_Id);
}

TEST_F(ArchivedSessionFolders, ArchiveWritesTheFolderOfIdAndHeaderHash)
{
    ArchivedSession session;
    Fill(session, "{\"appid\":\"a\"}");
    session.m_ProtocolSelector = "3|https://x/v1/events";
    Post(session, "{}", 0);
    Post(session, "{}", 1);
    Post(session, "{}", 2);
    ASSERT_TRUE(session.Archive());
    char expected[64];
    std::snprintf(expected, sizeof(expected), "%llu.%08x", static_cast<unsigned long long>(session.m_Id),
        XXH32("{\"appid\":\"a\"}", 13, 0x8F37154B));
    EXPECT_EQ(ArchiveText(session.m_FolderName), expected);
    EXPECT_EQ(FilesOf(FolderOf(session)), (std::vector<std::string>{"e", "g", "s"}));
    EXPECT_EQ(ReadRaw(FolderOf(session) + "/e"), "{}\n(1){}\n(2){}\n");
    EXPECT_EQ(ReadRaw(FolderOf(session) + "/s"), "{\"appid\":\"a\"}");
    EXPECT_EQ(ReadRaw(FolderOf(session) + "/g"), "3|https://x/v1/events");
    EXPECT_EQ(session.m_EventsDirty + session.m_HeaderDirty, 0);

    // A later archive keeps the name although the header changed, and rewrites "e" whole.
    const std::string name = ArchiveText(session.m_FolderName);
    session.m_HeaderText = "{\"appid\":\"b\"}";
    session.m_HeaderDirty = 1;
    session.RemoveFirstEvents(2);
    ASSERT_TRUE(session.Archive());
    EXPECT_EQ(ArchiveText(session.m_FolderName), name);
    EXPECT_EQ(ReadRaw(FolderOf(session) + "/e"), "(2){}\n");
    EXPECT_EQ(ReadRaw(FolderOf(session) + "/s"), "{\"appid\":\"b\"}");

    ArchivedSession restored;
    restored.m_RootFolder = m_Root.c_str();
    ASSERT_TRUE(restored.Restore(name.c_str(), m_Buffer, sizeof(m_Buffer)));
    EXPECT_EQ(LinesOf(restored), (ArchiveLines{{2, "{}"}}));
    EXPECT_EQ(restored.m_Id, session.m_Id);
    EXPECT_EQ(restored.m_Counter, session.m_Counter);
    EXPECT_EQ(ArchiveText(restored.m_HeaderText), "{\"appid\":\"b\"}");
    EXPECT_EQ(ArchiveText(restored.m_ProtocolSelector), "3|https://x/v1/events");
    // Events added to a restored record keep its id.
    Post(restored, "{}", 0);
    EXPECT_EQ(restored.m_Id, session.m_Id);
    EXPECT_EQ(restored.m_EventsDirty, 1);
    EXPECT_TRUE(restored.SaveEvents());
    EXPECT_EQ(ReadRaw(FolderOf(session) + "/e"), "(2){}\n{}\n");
    EXPECT_FALSE(restored.SaveEvents());
}

TEST_F(ArchivedSessionFolders, AnEmptyHeaderAndAnEmptyBatchStillMakeTheirFolder)
{
    ArchivedSession session;
    Fill(session, "");
    ASSERT_TRUE(session.Archive());
    char hash[16];
    std::snprintf(hash, sizeof(hash), ".%08x", XXH32("", 0, 0x8F37154B));
    const std::string name = ArchiveText(session.m_FolderName);
    EXPECT_EQ(name.substr(name.find('.')), hash);
    EXPECT_NE(session.m_Id, 0u);
    // Without a selector there is no "g"; the empty list gives an empty "e".
    EXPECT_EQ(FilesOf(FolderOf(session)), (std::vector<std::string>{"e", "s"}));
    EXPECT_EQ(ReadRaw(FolderOf(session) + "/e"), "");

    ArchivedSession quiet;
    quiet.m_RootFolder = m_Root.c_str();
    ASSERT_TRUE(quiet.Archive());
    EXPECT_EQ(FilesOf(FolderOf(quiet)), (std::vector<std::string>{"e"}));
}

TEST_F(ArchivedSessionFolders, RestoreTakesWhatTheFolderHoldsAndRefusesAHeaderThatIsNoObject)
{
    struct Case
    {
        const char* m_Name;
        std::vector<std::pair<std::string, std::string>> m_Files;
        bool m_Restored;
        ArchiveLines m_Lines;
        const char* m_Header;
    };
    const Case cases[] = {
        {"only s", {{"s", "{\"h\":1}"}}, true, {}, "{\"h\":1}"},
        {"only e", {{"e", "(1){}\n"}}, true, {{1, "{}"}}, ""},
        {"neither", {{"g", "2"}}, false, {}, ""},
        {"empty s and e", {{"s", ""}, {"e", ""}}, false, {}, ""},
        {"s not an object", {{"s", "{\"h\":1}x"}, {"e", "{}\n"}}, false, {}, ""},
        {"s of an array", {{"s", "[1]"}, {"e", "{}\n"}}, false, {}, ""},
    };
    for (const Case& c : cases)
    {
        const std::string folder = m_Root + "/170000000000042.0000beef";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        for (const auto& [file, content] : c.m_Files)
            std::ofstream(folder + "/" + file, std::ios::binary) << content;
        ArchivedSession session;
        session.m_RootFolder = m_Root.c_str();
        EXPECT_EQ(session.Restore("170000000000042.0000beef", m_Buffer, sizeof(m_Buffer)), c.m_Restored) << c.m_Name;
        EXPECT_EQ(LinesOf(session), c.m_Lines) << c.m_Name;
        EXPECT_EQ(ArchiveText(session.m_HeaderText), c.m_Header) << c.m_Name;
        // The name and its id stay, so a refused folder can still be removed.
        EXPECT_EQ(ArchiveText(session.m_FolderName), "170000000000042.0000beef") << c.m_Name;
        EXPECT_EQ(session.m_Counter, 42) << c.m_Name;
        EXPECT_EQ(session.m_CreatedSeconds, 1700000000u) << c.m_Name;
    }
}

TEST_F(ArchivedSessionFolders, RemovalAndTheDispatchedMark)
{
    ArchivedSession session;
    Fill(session, "{}");
    Post(session, "{}", 0);
    ASSERT_TRUE(session.Archive());
    const core::string root(m_Root.c_str());
    EXPECT_FALSE(IsFolderDispatched(root, session.m_FolderName));
    SetFolderDispatched(root, session.m_FolderName);
    EXPECT_TRUE(IsFolderDispatched(root, session.m_FolderName));
    EXPECT_EQ(ReadRaw(FolderOf(session) + "/d"), "");

    session.m_EventsFileLocked = 1;
    EXPECT_TRUE(session.RemoveFolder(session.m_FolderName.c_str()));
    EXPECT_FALSE(std::filesystem::exists(FolderOf(session)));
    EXPECT_EQ(session.m_EventsFileLocked, 0);
    EXPECT_TRUE(session.RemoveFolder("170000000000001.00000000"));

    uint8_t locked = 1;
    EXPECT_TRUE(DeleteSessionFile(root, "absent", locked));
    EXPECT_EQ(locked, 0);

    // A folder where a file should be is not written through; a file is cut to what is written.
    std::filesystem::create_directories(m_Root + "/held/s");
    EXPECT_FALSE(WriteSessionTextFile(root + "/held", "s", core::string("{}")));
    std::ofstream(m_Root + "/held/g", std::ios::binary) << "a much longer earlier content";
    EXPECT_TRUE(WriteSessionTextFile(root + "/held", "g", core::string("2")));
    EXPECT_EQ(ReadRaw(m_Root + "/held/g"), "2");

    // Reset keeps the root, owner, slot and diagnostics, and empties the rest.
    session.m_SlotIndex = 3;
    session.m_HeaderFileDeleted = 1;
    session.m_HeldByDispatcher = 1;
    session.Reset();
    EXPECT_EQ(ArchiveText(session.m_RootFolder), m_Root);
    EXPECT_EQ(session.m_SlotIndex, 3);
    EXPECT_EQ(session.m_HeaderFileDeleted, 1);
    EXPECT_EQ(session.m_HeldByDispatcher + session.m_InUse + session.m_EventsDirty, 0);
    EXPECT_TRUE(session.m_FolderName.empty());
    EXPECT_TRUE(session.m_Events.empty());
    EXPECT_EQ(session.m_Id, 0u);
    session.RemoveFirstEvents(5);
    EXPECT_EQ(session.m_EventsDirty, 0);
}
