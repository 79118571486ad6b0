/*
 * Checks the handler that stands in the front end for "archive:/" and passes each entry on, either
 * to an inner archive handler or to the handler of a redirect's target. Entries are mostly built
 * from a path alone, so the front end does the resolving. The first mount or redirect puts the
 * handler into the front end, and unmounting the last archive takes it out again. The last test
 * covers the global instance, which has its own make and destroy calls.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/FileSystem/Archive/ArchiveReader.h"
#include "Runtime/FileSystem/ArchiveHandlers/ArchiveFileSystemHandler.h"
#include "Runtime/FileSystem/ArchiveHandlers/ArchiveRedirectFileSystemHandler.h"
#include "Runtime/FileSystem/ArchiveHandlers/Tests/TestArchives.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/FileSystem/FileErrors.h"
#include "Runtime/FileSystem/LinuxFileSystemHandler.h"
#include "Runtime/FileSystem/Tests/FileSystemTestFixture.h"

namespace
{
// Owns a redirect handler separate from the global one, along with every reader made by
// MakeReader, mounted or not.
class ArchiveRedirectTest : public FileSystemTest
{
protected:
    // Goes through all recorded readers, including those a test has unmounted itself or never
    // mounted. The handler is destroyed before the base fixture cleans up, while the front end it
    // may be registered with still exists.
    void TearDown() override
    {
        for (ArchiveReader* reader : m_Readers)
        {
            m_Redirect.UnmountArchive(reader);
            reader->Release();
        }
        m_OwnedRedirect.reset();
        FileSystemTest::TearDown();
    }

    /// A reader of an archive with the nodes, its mount prefix set, not mounted.
    ArchiveReader* MakeReader(const std::vector<TestArchiveNode>& nodes, const char* prefix)
    {
        const std::string path = DiskPath("bundle" + std::to_string(m_Readers.size()) + ".pack");
        EXPECT_TRUE(WriteTestArchive(path, nodes));
        ArchiveReader* reader = NewArchiveReader(kMemFile);
        EXPECT_EQ(reader->OpenAndReadHeader(path.c_str(), 0), 0);
        reader->CloseFile();
        reader->GetMountPrefix() = prefix;
        // Recorded here and not at mounting, so the reference is released even if the test never
        // mounts the reader.
        m_Readers.push_back(reader);
        return reader;
    }

    // The entry gets only a path, so the read tests the front end's lookup and the redirect
    // handler's hand-over as well.
    std::string ReadAll(const char* path) { return ReadWholeEntry(FileEntry(path)); }

    std::unique_ptr<ArchiveRedirectFileSystemHandler> m_OwnedRedirect = std::make_unique<ArchiveRedirectFileSystemHandler>("archive:/");
    ArchiveRedirectFileSystemHandler& m_Redirect = *m_OwnedRedirect;
    std::vector<ArchiveReader*> m_Readers;
};

// The entry ends up with the inner handler for both path and content, so later operations on it do
// not pass through m_Redirect.
TEST_F(ArchiveRedirectTest, AMountedReaderIsServedByTheInnerHandlerWithoutTheRedirectHandler)
{
    EXPECT_TRUE(m_Redirect.MountArchive(MakeReader({{"a.bin", 0, "bundle bytes"}}, "bundle/")));
    EXPECT_TRUE(m_Redirect.IsMounted());
    FileEntry entry("archive:/bundle/a.bin");
    EXPECT_EQ(entry.GetPathHandler(), m_Redirect.GetInnerHandler());
    EXPECT_EQ(entry.GetContentHandler(), m_Redirect.GetInnerHandler());
    EXPECT_TRUE(entry.Exists());
    EXPECT_EQ(ReadAll("archive:/bundle/a.bin"), "bundle bytes");
    EXPECT_STREQ(m_Redirect.GetInnerHandler()->GetRoot().c_str(), "archive:");
}

// The handler stays in the front end as long as one archive is mounted. After the last one goes,
// the same path falls to the default handler.
TEST_F(ArchiveRedirectTest, TheLastUnmountLeavesTheFrontEnd)
{
    ArchiveReader* first = MakeReader({{"x", 0, "1"}}, "one/");
    ArchiveReader* second = MakeReader({{"x", 0, "2"}}, "two/");
    m_Redirect.MountArchive(first);
    m_Redirect.MountArchive(second);
    m_Redirect.UnmountArchive(first);
    EXPECT_TRUE(m_Redirect.IsMounted());
    EXPECT_EQ(GetFileSystem()->FindHandler("archive:/two/x"), &m_Redirect);
    m_Redirect.UnmountArchive(second);
    EXPECT_FALSE(m_Redirect.IsMounted());
    EXPECT_EQ(GetFileSystem()->FindHandler("archive:/two/x"), GetFileSystem()->GetDefaultHandler());
}

TEST_F(ArchiveRedirectTest, AMissingArchiveFileLeavesTheHandlerOut)
{
    EXPECT_FALSE(m_Redirect.MountArchiveFile(DiskPath("missing.pack").c_str()));
    EXPECT_FALSE(m_Redirect.IsMounted());
    const std::string path = DiskPath("data.pack");
    ASSERT_TRUE(WriteTestArchive(path, {{"level0", 0, "level"}}));
    EXPECT_TRUE(m_Redirect.MountArchiveFile(path.c_str()));
    EXPECT_EQ(ReadAll("archive:/level0"), "level");
    m_Redirect.UnmountArchiveFile(path.c_str());
    EXPECT_FALSE(m_Redirect.IsMounted());
}

// Resolving a redirected path rewrites the entry: it carries the target's path and the target's
// handler, not the "archive:" path it was asked for. Setting the same key again replaces the
// target. No archive is needed for this.
TEST_F(ArchiveRedirectTest, ARedirectHandsTheEntryToTheTargetsHandler)
{
    WriteDiskFile("target.bin", "on disk");
    m_Redirect.SetRedirect("archive:/a", DiskPath("target.bin").c_str());
    EXPECT_TRUE(m_Redirect.IsMounted());
    FileEntry entry("archive:/a");
    EXPECT_STREQ(entry.GetPath(), DiskPath("target.bin").c_str());
    EXPECT_EQ(entry.GetPathHandler(), GetFileSystem()->GetLocalHandler());
    EXPECT_EQ(ReadAll("archive://a"), "on disk") << "archive://a has the redirect key a too";
    m_Redirect.SetRedirect("archive:/a", "mem:/elsewhere");
    FileEntry replaced("archive:/a");
    EXPECT_STREQ(replaced.GetPath(), "mem:/elsewhere");
    m_Redirect.RemoveRedirect("archive:/a");
    // Removing the last redirect does not take the handler out of the front end; that happens on
    // unmounting the last archive.
    EXPECT_TRUE(m_Redirect.IsMounted()) << "no archive was ever mounted";
    FileEntry plain("archive:/a");
    EXPECT_STREQ(plain.GetPath(), "archive:/a");
    EXPECT_EQ(plain.GetPathHandler(), GetFileSystem()->GetLocalHandler());
}

TEST_F(ArchiveRedirectTest, RedirectKeysDropEverySlashButTheInnerHandlerOnlyOne)
{
    EXPECT_STREQ(m_Redirect.StripRoot("archive:/a"), "a");
    EXPECT_STREQ(m_Redirect.StripRoot("archive://a"), "a");
    EXPECT_STREQ(m_Redirect.StripRoot("other/a"), "other/a");
    m_Redirect.MountArchive(MakeReader({{"a", 0, "a"}}, ""));
    EXPECT_STREQ(m_Redirect.GetInnerHandler()->StripRoot("archive://a").c_str(), "/a");
    EXPECT_EQ(ReadAll("archive://a"), "<unopened>");
    EXPECT_EQ(ReadAll("archive:/a"), "a");
}

TEST_F(ArchiveRedirectTest, ItsOwnOperationsServeNothing)
{
    EXPECT_STREQ(m_Redirect.ToNativePath("archive:/x").c_str(), "archive:/x");
    EXPECT_STREQ(m_Redirect.ToNativePath("x").c_str(), "archive:/x");
    EXPECT_STREQ(m_Redirect.GetName(), "ArchiveRedirect");
    // The slash is required here, whereas the inner handler also accepts "archive:" followed
    // directly by the path.
    EXPECT_FALSE(m_Redirect.CanHandle("archive:x"));
    FileEntry entry;
    // Set by hand, because resolving a path would pass the entry on to another handler and these
    // operations would never be called.
    entry.SetHandlers(&m_Redirect, &m_Redirect);
    entry.SetErrorCode(3);
    // Reports success although nothing is deleted, so its result says nothing about the path.
    EXPECT_TRUE(m_Redirect.DeleteRecursive(entry));
    EXPECT_FALSE(m_Redirect.Exists(entry));
    EXPECT_FALSE(m_Redirect.Open(entry, kFileAccessRead, 0));
    EXPECT_EQ(entry.GetErrorCode(), 3);
    EXPECT_FALSE(m_Redirect.IsReadOnly(entry));
    EXPECT_EQ(entry.GetErrorCode(), kFileErrorNotSupported);
    // Detaches the entry before it goes out of scope, so it no longer points at m_Redirect.
    entry.SetHandlers(nullptr, nullptr);
}

// "a" leads to "b" and "b" back to "a". Building the entry must return, and it ends with some
// handler but names nothing that exists.
TEST_F(ArchiveRedirectTest, ARedirectLoopEndsInsteadOfRecursingForever)
{
    m_Redirect.SetRedirect("archive:/a", "archive:/b");
    m_Redirect.SetRedirect("archive:/b", "archive:/a");
    FileEntry entry("archive:/a");
    EXPECT_NE(entry.GetPathHandler(), nullptr);
    EXPECT_FALSE(entry.Exists());
}

// The target has 1105 characters. A shortened path could name a different file, so the entry gets
// no handler at all and an error code.
TEST_F(ArchiveRedirectTest, ATargetTooLongForAnEntryIsRefusedNotCut)
{
    const std::string longTarget = "mem:/" + std::string(1100, 'x');
    m_Redirect.SetRedirect("archive:/long", longTarget.c_str());
    FileEntry entry("archive:/long");
    EXPECT_EQ(entry.GetPathHandler(), nullptr);
    EXPECT_EQ(entry.GetErrorCode(), kFileErrorOther);
}

TEST_F(ArchiveRedirectTest, TheGlobalInstanceIsMadeOnceAndDestroyedAtCleanUp)
{
    ArchiveRedirectFileSystemHandler* global = GetArchiveRedirectHandler();
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(GetArchiveRedirectHandler(), global);
    EXPECT_TRUE(global->CanHandle("archive:/x"));
    // Puts the instance into the front end; without this the lookup after its destruction would
    // prove nothing.
    global->SetRedirect("archive:/g", "mem:/g");
    DestroyArchiveRedirectHandler();
    EXPECT_EQ(GetFileSystem()->FindHandler("archive:/g"), GetFileSystem()->GetDefaultHandler())
        << "a destroyed instance is out of the front end";
    ArchiveRedirectFileSystemHandler* fresh = GetArchiveRedirectHandler();
    EXPECT_FALSE(fresh->IsMounted());
    // The second instance has to go as well, or it would live on into the next test with its front
    // end gone.
    DestroyArchiveRedirectHandler();
}
} // namespace
