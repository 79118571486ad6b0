#pragma once
// Test fixture of the screen capture: the texture fixture's recording device, a screen of a size
// the test sets, the engine's file system (the store thread writes through it) and a temporary
// folder for the PNGs, removed with the test after the last store has finished.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Player/Loop/FrameScreenServices.h"
#include "Runtime/Rendering/Images/ScreenCapture.h"
#include "Runtime/Rendering/Textures/Tests/TextureTestFixtures.h"

class ScreenCaptureTestScreen final : public FrameScreenServices
{
public:
    int32_t GetScreenWidth() const override { return m_Width; }
    int32_t GetScreenHeight() const override { return m_Height; }
    int32_t m_Width = 5;
    int32_t m_Height = 3;
};

class ScreenCaptureTestBase : public TextureTestBase
{
protected:
    void SetUp() override
    {
        TextureTestBase::SetUp();
        m_OwnsFileSystem = GetFileSystem() == nullptr;
        if (m_OwnsFileSystem)
            CreateFileSystem();
        m_PreviousScreen = &GetFrameScreenServices();
        SetFrameScreenServices(&m_Screen);
        m_Folder = std::filesystem::temp_directory_path() /
                   ("quelt-screenshot-" + std::to_string(::getpid()) + "-" +
                       testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_Folder);
    }
    void TearDown() override
    {
        WaitForScreenshotStore();
        SetFrameScreenServices(m_PreviousScreen);
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
        if (m_OwnsFileSystem)
            DestroyFileSystem();
        TextureTestBase::TearDown();
    }
    std::string PathOf(const std::string& name) const { return (m_Folder / name).string(); }

    ScreenCaptureTestScreen m_Screen;
    FrameScreenServices* m_PreviousScreen = nullptr;
    std::filesystem::path m_Folder;
    bool m_OwnsFileSystem = false;
};
