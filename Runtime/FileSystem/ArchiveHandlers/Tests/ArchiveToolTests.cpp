/*
 * Runs the archive tool as a child process and checks its exit codes, its listing and the files it
 * extracts. SetUp writes four input files to disk and keeps their bytes in m_Files, which is the
 * reference for what a listing must show and an extraction must return. RunTool starts the tool
 * and hands back its exit code and printed text. The round trip depends on its order: pack writes
 * the archive that list and the extractions then read.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "Runtime/FileSystem/Tests/FileSystemTestFixture.h"
#include "Tests/TestPaths.h"

namespace
{
struct ToolRun
{
    // Stays -1 when the tool could not be started, a value no test expects.
    int exitStatus = -1;
    std::string output;
};

// Each case packs the same files with one layout, lists the archive and extracts every node
// through "archive:/" in a process of its own.
class ArchiveToolTest : public FileSystemTest
{
protected:
    void SetUp() override
    {
        FileSystemTest::SetUp();
        MakeDiskFolder("in");
        MakeDiskFolder("in/dir");
        MakeDiskFolder("out");
        // 400 lines of 37 to 39 bytes make 15490 bytes, enough for the 3000 that nested.bin takes
        // from offset 100.
        std::string text;
        for (int i = 0; i < 400; ++i)
            text += "line " + std::to_string(i) + " of a text that repeats itself\n";
        std::string mixed;
        // A fixed start value gives the same noise in every run, so a failing layout fails again
        // with the same bytes.
        uint32_t state = 12345;
        for (int i = 0; i < 700000; ++i)
        {
            state = state * 1103515245u + 12345u;
            // Runs of repeated bytes between noise: some chunks compress, some do not.
            mixed.push_back(static_cast<char>((i / 50000) % 2 == 0 ? (state >> 24) : (i / 64) & 0xFF));
        }
        m_Files = {{"small.txt", text}, {"big.bin", mixed}, {"empty.bin", ""}, {"dir/nested.bin", text.substr(100, 3000)}};
        for (const auto& [name, bytes] : m_Files)
            WriteDiskFile("in/" + name, bytes);
    }

    ToolRun RunTool(const std::string& arguments)
    {
        ToolRun run;
        // The shell splits the arguments at spaces. Error output joins the normal output, so a
        // failed assertion can print the tool's own message.
        const std::string command = TestProgramPath("QueltArchiveTool") + " " + arguments + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr)
            return run;
        char buffer[4096];
        size_t count;
        // Drains the pipe to its end before pclose, since a tool with much to print would
        // otherwise block or lose its output.
        while ((count = std::fread(buffer, 1, sizeof(buffer), pipe)) != 0)
            run.output.append(buffer, count);
        const int status = pclose(pipe);
        // Only a normal exit carries a code. Any other end becomes -1 and so cannot pass for the
        // expected failure codes 1 and 2.
        run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }

    std::vector<std::pair<std::string, std::string>> m_Files;
};

// One way to pack the files. The type is the number the listing must show for the named
// compression.
struct LayoutCase
{
    const char* compression;
    int type;
    int chunkSize;
    const char* directory;
};

TEST_F(ArchiveToolTest, PackedNodesComeBackThroughTheArchiveRootByteForByte)
{
    const LayoutCase cases[] = {
        {"none", 0, 131072, "last"}, {"none", 0, 4096, "first"}, {"lz4", 2, 65536, "first"},
        {"lz4", 2, 1000, "last"}, {"lzma", 1, 131072, "first"}, {"lzma", 1, 70000, "last"},
    };
    for (const LayoutCase& c : cases)
    {
        const std::string name = std::string(c.compression) + "-" + std::to_string(c.chunkSize) + "-" + c.directory;
        SCOPED_TRACE(name);
        const std::string archive = DiskPath(name + ".quelt3d");
        std::string pack = "pack " + archive + " --compression " + c.compression + " --chunk-size " + std::to_string(c.chunkSize) +
            " --directory " + c.directory;
        for (const auto& [node, bytes] : m_Files)
            pack += " " + node + "=" + DiskPath("in/" + node);
        const ToolRun packed = RunTool(pack);
        ASSERT_EQ(packed.exitStatus, 0) << packed.output;

        const ToolRun listed = RunTool("list " + archive);
        ASSERT_EQ(listed.exitStatus, 0) << listed.output;
        // The file at index 2 is empty and adds nothing. 15490 + 700000 + 3000 = 718490 bytes
        // round up to 6 blocks of 131072. Starting each node in a block of its own would give 8,
        // so the count also shows that nodes share blocks.
        const uint64_t payload = m_Files[0].second.size() + m_Files[1].second.size() + m_Files[3].second.size();
        const size_t blocks = (payload + c.chunkSize - 1) / c.chunkSize;
        EXPECT_NE(listed.output.find(" blocks " + std::to_string(blocks) + " nodes 4\n"), std::string::npos) << listed.output;
        // One line ending in the type is enough, so blocks listed with another type do not fail
        // the case.
        EXPECT_NE(listed.output.find(" " + std::to_string(c.type) + "\n"), std::string::npos) << "a block of the asked type";
        for (const auto& [node, bytes] : m_Files)
            EXPECT_NE(listed.output.find(" " + std::to_string(bytes.size()) + " 0 " + node + "\n"), std::string::npos) << node;

        for (const auto& [node, bytes] : m_Files)
        {
            // The suffix counts strings, two to a pair, so the outputs end in 0, 2, 4 and 6 and
            // differ for each node and layout.
            const std::string output = "out/" + name + "-" + std::to_string(&node - &m_Files[0].first);
            const ToolRun extracted = RunTool("extract " + archive + " " + node + " " + DiskPath(output));
            ASSERT_EQ(extracted.exitStatus, 0) << node << ": " << extracted.output;
            // Compared as a bool so that a mismatch does not print 700000 bytes.
            EXPECT_TRUE(ReadDiskFile(output) == bytes) << node;
        }
    }
}

// Exit code 1 stands for an operation that failed, 2 for a command line without its arguments.
TEST_F(ArchiveToolTest, AMissingNodeOrArchiveFails)
{
    const std::string archive = DiskPath("a.quelt3d");
    // Must succeed first: without an archive the next extraction would fail for the wrong reason.
    ASSERT_EQ(RunTool("pack " + archive + " small.txt=" + DiskPath("in/small.txt")).exitStatus, 0);
    EXPECT_EQ(RunTool("extract " + archive + " nothing.bin " + DiskPath("out/x")).exitStatus, 1);
    // A failed extraction must not leave an output file behind.
    EXPECT_FALSE(DiskPathExists("out/x"));
    EXPECT_EQ(RunTool("extract " + DiskPath("missing") + " small.txt " + DiskPath("out/y")).exitStatus, 1);
    EXPECT_EQ(RunTool("list " + DiskPath("in/small.txt")).exitStatus, 1);
    EXPECT_EQ(RunTool("pack").exitStatus, 2);
}
} // namespace
