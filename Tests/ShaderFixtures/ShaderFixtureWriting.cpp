/*
 * Turns GLSL text, SPIR-V modules and property values into the records of a fixture shader and
 * stores the finished shader in a file fixture. Blob entries are made per program stage, gathered
 * into one slice per platform and handed to AddFixtureShader together with a parsed form. The
 * form's sub-programs find their entries by index alone, so the order in which entries are pushed
 * into a slice must agree with the indices in the form. For the forms made here that is the vertex
 * entry at 0 and the fragment entry at 1, on both platforms.
 */
#include "Tests/ShaderFixtures/ShaderFixtureWriting.h"

#include <fstream>
#include <iterator>

#include "Runtime/GfxDevice/Programs/GpuProgramFactory.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/ProgramBlobWriter.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKBindingWord.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/Shaders/GUITexture.vert.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// Each set bit of the low eight becomes a channel bound to the input of the same number: 0xD gives
// {0, 0}, {2, 2} and {3, 3}. A mask of 0, which fragment entries pass, adds none.
void AddFixtureVertexChannels(SubProgramBlobDescription& entry, uint32_t sourceMask)
{
    entry.sourceMask = sourceMask;
    for (uint32_t channel = 0; channel < 8; ++channel)
    {
        if ((sourceMask & (1u << channel)) != 0)
            entry.channels.push_back({channel, channel});
    }
}

// Stands for a dependency while the depending shader is written: mapped to the path ID of the
// shader it names, so the reference is stored as (0, path ID).
constexpr int32_t kFixtureDependencyInstanceIDBase = 0x3f000000;
} // namespace

// `blobIndex` counts within the slice of the sub-program's own platform. A null keyword leaves the
// keyword bits as constructed, which makes the record the {} variant.
SerializedSubProgram MakeFixtureSubProgram(int32_t type, uint32_t blobIndex, const char* keyword)
{
    SerializedSubProgram subProgram;
    subProgram.m_GpuProgramType = type;
    subProgram.m_BlobIndex = blobIndex;
    if (keyword != nullptr)
        subProgram.m_KeywordBits.Enable(GetShaderKeywordIndex(keyword));
    return subProgram;
}

// The light keyword comes first when both are given; two nulls give an empty list, the {} variant.
std::vector<const char*> FixtureLightVariantKeywords(const char* lightKeyword, const char* keyword)
{
    std::vector<const char*> keywords;
    if (lightKeyword != nullptr)
        keywords.push_back(lightKeyword);
    if (keyword != nullptr)
        keywords.push_back(keyword);
    return keywords;
}

SerializedPass MakeFixtureAlwaysPass()
{
    SerializedPass pass;
    pass.m_State.zTest = SerializedShaderFloatValue(8.0f);
    pass.m_State.culling = SerializedShaderFloatValue(0.0f);
    pass.m_State.m_Tags.tags[GetShaderTagID("LIGHTMODE")] = GetShaderTagID("Always");
    // The mask has one bit per stage number, the same numbers that index m_Programs: bits 1 and 2,
    // so 6. It must name the stages the loop below fills.
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    for (int stage = 1; stage <= 2; ++stage)
    {
        // Stages count from 1 but blob entries from 0: the vertex stage (1) reads entry 0, the
        // fragment stage (2) entry 1. Both platforms use the same number because each has a blob
        // of its own.
        const uint32_t entry = uint32_t(stage - 1);
        pass.m_Programs[stage].m_SubPrograms.push_back(MakeFixtureSubProgram(kShaderFixtureGLSLProgramType, entry, nullptr));
        pass.m_Programs[stage].m_SubPrograms.push_back(MakeFixtureSubProgram(kGpuProgramTypeVulkan, entry, nullptr));
    }
    return pass;
}

namespace
{
bool WriteFixtureFuzzSeed(const std::string& path, uint8_t selector, const std::vector<uint8_t>& bytes, std::string& error)
{
    std::ofstream file(path, std::ios::binary);
    file.put(char(selector));
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A failed open leaves the stream in a failed state that the two writes do not clear, so this
    // one test catches it too.
    if (!file)
        error = "cannot write " + path;
    return bool(file);
}
} // namespace

