#include "Tests/ShaderFixtures/ShaderFixtureFile.h"

#include <fstream>
#include <iterator>
#include <utility>

#include "Runtime/GfxDevice/GpuProgramFactory.h"
#include "Runtime/GfxDevice/opengles/Tests/GLSLTestVariants.h"
#include "Runtime/GfxDevice/vulkan/SmolV.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Runtime/Rendering/Shaders/Tests/ShaderBlobTestWriter.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/MapTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/FieldTypes/VectorTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"
#include "Tests/GfxScene/Shaders/Unlit.frag.h"
#include "Tests/GfxScene/Shaders/Unlit.vert.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// "Test/Color"'s entries: the cross-compiler form of the unlit variant (position, the two
// built-in matrices as vector arrays, a loose colour), both stages in one text.
SubProgramBlobDescription ColorGLSLEntry(bool vertexStage)
{
    SubProgramBlobDescription entry;
    entry.type = uint32_t(kShaderFixtureGLSLProgramType);
    const GLSLTestVariant variant = GetGLSLTestVariant("Test/Unlit", kGLContextLevelCore45);
    entry.code.assign(variant.text.begin(), variant.text.end());
    if (vertexStage)
    {
        entry.sourceMask = 1;
        entry.channels.push_back({0, 0});
    }
    SubProgramBlobGroup loose;
    loose.params.push_back({"quelt_ObjectToWorld", 0, 4, 4, 1, 0, 0});
    loose.params.push_back({"quelt_MatrixVP", 0, 4, 4, 1, 0, 1});
    loose.params.push_back({"_Color", 0, 1, 4, 0, 0, 2});
    entry.groups.push_back(loose);
    return entry;
}

// The Vulkan twins: SMOL-V of the unlit SPIR-V, each stage's values in a uniform block of its own.
bool ColorVulkanEntry(bool vertexStage, SubProgramBlobDescription& entry, std::string& error)
{
    entry.type = uint32_t(kGpuProgramTypeVulkan);
    const std::vector<std::vector<uint32_t>> modules = GetShaderFixtureSpirvModules();
    const std::vector<uint32_t>& module = modules[vertexStage ? 0 : 1];
    if (!smolv::Encode(module.data(), module.size() * sizeof(uint32_t), entry.code))
    {
        error = "the SPIR-V of Test/Color does not encode as SMOL-V";
        return false;
    }
    entry.groups.push_back(SubProgramBlobGroup {});
    SubProgramBlobGroup block;
    if (vertexStage)
    {
        entry.sourceMask = 1;
        entry.channels.push_back({0, 0});
        block.name = "UnlitVertex";
        block.size = 128;
        block.params.push_back({"quelt_ObjectToWorld", 0, 4, 4, 1, 0, 0});
        block.params.push_back({"quelt_MatrixVP", 0, 4, 4, 1, 0, 64});
    }
    else
    {
        block.name = "UnlitFragment";
        block.size = 16;
        block.params.push_back({"_Color", 0, 1, 4, 0, 0, 0});
    }
    entry.groups.push_back(block);
    entry.bindings.push_back({block.name, 1, vertexStage ? 0u : 2u, 0});
    return true;
}

SerializedSubProgram StoredSubProgram(int32_t type, uint32_t blobIndex, const char* keyword)
{
    SerializedSubProgram subProgram;
    subProgram.m_GpuProgramType = type;
    subProgram.m_BlobIndex = blobIndex;
    if (keyword != nullptr)
        subProgram.m_KeywordBits.Enable(GetShaderKeywordIndex(keyword));
    return subProgram;
}

