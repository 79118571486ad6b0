/*
 * Runs the command in-process on small scenes written to the fixture's folder and checks its
 * status, its two output streams and the files it leaves. Temporary files stand in for stdout and
 * stderr and are read back once the command returns. One test follows a good run from scene text
 * to files on disk; the other goes through a table of failures, telling a refused command line (2)
 * from a scene or run that failed (1).
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Runtime/GI/Enlighten/DataFiles/Tests/GIDataFolder.h"
#include "Runtime/Memory/Text/Hash128Text.h"
#include "Tools/GIPrecompute/GIPrecompute.h"
#include "Tools/GIPrecompute/GIPrecomputeCommand.h"

namespace
{
class GIPrecomputeCommand : public GIDataFolderTest
{
protected:
    // Runs the command line (the scene file first); answers its status, its output in `out`, its
    // errors in `err`.
    int Run(std::vector<std::string> arguments, std::string& out, std::string& err)
    {
        // The pointers borrow from `arguments`, a by-value parameter, so they last for the whole
        // call.
        std::vector<const char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(argument.c_str());
        FILE* outFile = std::tmpfile();
        FILE* errFile = std::tmpfile();
        const int status = RunGIPrecomputeCommand(int(argv.size()), argv.data(), outFile, errFile);
        out = ReadAll(outFile);
        err = ReadAll(errFile);
        return status;
    }

    std::string WriteScene(const std::string& text, const char* name = "scene.txt")
    {
        const std::string path = m_Root + "/" + name;
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the path is handed out.
        std::ofstream(path) << text;
        return path;
    }

    // Closes the file as well, which also deletes it, since it came from tmpfile; call it once per
    // file.
    static std::string ReadAll(FILE* file)
    {
        std::string text;
        // The command leaves the position at the end of what it wrote, and C requires a reposition
        // between writing and reading.
        std::rewind(file);
        // `c` is an int so that EOF stays distinct from every byte value.
        for (int c; (c = std::fgetc(file)) != EOF;)
            text.push_back(char(c));
        std::fclose(file);
        return text;
    }
};
} // namespace

TEST_F(GIPrecomputeCommand, WritesTheFolderAndNamesEachSystemAndProbeSet)
{
    // The box has half-extents of 1, so each wall is 2 x 2 m and gives 4 clusters: 6 * 4 = 24. The
    // width is 6 * (2 + 2) = 24 texels as well, and the height 2 + 2 = 4.
    const std::string scene = WriteScene("system room\nbox 0 1 0 1 1 1\nprobes middle 0 1 0\n");
    std::string out, err;
    ASSERT_EQ(Run({scene, "--out", m_Folder.c_str(), "--cluster-size", "1", "--rays", "16", "--seed", "3"}, out, err), 0)
        << err;
    EXPECT_EQ(err, "");
    const std::string roomHash = Hash128ToString(GetGIPrecomputeHash("room")).c_str();
    const std::string probesHash = Hash128ToString(GetGIPrecomputeHash("middle")).c_str();
    // Six walls of 2 x 2 m in 1 m clusters; six 2 x 2 charts side by side, each in a one-texel border.
    EXPECT_EQ(out, "system room " + roomHash + " 24 24x4\nprobes middle " + probesHash + "\n");
    // Files lie in a subfolder named by the first two digits of the hash.
    for (const char* extension : {"iws.sse", "vis", "rsc.sse", "caw", "rgb", "ecm"})
        EXPECT_TRUE(std::ifstream(std::string(m_Folder.c_str()) + "/" + roomHash.substr(0, 2) + "/" + roomHash + "." + extension))
            << extension;
    for (const char* extension : {"rpc.sse", "pos"})
        EXPECT_TRUE(std::ifstream(std::string(m_Folder.c_str()) + "/" + probesHash.substr(0, 2) + "/" + probesHash + "." + extension))
            << extension;
}

TEST_F(GIPrecomputeCommand, ACommandLineItDoesNotTakeOrABadSceneSaysWhy)
{
    const std::string scene = WriteScene("system room\nbox 0 1 0 1 1 1\n");
    const std::string folder = m_Folder.c_str();
    // The message is matched as a substring, so a case can leave out the program name and path
    // printed before it.
    const struct
    {
        std::vector<std::string> arguments;
        int status;
        std::string message;
    } cases[] = {
        {{scene}, 2, "usage: QueltGIPrecompute"},
        {{scene, "--out"}, 2, "usage: QueltGIPrecompute"},
        {{scene, "--out", folder, "--rays", "0"}, 2, "usage: QueltGIPrecompute"},
        {{scene, "--out", folder, "--rays", "many"}, 2, "usage: QueltGIPrecompute"},
        {{scene, "--out", folder, "--sharpness", "2"}, 2, "usage: QueltGIPrecompute"},
        {{m_Root + "/missing.txt", "--out", folder}, 1, "QueltGIPrecompute: cannot open " + m_Root + "/missing.txt"},
        {{WriteScene("system a\nalbedo 1 1\n", "bad.txt"), "--out", folder}, 1, "line 2: albedo needs three numbers"},
        {{scene, "--out", folder, "--cluster-size", "0"}, 1, "the cluster size is above 0.001"},
    };
    for (const auto& c : cases)
    {
        std::string out, err;
        EXPECT_EQ(Run(c.arguments, out, err), c.status) << c.message;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        // A failure must leave `out` empty, so a caller reading it never sees partial results.
        EXPECT_EQ(out, "");
    }
}