// The second seed is written only when the first succeeded, so `error` names the first path that
// failed. With selector 0 and bit 2 the files start with the bytes 0 and 2.
bool WriteFixtureFuzzSeedPair(const std::string& folder, const std::string& name, uint8_t selector, uint8_t typeCheckedBit,
    const std::vector<uint8_t>& bytes, std::string& error)
{
    return WriteFixtureFuzzSeed(folder + "/" + name + "-binary", selector, bytes, error) &&
        WriteFixtureFuzzSeed(folder + "/" + name + "-typechecked", uint8_t(selector | typeCheckedBit), bytes, error);
}

SubProgramBlobDescription MakeFixtureGLSLEntry(const std::string& text, const char* keyword, uint32_t sourceMask,
    const std::vector<SubProgramBlobParam>& looseParams)
{
    SubProgramBlobDescription entry;
    entry.type = uint32_t(kShaderFixtureGLSLProgramType);
    if (keyword != nullptr)
        entry.keywords.push_back(keyword);
    // The text is copied without a terminating zero.
    entry.code.assign(text.begin(), text.end());
    AddFixtureVertexChannels(entry, sourceMask);
    // The group is added even when `looseParams` is empty, so that group 0 is the unnamed one in
    // every GLSL entry.
    SubProgramBlobGroup loose;
    loose.params = looseParams;
    entry.groups.push_back(loose);
    return entry;
}

uint32_t FixtureVulkanBlockWord(uint32_t set, bool vertexStage)
{
    return MakeBindingWord(set, 0, vertexStage ? kBindingStageVertex : kBindingStageFragment);
}

bool MakeFixtureVulkanEntry(const std::vector<uint32_t>& vertexModule, const std::vector<uint32_t>& fragmentModule,
    const char* keyword, uint32_t sourceMask, const std::vector<FixtureVulkanBlock>& blocks, SubProgramBlobDescription& entry,
    std::string& error)
{
    // Whatever the caller's entry held is dropped, so one variable can serve for several calls.
    // After a failure it holds just the type and the keyword.
    entry = SubProgramBlobDescription {};
    entry.type = uint32_t(kGpuProgramTypeVulkan);
    if (keyword != nullptr)
        entry.keywords.push_back(keyword);
    ProgramBlobStages stages;
    // The program blob counts its stages from 0, unlike the pass's m_Programs, where vertex is 1
    // and fragment 2.
    stages[0] = vertexModule;
    stages[1] = fragmentModule;
    const std::vector<uint8_t> program = WriteProgramBlob(0, stages);
    // An empty result is how the blob writer reports a module it could not encode.
    if (program.empty())
    {
        error = "a SPIR-V module of the shader fixtures does not encode as SMOL-V";
        return false;
    }
    entry.code = program;
    AddFixtureVertexChannels(entry, sourceMask);
    // The empty unnamed group takes place 0, as in a GLSL entry, and the uniform blocks follow
    // from 1.
    entry.groups.push_back(SubProgramBlobGroup {});
    for (const FixtureVulkanBlock& block : blocks)
    {
        entry.groups.push_back(block.group);
        // The binding carries the same name as the group just added, which ties the buffer's
        // layout to its binding word.
        entry.bindings.push_back({block.group.name, 1, block.bindWord, 0});
    }
    return true;
}

namespace
{
// The GUI texture's vertex stage: position, colour and uv0 through the built-in matrices.
constexpr const char* kFixtureGUITextureVertexGLSL = R"(#ifdef VERTEX
#version 330
)" QUELT_FIXTURE_GLSL_MATRICES R"(in vec4 in_POSITION0;
in vec4 in_COLOR0;
in vec2 in_TEXCOORD0;
out vec4 vs_COLOR0;
out vec2 vs_TEXCOORD0;
void main()
{
)" QUELT_FIXTURE_GLSL_POSITION_TO_CLIP R"(    vs_COLOR0 = in_COLOR0;
    vs_TEXCOORD0 = in_TEXCOORD0;
}
#endif
)";
} // namespace

