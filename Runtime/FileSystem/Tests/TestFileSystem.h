#pragma once
// The file system for a test that needs one, whichever test of its runner runs first: made when
// none exists yet and destroyed again only if it was made here, so a front end that the runner or
// an earlier fixture set up outlives the test.
//
//     void SetUp() override { m_FileSystem.Make(); ... }
//     void TearDown() override { ...; m_FileSystem.Release(); }
//     TestFileSystem m_FileSystem;
//
// Main thread.
#include "Runtime/FileSystem/FileSystem.h"

class TestFileSystem
{
public:
    TestFileSystem() = default;
    ~TestFileSystem() { Release(); }
    TestFileSystem(const TestFileSystem&) = delete;
    TestFileSystem& operator=(const TestFileSystem&) = delete;

    void Make()
    {
        if (!FileSystemExists())
        {
            CreateFileSystem();
            m_Made = true;
        }
    }
    /// Destroys the file system if Make created it; later calls do nothing.
    void Release()
    {
        if (m_Made)
            DestroyFileSystem();
        m_Made = false;
    }

private:
    bool m_Made = false;
};