SerializedShader* MakeColorParsedForm(const char* name, bool withVulkan)
{
    SerializedShader* shader = SerializedShader::Create();
    shader->m_Name = name;
    shader->m_FallbackName = "Test/Unlit";
    SerializedProperty color;
    color.m_Name = "_Color";
    color.m_Description = "Colour";
    color.m_Type = kSerializedPropertyColor;
    color.m_DefValue[0] = 1.0f;
    color.m_DefValue[1] = 0.5f;
    color.m_DefValue[2] = 0.25f;
    color.m_DefValue[3] = 1.0f;
    shader->m_PropInfo.m_Props.push_back(color);
    SerializedProperty intensity;
    intensity.m_Name = "_Intensity";
    intensity.m_Description = "Intensity";
    intensity.m_Attributes.push_back(core::string("Range"));
    intensity.m_Type = kSerializedPropertyRange;
    intensity.m_DefValue[0] = 0.5f;
    intensity.m_DefValue[2] = 1.0f;
    shader->m_PropInfo.m_Props.push_back(intensity);
    SerializedProperty texture;
    texture.m_Name = "_MainTex";
    texture.m_Description = "Texture";
    texture.m_Type = kSerializedPropertyTexture;
    texture.m_DefTexture.m_DefaultName = "white";
    texture.m_DefTexture.m_TexDim = 2;
    shader->m_PropInfo.m_Props.push_back(texture);

    SerializedSubShader subShader;
    subShader.m_LOD = 100;
    subShader.m_Tags.tags[GetShaderTagID("RenderType")] = GetShaderTagID("Opaque");
    subShader.m_Tags.tags[GetShaderTagID("Queue")] = GetShaderTagID("Geometry");
    SerializedPass pass;
    pass.m_Name = "COLOR";
    pass.m_State.zTest = SerializedShaderFloatValue(4.0f);
    pass.m_State.zWrite = SerializedShaderFloatValue(1.0f);
    pass.m_State.culling.name = PropertyNameToId("_Cull");
    pass.m_State.m_Tags.tags[GetShaderTagID("LIGHTMODE")] = GetShaderTagID("Always");
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    for (int stage = 1; stage <= 2; ++stage)
    {
        const uint32_t entry = uint32_t(stage - 1);
        SerializedSubProgram gl = StoredSubProgram(kShaderFixtureGLSLProgramType, entry, nullptr);
        gl.AddVectorParam("_Color", 2, 0, 0, 4);
        pass.m_Programs[stage].m_SubPrograms.push_back(gl);
        if (withVulkan)
            pass.m_Programs[stage].m_SubPrograms.push_back(StoredSubProgram(kGpuProgramTypeVulkan, entry, "COLOR_FIXTURE_VULKAN"));
    }
    subShader.m_Passes.push_back(pass);
    shader->m_SubShaders.push_back(subShader);
    shader->m_Dependencies.push_back(SerializedShaderDependency {core::string("BaseShader"), core::string("Test/Unlit")});
    return shader;
}

// A shader stored before render states had one blend set per target (state version 1): the record
// laid out as it was then, the rest as now.
struct OldRenderState
{
    core::string m_Name {kMemString};
    SerializedShaderFloatValue srcBlend {5.0f}, destBlend {10.0f}, srcBlendAlpha {1.0f}, destBlendAlpha {0.0f},
        blendOp {0.0f}, blendOpAlpha {0.0f}, colMask {14.0f};
    SerializedShaderFloatValue zTest {4.0f}, zWrite {0.0f}, culling {2.0f};
    int32_t gpuProgramID = -1;
    SerializedTagMap m_Tags;
    int32_t m_LOD = 0;
    bool lighting = false;

    static const char* GetTypeString() { return "SerializedShaderState"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(srcBlend, "srcBlend");
        transfer.Transfer(destBlend, "destBlend");
        transfer.Transfer(srcBlendAlpha, "srcBlendAlpha");
        transfer.Transfer(destBlendAlpha, "destBlendAlpha");
        transfer.Transfer(blendOp, "blendOp");
        transfer.Transfer(blendOpAlpha, "blendOpAlpha");
        transfer.Transfer(colMask, "colMask");
        transfer.Transfer(zTest, "zTest");
        transfer.Transfer(zWrite, "zWrite");
        transfer.Transfer(culling, "culling");
        transfer.Transfer(gpuProgramID, "gpuProgramID");
        transfer.Transfer(m_Tags, "m_Tags");
        transfer.Transfer(m_LOD, "m_LOD");
        transfer.Transfer(lighting, "lighting");
        transfer.Align();
    }
};

