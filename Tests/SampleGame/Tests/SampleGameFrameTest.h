#pragma once
// What the sample game's frame tests start from: the game written with the options a test asks
// for into "game" of a folder of its own, with the file system the writer needs; the folder of a
// failed test stays for a look.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Tests/GfxScene/Tests/PlayerFrameRun.h"
#include "Tests/SampleGame/SampleGame.h"

class SampleGameFrameTest : public testing::Test
{
protected:
    /// Opens the folder `folderName` and writes the game into its "game".
    void WriteGame(const char* folderName, const SampleGameOptions& options)
    {
        ASSERT_NO_FATAL_FAILURE(m_Frames.Open(folderName));
        EnsureAllClassesRegistered();
        if (!FileSystemExists())
        {
            CreateFileSystem();
            m_MadeFileSystem = true;
        }
        std::string error;
        ASSERT_TRUE(WriteSampleGame(m_Frames.Path() + "/game", options, &error)) << error;
    }
    void TearDown() override
    {
        m_Frames.Close(HasFailure());
        if (m_MadeFileSystem)
            DestroyFileSystem();
    }

    PlayerFrameFolder m_Frames;
    bool m_MadeFileSystem = false;
};
