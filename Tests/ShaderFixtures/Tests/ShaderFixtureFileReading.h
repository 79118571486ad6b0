#pragma once
// The fixture of the tests that read shaders out of a written file: every class registered, the
// test file system and the read manager up, "shadertest.assets" open (OpenFile opens another), and
// the shaders read by ReadShader destroyed at the end. Fixtures that load objects and draw call
// KeepObjectManagerAndDevices from their SetUp: the stored-object manager is made when absent and
// the devices they install are replaced by the previous ones at the end.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Files/AsyncReadManager.h"
#include "Runtime/FileSystem/Tests/TestFileSystem.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/GfxDevice/vulkan/Programs/SmolV.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/ProgramBlobWriter.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Shaders/Programs/SerializedSubProgram.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgramBlob.h"
#include "Runtime/Rendering/Shaders/Programs/SubProgramBlobReader.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Serialization/CacheIO/ResourceImage.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/TestPaths.h"

/// Stage `stage` of a Vulkan entry's program blob, decoded from SMOL-V; empty when it does not
/// decode.
inline std::vector<uint32_t> FixtureProgramStage(const SerializedSubProgram& entry, int stage)
{
    const std::vector<uint8_t> blob(entry.m_Code.begin(), entry.m_Code.end());
    const uint32_t offset = GetProgramBlobStageOffset(blob, stage);
    const uint32_t size = GetProgramBlobStageSize(blob, stage);
    if (size == 0 || offset > blob.size() || size > blob.size() - offset)
        return {};
    const size_t decodedSize = smolv::GetDecodedBufferSize(blob.data() + offset, size);
    std::vector<uint32_t> words(decodedSize / 4);
    if (words.empty() || !smolv::Decode(blob.data() + offset, size, words.data(), decodedSize))
        return {};
    return words;
}

/// The unit (GL) or binding word (Vulkan) `texture` is bound to in `entry`, with its dimension
/// when asked; -1 when the entry binds no such texture.
inline int64_t FixtureBoundTextureUnit(const SerializedSubProgram& entry, const char* texture, int32_t* dimension = nullptr)
{
    for (const TextureParameter& parameter : entry.m_TextureParams)
    {
        if (std::string(GetPropertyNameString(parameter.m_NameID)) != texture)
            continue;
        if (dimension != nullptr)
            *dimension = parameter.m_Dimension;
        return parameter.m_Index;
    }
    return -1;
}

/// The value of `values` named `name`, or null.
inline const ValueParameter* FixtureValueNamed(const dynamic_array<ValueParameter>& values, const char* name)
{
    for (const ValueParameter& value : values)
        if (std::string(GetPropertyNameString(value.m_NameID)) == name)
            return &value;
    return nullptr;
}

// A device that reports the renderer a test wants.
class FixtureRendererDevice : public NullGfxDevice
{
public:
    explicit FixtureRendererDevice(GfxDeviceRenderer renderer) { m_Renderer = renderer; }
};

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
        if (m_RendererDevice != nullptr)
            SetExecutingGfxDevice(nullptr);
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

    /// A null device reporting `renderer` executes until the end: the platform whose programs a
    /// read shader's blob holds.
    void UseRenderer(GfxDeviceRenderer renderer)
    {
        m_RendererDevice = std::make_unique<FixtureRendererDevice>(renderer);
        SetExecutingGfxDevice(m_RendererDevice.get());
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
    /// Entry `index` of the shader's unpacked blob (of the executing device's platform) as a
    /// sub-program; null when the blob has none.
    static std::unique_ptr<SerializedSubProgram> Entry(const Shader& shader, uint32_t index)
    {
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        if (!GetShaderBlobEntry(shader.GetStoredForm().GetProgramBlob(), index, data, size))
            return nullptr;
        return ReadSubProgramFromBlob(data, data + size);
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
    std::unique_ptr<FixtureRendererDevice> m_RendererDevice;

private:
    bool m_MadeObjectManager = false;
    bool m_KeptDevices = false;
    GfxDevice* m_PreviousDevice = nullptr;
    GfxDevice* m_PreviousExecuting = nullptr;
};
