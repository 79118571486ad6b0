#pragma once
// Test helpers of the Shader object tests: shaders made from stored forms written by hand on the
// recording device with the llvmpipe capabilities. Grab passes are what the device can always run
// (a sub-shader needs two: a grab pass alone draws nothing); a normal pass without programs never
// runs. The fixture destroys what it made, releases an error shader it installed and puts the
// global LOD and render pipeline back.
#include <initializer_list>
#include <utility>
#include <vector>

#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"
#include "Runtime/Rendering/Shaders/Parsed/Tests/ParsedShaderTestSupport.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderGlobals.h"

using ShaderTestTagList = std::initializer_list<std::pair<const char*, const char*>>;

inline SerializedTagMap MakeShaderTestTags(ShaderTestTagList tags)
{
    SerializedTagMap map;
    for (const auto& tag : tags)
        map.tags[GetShaderTagID(tag.first)] = GetShaderTagID(tag.second);
    return map;
}

inline SerializedPass ShaderTestGrabPass(const char* name = "G", ShaderTestTagList tags = {})
{
    SerializedPass pass;
    pass.m_Type = kSerializedPassGrab;
    pass.m_Name = name;
    pass.m_Tags = MakeShaderTestTags(tags);
    return pass;
}

inline SerializedPass ShaderTestUsePass(const char* useName)
{
    SerializedPass pass;
    pass.m_Type = kSerializedPassUse;
    pass.m_UseName = useName;
    return pass;
}

/// A normal pass without programs: never supported.
inline SerializedPass ShaderTestProgramlessPass()
{
    SerializedPass pass;
    pass.m_Type = kSerializedPassNormal;
    pass.m_Name = "N";
    return pass;
}

inline SerializedSubShader ShaderTestSubShader(std::vector<SerializedPass> passes, ShaderTestTagList tags = {}, int32_t lod = 0)
{
    SerializedSubShader subShader;
    subShader.m_Passes = std::move(passes);
    subShader.m_Tags = MakeShaderTestTags(tags);
    subShader.m_LOD = lod;
    return subShader;
}

/// A normal pass with a vertex and a fragment program (records without blob entries): runs
/// whatever the device says of non-power-of-two textures.
inline SerializedPass ShaderTestProgramPass()
{
    SerializedPass pass;
    pass.m_Type = kSerializedPassNormal;
    pass.m_State.m_Name = "VF";
    pass.m_ProgramMask = 6;
    for (int32_t stage : {1, 2})
    {
        SerializedSubProgram record;
        record.m_GpuProgramType = 4;
        pass.m_Programs[stage].m_SubPrograms.push_back(record);
    }
    return pass;
}

/// Two grab passes: a sub-shader every device here runs.
inline SerializedSubShader RunnableShaderTestSubShader(ShaderTestTagList tags = {}, int32_t lod = 0)
{
    return ShaderTestSubShader({ShaderTestGrabPass("G0"), ShaderTestGrabPass("G1")}, tags, lod);
}

class ShaderObjectTestBase : public ParsedShaderTestBase
{
protected:
    void SetUp() override
    {
        ParsedShaderTestBase::SetUp();
        EnsureAllClassesRegistered();
        m_SavedGlobalLOD = GetGlobalMaximumLOD();
        m_SavedPipeline = GlobalRenderPipelineName();
        SetGlobalMaximumLOD(2147483647);
        SetGlobalRenderPipelineName(core::string());
        ClearPendingShaderLists();
    }
    void TearDown() override
    {
        ClearPendingShaderLists();
        if (m_InstalledErrorShader)
            ReleaseErrorShader();
        for (Shader* shader : m_Shaders)
            DestroyObjectInstance(shader);
        m_Shaders.clear();
        SetGlobalMaximumLOD(m_SavedGlobalLOD);
        SetGlobalRenderPipelineName(m_SavedPipeline);
        ParsedShaderTestBase::TearDown();
    }

    /// A new shader, on the error form when there is one.
    Shader* MakeEmptyShader()
    {
        Shader* shader = static_cast<Shader*>(CreateObjectOfType(Shader::GetClassTypeRecord()));
        m_Shaders.push_back(shader);
        return shader;
    }
    /// A baked shader as a read leaves it: its stored form filled, waiting for its parse.
    Shader* MakeShader(const char* name, std::vector<SerializedSubShader> subShaders, const char* fallback = "")
    {
        Shader* shader = MakeEmptyShader();
        SerializedShader& form = *shader->GetSerializedForm();
        form.m_Name = name;
        form.m_SubShaders = std::move(subShaders);
        form.m_FallbackName = fallback;
        shader->GetStoredForm().m_ShaderIsBaked = true;
        shader->AfterStateRead();
        return shader;
    }
    Shader* MakeParsedShader(const char* name, std::vector<SerializedSubShader> subShaders)
    {
        Shader* shader = MakeShader(name, std::move(subShaders));
        shader->ApplyLoadedState(0);
        return shader;
    }
    /// A parsed, runnable shader installed as the error shader.
    Shader* InstallTestErrorShader()
    {
        // Pass names no test shader asks for by a use pass.
        Shader* shader = MakeParsedShader("Hidden/TestError", {ShaderTestSubShader({ShaderTestGrabPass("E0"), ShaderTestGrabPass("E1")})});
        InstallErrorShader(shader);
        m_InstalledErrorShader = true;
        return shader;
    }
    void Destroy(Shader* shader)
    {
        std::erase(m_Shaders, shader);
        DestroyObjectInstance(shader);
    }
    static void AddDependency(Shader* shader, const Shader* dependency)
    {
        shader->GetDependencies().push_back(ShaderReference {dependency->GetInstanceID()});
    }

    std::vector<Shader*> m_Shaders;
    bool m_InstalledErrorShader = false;

private:
    int32_t m_SavedGlobalLOD = 0;
    core::string m_SavedPipeline;
};
