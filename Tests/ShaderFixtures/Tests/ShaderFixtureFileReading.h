#pragma once
// The fixture of the tests that read shaders out of a written file: every class registered, the
// test file system and the read manager up, "shadertest.assets" open (OpenFile opens another), and
// the shaders read by ReadShader destroyed at the end. Fixtures that load objects and draw call
// KeepObjectManagerAndDevices from their SetUp: the stored-object manager is made when absent and
// the devices they install are replaced by the previous ones at the end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Files/AsyncReadManager.h"
#include "Runtime/FileSystem/Tests/TestFileSystem.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Serialization/CacheIO/ResourceImage.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/TestPaths.h"

class ShaderFixtureFileReading : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        m_FileSystem.Make();
        if (GetAsyncReadManager() == nullptr)
        {
            CreateAsyncReadManager();
            m_MadeReadManager = true;
        }
        OpenFile(TestProgramPath(std::string("ShaderFixtures/") + kShaderFixtureFileName));
    }
    void TearDown() override
    {
        for (Shader* shader : m_Shaders)
            DestroyObjectInstance(shader);
        m_Shaders.clear();
        if (m_KeptDevices)
        {
            SetGfxDevice(m_PreviousDevice);
            SetExecutingGfxDevice(m_PreviousExecuting);
        }
        if (m_MadeObjectManager)
            DestroyStoredObjectManager();
        if (m_File != nullptr)
            m_File->Release();
        m_File = nullptr;
        if (m_MadeReadManager)
            DestroyAsyncReadManager();
        m_FileSystem.Release();
    }

    void KeepObjectManagerAndDevices()
    {
        m_MadeObjectManager = GetStoredObjectManager() == nullptr;
        if (m_MadeObjectManager)
            CreateStoredObjectManager();
        m_PreviousDevice = GetMainGfxDevice();
        m_PreviousExecuting = GetExecutingGfxDevice();
        m_KeptDevices = true;
    }
    /// `device` as the main and the executing device until the end (KeepObjectManagerAndDevices first).
    static void InstallDevice(GfxDevice* device)
    {
        SetGfxDevice(device);
        SetExecutingGfxDevice(device);
    }

    void OpenFile(const std::string& path)
    {
        if (m_File != nullptr)
            m_File->Release();
        m_File = new (AllocateMemory(sizeof(SerializedFile), alignof(SerializedFile), kMemSerialization))
            SerializedFile(kMemSerialization);
        ASSERT_EQ(m_File->Open(core::string(path.c_str()), ResourceImageGroup(), 7168, false, 0, 0, -1), kSerializedFileOpened)
            << path;
    }
    /// The stored state of the object at `pathID` read into a new shader, nothing applied.
    Shader& ReadShader(int64_t pathID, bool* typeChecked = nullptr)
    {
        Shader* shader = static_cast<Shader*>(CreateObjectOfType(Shader::GetClassTypeRecord()));
        m_Shaders.push_back(shader);
        m_File->ReadObject(pathID, 1, true, nullptr, typeChecked, *shader);
        return *shader;
    }
    /// ReadShader, then applied as a load applies it (parsed, ready to draw).
    Shader& ReadAndApplyShader(int64_t pathID)
    {
        Shader& shader = ReadShader(pathID);
        shader.AfterStateRead();
        shader.ApplyLoadedState(0);
        return shader;
    }

    TestFileSystem m_FileSystem;
    bool m_MadeReadManager = false;
    SerializedFile* m_File = nullptr;
    std::vector<Shader*> m_Shaders;

private:
    bool m_MadeObjectManager = false;
    bool m_KeptDevices = false;
    GfxDevice* m_PreviousDevice = nullptr;
    GfxDevice* m_PreviousExecuting = nullptr;
};