struct OldPass
{
    PassNameIndexMap m_NameIndices;
    int32_t m_Type = kSerializedPassNormal;
    OldRenderState m_State;
    uint32_t m_ProgramMask = 0;
    SerializedProgram m_Programs[5];
    bool m_HasInstancingVariant = false;
    core::string m_UseName {kMemString}, m_Name {"OLDSTATE", kMemString}, m_TextureName {kMemString};
    SerializedTagMap m_Tags;

    static const char* GetTypeString() { return "SerializedPass"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NameIndices, "m_NameIndices");
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(m_State, "m_State");
        transfer.Transfer(m_ProgramMask, "m_ProgramMask");
        const char* names[5] = {"progVertex", "progFragment", "progGeometry", "progHull", "progDomain"};
        for (int i = 0; i < 5; ++i)
            transfer.Transfer(m_Programs[i], names[i]);
        transfer.Transfer(m_HasInstancingVariant, "m_HasInstancingVariant");
        transfer.Align();
        transfer.Transfer(m_UseName, "m_UseName");
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_TextureName, "m_TextureName");
        transfer.Transfer(m_Tags, "m_Tags");
    }
};

struct OldSubShader
{
    std::vector<OldPass> m_Passes;
    SerializedTagMap m_Tags;
    int32_t m_LOD = 0;

    static const char* GetTypeString() { return "SerializedSubShader"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Passes, "m_Passes");
        transfer.Transfer(m_Tags, "m_Tags");
        transfer.Transfer(m_LOD, "m_LOD");
    }
};

struct OldParsedForm
{
    SerializedProperties m_PropInfo;
    std::vector<OldSubShader> m_SubShaders;
    core::string m_Name {"Test/OldState", kMemString}, m_CustomEditorName {kMemString}, m_FallbackName {kMemString};
    std::vector<SerializedShaderDependency> m_Dependencies;
    bool m_DisableNoSubshadersMessage = false;

    static const char* GetTypeString() { return "SerializedShader"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_PropInfo, "m_PropInfo");
        transfer.Transfer(m_SubShaders, "m_SubShaders");
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_CustomEditorName, "m_CustomEditorName");
        transfer.Transfer(m_FallbackName, "m_FallbackName");
        transfer.Transfer(m_Dependencies, "m_Dependencies");
        transfer.Transfer(m_DisableNoSubshadersMessage, "m_DisableNoSubshadersMessage");
        transfer.Align();
    }
};

struct OldStateShader
{
    core::string m_Name {"Test/OldState", kMemString};
    OldParsedForm m_ParsedForm;
    dynamic_array<uint32_t> platforms, offsets, compressedLengths, decompressedLengths;
    dynamic_array<uint8_t> compressedBlob;
    dynamic_array<ShaderReference> m_Dependencies;
    bool m_ShaderIsBaked = true;

    static const char* GetTypeString() { return "Shader"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_ParsedForm, "m_ParsedForm");
        transfer.Transfer(platforms, "platforms");
        transfer.Align();
        transfer.Transfer(offsets, "offsets");
        transfer.Align();
        transfer.Transfer(compressedLengths, "compressedLengths");
        transfer.Align();
        transfer.Transfer(decompressedLengths, "decompressedLengths");
        transfer.Align();
        transfer.Transfer(compressedBlob, "compressedBlob");
        transfer.Align();
        transfer.Transfer(m_Dependencies, "m_Dependencies");
        transfer.Align();
        transfer.Transfer(m_ShaderIsBaked, "m_ShaderIsBaked");
        transfer.Align();
    }
};