// The GLSL slice is appended before the Vulkan entries are made, so after a failure `slices`
// already holds it. Each slice gets its vertex entry first and its fragment entry second, as
// MakeFixtureAlwaysPass expects.
bool MakeFixtureGUITextureStageSlices(const char* fragmentGLSL, const std::vector<uint32_t>& fragmentModule, const char* textureName,
    std::vector<FixtureSlice>& slices, std::string& error, const SubProgramBlobGroup* fragmentValues)
{
    // Position (0), colour (2) and uv0 (3): the GUI texture's static vertex layout.
    constexpr uint32_t kChannels = 0xDu;
    // A 2D texture binding without a sampler of its own.
    constexpr uint32_t kTextureExtra = 0xFFFFFF02u;
    // The last field of a GLSL value is its position in this list (0, 1), whereas in the Vulkan
    // block below it is a byte offset (0, 64).
    std::vector<SubProgramBlobParam> matrices = {{"quelt_ObjectToWorld", 0, 4, 4, 1, 0, 0}, {"quelt_MatrixVP", 0, 4, 4, 1, 0, 1}};
    if (fragmentValues != nullptr)
    {
        // Each value is copied because its index is rewritten: the first one after the two
        // matrices gets 2, the next 3. The caller's group keeps its byte offsets, which the Vulkan
        // block needs.
        for (SubProgramBlobParam value : fragmentValues->params)
        {
            value.index = uint32_t(matrices.size());
            matrices.push_back(value);
        }
    }
    FixtureSlice gl {kShaderFixtureGLPlatform, {}};
    for (const bool vertexStage : {true, false})
    {
        // Both entries hold the whole text, vertex and fragment stage; they differ in the
        // channels, which only the vertex entry lists.
        SubProgramBlobDescription entry = MakeFixtureGLSLEntry(std::string(kFixtureGUITextureVertexGLSL) + fragmentGLSL, nullptr,
            vertexStage ? kChannels : 0u, matrices);
        entry.bindings.push_back({textureName, 0, 0, kTextureExtra});
        gl.second.push_back(entry);
    }
    slices.push_back(gl);

    FixtureVulkanBlock block;
    block.group.name = "GUITextureVertex";
    // Two 4x4 float matrices of 64 bytes each, the second starting at byte 64.
    block.group.size = 128;
    block.group.params = {{"quelt_ObjectToWorld", 0, 4, 4, 1, 0, 0}, {"quelt_MatrixVP", 0, 4, 4, 1, 0, 64}};
    block.bindWord = FixtureVulkanBlockWord(0, true);
    std::vector<FixtureVulkanBlock> blocks = {block};
    if (fragmentValues != nullptr)
    {
        FixtureVulkanBlock values;
        values.group = *fragmentValues;
        // Set 0 holds the vertex block and set 1 the texture, so the fragment values go to set 2.
        // The sets must match those declared in the SPIR-V modules.
        values.bindWord = FixtureVulkanBlockWord(2, false);
        blocks.push_back(values);
    }
    FixtureSlice vulkan {kShaderFixtureVulkanPlatform, {}};
    for (const bool vertexStage : {true, false})
    {
        SubProgramBlobDescription entry;
        if (!MakeFixtureVulkanEntry(std::vector<uint32_t>(std::begin(kGUITexture_vert), std::end(kGUITexture_vert)),
                fragmentModule, nullptr, vertexStage ? kChannels : 0u, blocks, entry, error))
            return false;
        entry.bindings.push_back({textureName, 0, MakeBindingWord(1, 0, kBindingStageFragment), kTextureExtra});
        vulkan.second.push_back(entry);
    }
    slices.push_back(vulkan);
    return true;
}