void AddOldStateShader(SerializedFileFixture& fixture, int64_t pathID)
{
    OldStateShader shader;
    OldSubShader subShader;
    OldPass pass;
    pass.m_State.m_Tags.tags[GetShaderTagID("LIGHTMODE")] = GetShaderTagID("Vertex");
    subShader.m_Passes.push_back(pass);
    shader.m_ParsedForm.m_SubShaders.push_back(subShader);
    FixtureType type;
    type.typeID = 48;
    type.hasTree = true;
    TypeTreeBuildTransfer build;
    build.Init(&type.tree, 0, &shader, int32_t(sizeof(shader)));
    build.TransferRoot(shader, "Shader");
    fixture.types.push_back(type);
    FixtureObject object;
    object.pathID = pathID;
    object.type = uint32_t(fixture.types.size() - 1);
    object.data = WriteStoredBytes<BinaryStreamWriteTransfer>(shader);
    fixture.objects.push_back(object);
}

bool AddColorShader(SerializedFileFixture& fixture, int64_t pathID, const char* name, bool withVulkan, std::string& error)
{
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> slices;
    slices.emplace_back(kShaderFixtureGLPlatform,
        WriteShaderProgramBlob({WriteSubProgramBlobEntry(ColorGLSLEntry(true)), WriteSubProgramBlobEntry(ColorGLSLEntry(false))}));
    if (withVulkan)
    {
        SubProgramBlobDescription vertex, fragment;
        if (!ColorVulkanEntry(true, vertex, error) || !ColorVulkanEntry(false, fragment, error))
            return false;
        slices.emplace_back(kShaderFixtureVulkanPlatform,
            WriteShaderProgramBlob({WriteSubProgramBlobEntry(vertex), WriteSubProgramBlobEntry(fragment)}));
    }
    const ShaderPlatformSliceArrays arrays = WriteShaderPlatformSlices(slices);
    const ShaderPlatformSlices view = arrays.View();

    Shader* shader = static_cast<Shader*>(CreateObjectOfType(Shader::GetClassTypeRecord()));
    // The stored "m_Name" of the named-object part; the shader's own name comes from its parse.
    shader->NamedObject::SetName(name);
    shader->GetStoredForm().SetParsedForm(MakeColorParsedForm(name, withVulkan));
    shader->GetStoredForm().m_ShaderIsBaked = true;
    shader->SetWrittenSlices(&view);
    fixture.AddObject(*shader, pathID);
    shader->SetWrittenSlices(nullptr);
    DestroyObjectInstance(shader);
    return true;
}
} // namespace

std::vector<std::vector<uint32_t>> GetShaderFixtureSpirvModules()
{
    return {std::vector<uint32_t>(std::begin(kUnlit_vert), std::end(kUnlit_vert)),
        std::vector<uint32_t>(std::begin(kUnlit_frag), std::end(kUnlit_frag))};
}

bool BuildShaderFixture(SerializedFileFixture& fixture, std::string& error)
{
    fixture.version = 17;
    fixture.typeTrees = true;
    if (!AddColorShader(fixture, 1, "Test/Color", true, error) || !AddColorShader(fixture, 2, "Test/GLOnly", false, error))
        return false;
    AddOldStateShader(fixture, 3);
    return true;
}

bool WriteShaderFixtureFile(const std::string& path, std::string& error)
{
    SerializedFileFixture fixture;
    if (!BuildShaderFixture(fixture, error))
        return false;
    if (!WriteSerializedFileToPath(fixture, core::string(path.c_str())))
    {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool WriteShaderFixtureFuzzSeeds(const std::string& folder, std::string& error)
{
    SerializedFileFixture fixture;
    if (!BuildShaderFixture(fixture, error))
        return false;
    const char* names[] = {"color", "glonly", "oldstate"};
    for (size_t i = 0; i < fixture.objects.size() && i < std::size(names); ++i)
    {
        for (const uint8_t selector : {uint8_t(0), uint8_t(2)})
        {
            const std::string path = folder + "/" + names[i] + (selector == 0 ? "-binary" : "-typechecked");
            std::ofstream file(path, std::ios::binary);
            file.put(char(selector));
            file.write(reinterpret_cast<const char*>(fixture.objects[i].data.data()), std::streamsize(fixture.objects[i].data.size()));
            if (!file)
            {
                error = "cannot write " + path;
                return false;
            }
        }
    }
    return true;
}