// The pass refers to blob entries 0 and 1 of both platforms, so the form fits slices laid out as
// MakeFixtureGUITextureStageSlices makes them. Only the blend state of target 0 is set. The caller
// holds the new form until it hands it to AddFixtureShader.
SerializedShader* MakeFixtureTexturedPassForm(const char* textureName, const char* defaultTexture, float sourceBlend,
    float destinationBlend)
{
    SerializedShader* shader = SerializedShader::Create();
    SerializedProperty texture;
    texture.m_Name = textureName;
    texture.m_Description = "Texture";
    texture.m_Type = kSerializedPropertyTexture;
    texture.m_DefTexture.m_DefaultName = defaultTexture;
    texture.m_DefTexture.m_TexDim = 2;
    shader->m_PropInfo.m_Props.push_back(texture);
    SerializedSubShader subShader;
    SerializedPass pass = MakeFixtureAlwaysPass();
    pass.m_State.zWrite = SerializedShaderFloatValue(0.0f);
    pass.m_State.rtBlend[0].srcBlend = SerializedShaderFloatValue(sourceBlend);
    pass.m_State.rtBlend[0].destBlend = SerializedShaderFloatValue(destinationBlend);
    subShader.m_Passes.push_back(pass);
    shader->m_SubShaders.push_back(subShader);
    return shader;
}

SerializedProperty MakeFixtureProperty(const char* name, const char* description, int32_t type, float x, float y, float z, float w)
{
    SerializedProperty property;
    property.m_Name = name;
    property.m_Description = description;
    property.m_Type = type;
    property.m_DefValue[0] = x;
    property.m_DefValue[1] = y;
    property.m_DefValue[2] = z;
    property.m_DefValue[3] = w;
    return property;
}

void AddFixtureColorAndTextureProperties(SerializedShader& shader)
{
    const auto property = [](const char* name, const char* description, int32_t type) {
        SerializedProperty made;
        made.m_Name = name;
        made.m_Description = description;
        made.m_Type = type;
        // For the colour this is opaque white; the texture property gets the same four ones,
        // though its default is the texture named below.
        for (float& value : made.m_DefValue)
            value = 1.0f;
        return made;
    };
    shader.m_PropInfo.m_Props.push_back(property("_Color", "Colour", kSerializedPropertyColor));
    SerializedProperty texture = property("_MainTex", "Texture", kSerializedPropertyTexture);
    texture.m_DefTexture.m_DefaultName = "white";
    texture.m_DefTexture.m_TexDim = 2;
    shader.m_PropInfo.m_Props.push_back(texture);
}

// The shader object exists only for the write: it is created, filled, added to the fixture and
// destroyed here. The parsed form now belongs to it, so a form cannot be passed twice.
void AddFixtureShader(SerializedFileFixture& fixture, int64_t pathID, const char* name, SerializedShader* parsedForm,
    const std::vector<FixtureSlice>& slices, const std::vector<int64_t>& dependencyPathIDs)
{
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> blobs;
    for (const FixtureSlice& slice : slices)
    {
        std::vector<std::vector<uint8_t>> entries;
        // An entry's place in the slice becomes the blob index that the sub-programs refer to.
        for (const SubProgramBlobDescription& entry : slice.second)
            entries.push_back(WriteSubProgramBlobEntry(entry));
        blobs.emplace_back(slice.first, WriteShaderProgramBlob(entries));
    }
    const ShaderPlatformSliceArrays arrays = WriteShaderPlatformSlices(blobs);
    const ShaderPlatformSlices view = arrays.View();

    Shader* shader = static_cast<Shader*>(CreateObjectOfType(Shader::GetClassTypeRecord()));
    // The stored "m_Name" of the named-object part; the shader's own name comes from its parse.
    shader->NamedObject::SetName(name);
    shader->GetStoredForm().SetParsedForm(parsedForm);
    shader->GetStoredForm().m_ShaderIsBaked = true;
    for (const int64_t dependency : dependencyPathIDs)
    {
        const int32_t standIn = kFixtureDependencyInstanceIDBase + int32_t(dependency);
        fixture.MapReference(standIn, 0, dependency);
        ShaderReference reference;
        reference.m_InstanceID = standIn;
        shader->GetStoredForm().m_Dependencies.push_back(reference);
    }
    // The slices are lent as a pointer to a local, so they are set just for AddObject and taken
    // back before the object is destroyed.
    shader->SetWrittenSlices(&view);
    fixture.AddObject(*shader, pathID);
    shader->SetWrittenSlices(nullptr);
    DestroyObjectInstance(shader);
}
