// Program objects and their creation from program blobs: the expression-text decoding, the
// binding word, the specialization values, and on lavapipe (validation on) the modules, layouts,
// specialization entries, push-constant block and framebuffer inputs a blob and its parameter
// description give, and the placeholders every kind of bad input gives.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Programs/GpuProgramFactory.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/Programs/GpuProgramsVK.h"
#include "Runtime/GfxDevice/vulkan/Programs/GraphicsProgramVK.h"
#include "Runtime/GfxDevice/vulkan/Programs/SmolV.h"
#include "Runtime/GfxDevice/vulkan/Programs/SpirvPushConstants.h"
#include "Runtime/GfxDevice/vulkan/Programs/SpirvVertexInputs.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/ColorRenderPass.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/ProgramBlobWriter.h"
#include "Runtime/GfxDevice/vulkan/Programs/Tests/ProgramTestSupport.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/ScopedVulkanEntry.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/SpirvTestModules.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/VulkanValidationFixture.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKBindingWord.h"
#include "Runtime/GfxDevice/vulkan/Context/VKDeviceDescription.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"

namespace
{
// Builds the result from a pointer and a size, so decoded zero bytes are kept and take part in the
// comparison.
std::string Decoded(const char* text)
{
    const core::string decoded = DecodeExpressionText(text, std::strlen(text));
    return std::string(decoded.c_str(), decoded.size());
}
} // namespace

TEST(DecodeExpressionText, EscapedBase64Table)
{
    struct Case
    {
        const char* text;
        std::string bytes;
    };
    // A base64 digit carries 6 bits, so three digits give 18 bits and two whole bytes, while a
    // single digit gives none. The rows with X cover the escapes, which have to be resolved before
    // digits are counted.
    const Case cases[] = {
        {"QUJD", "ABC"},
        {"QUI", "AB"},
        {"QUIXCXC", "AB"},
        // "/+=" after unescaping: one byte from the two digits, the "=" ends the text.
        {"XBXAXC", std::string(1, '\xFF')},
        // XX is one X: "YXY" gives two bytes; reading XX as two digits would give three.
        {"YXXY", "av"},
        {"Q", ""},
        {"", ""},
        // Characters outside the alphabet are skipped; "=" ends the decoding.
        {"QU*JD", "ABC"},
        {"QUJDXCQUJD", "ABC"},
        // A lone X at the end escapes nothing.
        {"QUJDX", "ABC"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Decoded(c.text), c.bytes) << c.text;
}

TEST(DecodeExpressionText, ReadsBackWhatTheBlobWriterEncodes)
{
    // Every byte value occurs, zero included, so the round trip covers text that needs escapes as
    // well as plain digits.
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    // Lengths 0 to 3 cover an empty input, both incomplete groups of three bytes and one full
    // group. 255 is 85 full groups, and 256 leaves one byte over.
    for (size_t length : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(255), size_t(256)})
    {
        const std::string bytes = all.substr(0, length);
        EXPECT_EQ(Decoded(EncodeExpressionText(bytes).c_str()), bytes) << length;
    }
    EXPECT_EQ(Decoded(EncodeExpressionText("threshold > 0.5").c_str()), "threshold > 0.5");
}

TEST(BindingWord, FieldsStagesAndBufferTypes)
{
    // Set 2, binding 5, the vertex and geometry stages, texel kind 1, the storage flag and the
    // record flag. The fields are read back one by one, so an overlap between two of them would
    // show. In record form the same word gives 1 + 0x22 + 0x40 + 0x80 + 0x400 = 0x4E3.
    const uint32_t word = MakeBindingWord(2, 5, kBindingStageVertex | kBindingStageGeometry, 1, true) | kBindingWordRecordFlag;
    EXPECT_EQ(BindingWordBinding(word), 5u);
    EXPECT_EQ(BindingWordSet(word), 2u);
    EXPECT_EQ(BindingWordTexelKind(word), 1u);
    EXPECT_TRUE(BindingWordHasStorageFlag(word));
    EXPECT_EQ(BindingWordShaderStages(word), VkShaderStageFlags(VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_GEOMETRY_BIT));
    EXPECT_EQ(BindingWordPipelineStages(word),
        VkPipelineStageFlags(VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_GEOMETRY_SHADER_BIT));
    // No stage bit at all stands for compute, so a word made with stages 0 is not a binding
    // without a stage.
    EXPECT_EQ(BindingWordShaderStages(MakeBindingWord(0, 0, 0)), VkShaderStageFlags(VK_SHADER_STAGE_COMPUTE_BIT));
    EXPECT_EQ(BindingWordPipelineStages(MakeBindingWord(0, 0, 0)), VkPipelineStageFlags(VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT));
    // Record form: bit 0 from bit 31, stages, storage flag, view kind, set.
    EXPECT_EQ(BindingWordRecordFlags(word), uint16_t(1u | (0x11u << 1) | (1u << 6) | (1u << 7) | (2u << 9)));

    // The tables take sets 0 to 3 and bindings 0 to 15; the next two lines go one past each limit.
    EXPECT_TRUE(BindingWordFitsTables(MakeBindingWord(3, 15, 0)));
    EXPECT_FALSE(BindingWordFitsTables(MakeBindingWord(3, 16, 0)));
    EXPECT_FALSE(BindingWordFitsTables(MakeBindingWord(4, 0, 0)));

    // The layout's type decides; the word only when no layout type is known.
    struct Case
    {
        uint32_t texelKind;
        bool storage;
        // The descriptor type found in a layout, or -1 when there is none to consult.
        int32_t layoutType;
        VkDescriptorType expected;
    };
    // In the rows without a usable layout type, texel kind 0 gives a storage buffer with or
    // without the flag, and the flag separates uniform from storage texel buffers for kind 1. In
    // the rows with a buffer type that type wins, even against the flag.
    const Case cases[] = {
        {0, false, -1, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER},
        {0, true, -1, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER},
        {1, false, -1, VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER},
        {2, true, -1, VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER},
        // A random-write texel buffer without the storage flag: its layout says storage texel.
        {1, false, VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER, VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER},
        // A structured random-write target carries the flag but is a storage buffer.
        {0, true, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER},
        {1, true, VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER, VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER},
        {0, false, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC},
        // A non-buffer layout type gives no guidance.
        {1, true, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveBufferDescriptorType(MakeBindingWord(0, 1, kBindingStageFragment, c.texelKind, c.storage), c.layoutType), c.expected)
            << c.texelKind << " " << c.storage << " " << c.layoutType;
}

TEST(GraphicsProgramVK, SpecializationValuesFollowTheBitsBelowTheValueCount)
{
    GraphicsProgramVK program(false);
    // Starts the three values at 7, so a slot that is skipped shows up whether 0 or 1 was due.
    program.m_SpecializationValues.resize_initialized(3, 7u);
    // Bits 0 and 2 set the first and third values. Bit 5 lies past the three values and must be
    // ignored, neither written out of bounds nor growing the array.
    program.SetSpecializationValues((1u << 5) | (1u << 2) | 1u);
    ASSERT_EQ(program.m_SpecializationValues.size(), 3u);
    EXPECT_EQ(program.m_SpecializationValues[0], 1u);
    EXPECT_EQ(program.m_SpecializationValues[1], 0u);
    EXPECT_EQ(program.m_SpecializationValues[2], 1u);
    // Only the bit out of range is set now, so the earlier ones must go back to 0: each call
    // rewrites every value.
    program.SetSpecializationValues(1u << 5);
    for (uint32_t value : program.m_SpecializationValues)
        EXPECT_EQ(value, 0u);
}

TEST(GraphicsProgramVK, FragmentStageWithoutColorFollowsBlobFlagsAndTheQualcommFlag)
{
    VKCapabilities& vk = GetVulkanCapabilities();
    // The capabilities are shared by the whole process, so the flag is saved here and put back
    // after the loop.
    const bool wasQualcomm = vk.isQualcomm;
    const VkShaderModule none[kVKProgramStageCount] = {};
    const VkPipelineShaderStageCreateInfo stages[kVKProgramStageCount] = {};
    struct Case
    {
        uint32_t flags;
        bool qualcomm;
        bool keeps;
    };
    // Flag 1 or flag 2 alone keeps the stage and flag 4 does not. On a Qualcomm device it is kept
    // even with no flag set.
    const Case cases[] = {{0, false, false}, {1, false, true}, {2, false, true}, {4, false, false}, {0, true, true}};
    for (const Case& c : cases)
    {
        vk.isQualcomm = c.qualcomm;
        // A full program without a device owns nothing to destroy.
        GraphicsProgramVK program(VK_NULL_HANDLE, stages, none, c.flags, kBindingWordNone);
        EXPECT_EQ(program.KeepsFragmentStageWithoutColor(), c.keeps) << c.flags << " " << c.qualcomm;
    }
    vk.isQualcomm = wasQualcomm;
}

TEST(ProgramBlobStreams, ZeroPaddingToFourBytesDecodesAndAnythingElseDoesNot)
{
    const std::vector<uint32_t> words = LoadTestShaderModule("SolidColor.frag");
    ASSERT_FALSE(words.empty());
    std::vector<uint8_t> stream;
    ASSERT_TRUE(smolv::Encode(words.data(), words.size() * 4, stream));
    std::vector<uint32_t> out(words.size());
    // Filling a stream up to a multiple of four takes at most three bytes, so padding of 0 to 3
    // decodes and a fourth zero byte is refused.
    for (size_t pad = 0; pad <= 4; ++pad)
    {
        std::vector<uint8_t> padded = stream;
        padded.resize(stream.size() + pad, 0);
        EXPECT_EQ(smolv::Decode(padded.data(), padded.size(), out.data(), out.size() * 4), pad <= 3) << pad;
    }
    std::vector<uint8_t> junk = stream;
    // One extra byte is within the permitted padding length, but it is not zero, so the contents
    // of the padding count as well as its length.
    junk.push_back(1);
    EXPECT_FALSE(smolv::Decode(junk.data(), junk.size(), out.data(), out.size() * 4));
}

namespace
{
// Casts the factory's result to the concrete program type. The caller owns the program and has to
// delete it.
GraphicsProgramVK* Create(const std::vector<uint8_t>& blob, const TestParameters& parameters)
{
    return static_cast<GraphicsProgramVK*>(CreateVulkanGpuProgram(blob.data(), blob.size(), parameters.tables));
}

// What the layout creations were given, in call order.
struct RecordedLayout
{
    std::vector<uint32_t> bindings;
    std::vector<VkDescriptorType> types;
};
// The recorders are plain functions given to the entry hooks, so what they see goes into globals.
// A test that counts the layouts clears the list before it creates a program.
std::vector<RecordedLayout> g_RecordedLayouts;
VkPipelineLayoutCreateInfo g_RecordedPipelineLayout;
VkPushConstantRange g_RecordedRange;

VKAPI_ATTR VkResult VKAPI_CALL RecordSetLayout(VkDevice, const VkDescriptorSetLayoutCreateInfo* info, const VkAllocationCallbacks*,
    VkDescriptorSetLayout*)
{
    RecordedLayout layout;
    // Copied element by element, because the create info and its arrays belong to the caller and
    // need not exist after the call.
    for (uint32_t i = 0; i < info->bindingCount; ++i)
    {
        layout.bindings.push_back(info->pBindings[i].binding);
        layout.types.push_back(info->pBindings[i].descriptorType);
    }
    g_RecordedLayouts.push_back(layout);
    return VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL RecordPipelineLayout(VkDevice, const VkPipelineLayoutCreateInfo* info, const VkAllocationCallbacks*,
    VkPipelineLayout*)
{
    // A shallow copy: its counts can be read later, but its pointers may no longer lead anywhere.
    // The push-constant range is therefore copied by value on the next line, or zeroed when there
    // is none.
    g_RecordedPipelineLayout = *info;
    g_RecordedRange = info->pushConstantRangeCount != 0 ? info->pPushConstantRanges[0] : VkPushConstantRange {};
    return VK_SUCCESS;
}

class GpuProgramsVKTest : public VulkanValidationTest
{
};
} // namespace

// Checks a whole program object against its description: modules and stages, what each set layout
// was created with, the per-set tables, the pipeline layout and the constant size per draw.
TEST_F(GpuProgramsVKTest, VertexAndFragmentStagesGiveTwoModulesAndAThreeSetLayoutWithAnEmptySetOne)
{
    ScopedPushConstantMode mode(0);
    TestParameters parameters = VertexFragmentParameters();
    // Two textures of set 0 given out of order: the layout lists them sorted.
    parameters.AddTexture("_SecondTex", MakeBindingWord(0, 3, kBindingStageFragment));
    // Binding 1 is added after binding 3, yet the recorded layout must list 0, 1, 3, with binding
    // 0 being the vertex block.
    parameters.AddTexture("_FirstTex", MakeBindingWord(0, 1, kBindingStageFragment));
    const std::vector<uint8_t> blob = WriteProgramBlob(0, VertexFragmentStages());
    ASSERT_FALSE(blob.empty());

    ScopedVulkanEntry<vkCreateShaderModule> modules;
    ScopedVulkanEntry<vkCreateDescriptorSetLayout> layouts;
    ScopedVulkanEntry<vkCreatePipelineLayout> pipelineLayouts;
    g_RecordedLayouts.clear();
    layouts.Observe(&RecordSetLayout);
    pipelineLayouts.Observe(&RecordPipelineLayout);
    GraphicsProgramVK* program = Create(blob, parameters);
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->IsSupported());
    EXPECT_FALSE(program->IsPlaceholder());
    // 0 goes with a usable program here; the refused programs further down carry 1.
    EXPECT_EQ(program->m_DeviceValue, 0);

    EXPECT_EQ(modules.Calls(), 2);
    EXPECT_NE(program->GetModule(0), VK_NULL_HANDLE);
    EXPECT_NE(program->GetModule(1), VK_NULL_HANDLE);
    EXPECT_EQ(program->GetStage(0).stage, VK_SHADER_STAGE_VERTEX_BIT);
    EXPECT_EQ(program->GetStage(1).stage, VK_SHADER_STAGE_FRAGMENT_BIT);
    EXPECT_STREQ(program->GetStage(1).pName, "main");
    // Stages without code keep a null module and a zeroed create info, so sType 0 marks an absent
    // stage.
    for (int stage = 2; stage < kVKProgramStageCount; ++stage)
    {
        EXPECT_EQ(program->GetModule(stage), VK_NULL_HANDLE) << stage;
        EXPECT_EQ(program->GetStage(stage).sType, VkStructureType(0)) << stage;
    }

    ASSERT_EQ(layouts.Calls(), 3);
    EXPECT_EQ(program->GetSetCount(), 3u);
    ASSERT_EQ(g_RecordedLayouts.size(), 3u);
    EXPECT_EQ(g_RecordedLayouts[0].bindings, (std::vector<uint32_t> {0, 1, 3}));
    EXPECT_EQ(g_RecordedLayouts[0].types, (std::vector<VkDescriptorType> {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC,
                                              VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER}));
    // Set 1 exists just to keep set 2 at its position, so its layout is created with no bindings.
    EXPECT_TRUE(g_RecordedLayouts[1].bindings.empty());
    EXPECT_EQ(g_RecordedLayouts[2].types, (std::vector<VkDescriptorType> {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC}));
    for (uint32_t set = 0; set < 3; ++set)
        EXPECT_NE(program->GetSet(set).layout, VK_NULL_HANDLE) << set;
    EXPECT_EQ(program->GetSet(3).layout, VK_NULL_HANDLE);
    for (int32_t type : program->GetSet(1).bindingTypes)
        EXPECT_EQ(type, -1);
    EXPECT_EQ(program->GetSet(0).bindingTypes[3], VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER);
    // The two textures at bindings 1 and 3. The uniform buffer is counted under its own type.
    EXPECT_EQ(program->GetSet(0).typeCounts[VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER], 2u);
    EXPECT_EQ(program->GetSet(0).highestBinding, 3u);

    // Mode 0: no push-constant block, even though the fragment block would fit.
    EXPECT_EQ(pipelineLayouts.Calls(), 1);
    // All three positions are passed on, the empty one included.
    EXPECT_EQ(g_RecordedPipelineLayout.setLayoutCount, 3u);
    EXPECT_EQ(g_RecordedPipelineLayout.pushConstantRangeCount, 0u);
    EXPECT_NE(program->GetPipelineLayout(), VK_NULL_HANDLE);
    EXPECT_EQ(program->GetPushConstantWord(), kBindingWordNone);
    EXPECT_EQ(program->GetPushConstantBuffer(), -1);

    const VkDeviceSize alignment = GetVulkanCapabilities().limits->minUniformBufferOffsetAlignment;
    // Each block is rounded up by itself before adding. With an alignment of 256 the blocks of 16
    // and 20 bytes take 256 + 256 = 512, while with 16 they take 16 + 32 = 48.
    const uint32_t expected = uint32_t((16 + alignment - 1) / alignment * alignment + (20 + alignment - 1) / alignment * alignment);
    EXPECT_EQ(program->m_PerDrawConstantSize, expected);
    // The program's Vulkan objects have to go before the fixture takes the device down.
    delete program;
}

TEST_F(GpuProgramsVKTest, TheBuiltInConstantBufferIndicesBecomeTheProgramsSlotsAndItsBuiltInMask)
{
    ScopedPushConstantMode mode(0);
    TestParameters parameters = VertexFragmentParameters();
    // Slots 0 and 7 both name constant buffer 1, slot 2 names buffer 0, and -1 means absent. The
    // mask has a bit per slot in use, not per buffer: 1 + 4 + 128 = 0x85. Buffer index 0 counts as
    // present.
    const int32_t builtins[kGpuProgramBuiltinBufferCount] = {1, -1, 0, -1, -1, -1, -1, 1};
    std::memcpy(parameters.tables.m_BuiltinConstantBuffers, builtins, sizeof(builtins));
    GraphicsProgramVK* program = Create(WriteProgramBlob(0, VertexFragmentStages()), parameters);
    ASSERT_NE(program, nullptr);
    ASSERT_FALSE(program->IsPlaceholder());
    for (int i = 0; i < kGpuProgramBuiltinBufferCount; ++i)
        EXPECT_EQ(program->m_DeviceSlots[i], builtins[i]) << i;
    EXPECT_EQ(program->m_BuiltinMask, 0x85u);
    delete program;

    // Without built-in buffers: every slot absent, no bit.
    GraphicsProgramVK* plain = Create(WriteProgramBlob(0, VertexFragmentStages()), VertexFragmentParameters());
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->m_BuiltinMask, 0u);
    delete plain;
}

// The counterpart of the test with mode 0: the same stages and description, but the fragment block
// leaves its descriptor set and becomes the push-constant range.
TEST_F(GpuProgramsVKTest, PushConstantModeTurnsTheSmallFragmentBlockIntoTheRangeAndDropsItsBinding)
{
    ScopedPushConstantMode mode(1);
    const TestParameters parameters = VertexFragmentParameters();
    const std::vector<uint8_t> blob = WriteProgramBlob(0, VertexFragmentStages());
    ScopedVulkanEntry<vkCreatePipelineLayout> pipelineLayouts;
    pipelineLayouts.Observe(&RecordPipelineLayout);
    GraphicsProgramVK* program = Create(blob, parameters);
    ASSERT_TRUE(program->IsSupported());
    // Index 1 is the fragment block in the description's list of constant buffers. The word on the
    // next line is that buffer's original binding, which stays known although no set contains it
    // any more.
    EXPECT_EQ(program->GetPushConstantBuffer(), 1);
    EXPECT_EQ(program->GetPushConstantWord(), uint32_t(parameters.tables.m_ConstantBuffers[1].m_BindIndex));
    // The program keeps the declared 20 bytes, while the range given to Vulkan is rounded up to a
    // multiple of 16: (20 + 15) / 16 x 16 = 32.
    EXPECT_EQ(program->m_PushConstantSize, 20u);
    // Set 2 held only the block: the layout ends at set 0.
    EXPECT_EQ(program->GetSetCount(), 1u);
    EXPECT_EQ(g_RecordedPipelineLayout.pushConstantRangeCount, 1u);
    EXPECT_EQ(g_RecordedRange.offset, 0u);
    EXPECT_EQ(g_RecordedRange.size, 32u);
    // The fragment stage alone, since no other stage reads the block.
    EXPECT_EQ(g_RecordedRange.stageFlags, VkShaderStageFlags(VK_SHADER_STAGE_FRAGMENT_BIT));
    delete program;
}

// A texture's name decides whether its binding becomes an input attachment, and the character
// after the prefix decides whether it also fills an entry in the framebuffer-input table.
TEST_F(GpuProgramsVKTest, FramebufferInputTexturesBecomeInputAttachments)
{
    ScopedPushConstantMode mode(0);
    TestParameters parameters = VertexFragmentParameters();
    // Exactly the prefix and one character: an input attachment without an input entry.
    parameters.AddTexture("hlslcc_fbinput0", MakeBindingWord(1, 0, kBindingStageFragment));
    // Index 3 at binding 2: the table is indexed by the number in the name and stores the binding,
    // so the two differ here on purpose.
    parameters.AddTexture("hlslcc_fbinput_3", MakeBindingWord(1, 2, kBindingStageFragment) | kBindingWordRecordFlag);
    // The 9 lies outside the inputs 0 to 8, so this texture gets its descriptor type but no table
    // entry.
    parameters.AddTexture("hlslcc_fbinput_9", MakeBindingWord(1, 4, kBindingStageFragment));
    parameters.AddTexture("_MainTex", MakeBindingWord(1, 1, kBindingStageFragment));
    GraphicsProgramVK* program = Create(WriteProgramBlob(0, VertexFragmentStages()), parameters);
    ASSERT_TRUE(program->IsSupported());
    const VKProgramSetSlot& set = program->GetSet(1);
    EXPECT_EQ(set.bindingTypes[0], VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT);
    EXPECT_EQ(set.bindingTypes[1], VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER);
    EXPECT_EQ(set.bindingTypes[2], VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT);
    EXPECT_EQ(set.bindingTypes[4], VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT);
    // All three prefixed names count here, whether or not they have a table entry.
    EXPECT_EQ(set.typeCounts[VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT], 3u);
    // Only "_3" names an input 0-8.
    EXPECT_EQ(program->m_FramebufferInputCount, 4u);
    // The count of 4 reaches up to the highest index used, so the entries below it exist but are
    // empty, which flags of 0 show.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(program->m_FramebufferInputs[i].flags, 0u) << i;
    EXPECT_EQ(program->m_FramebufferInputs[3].binding, 2u);
    EXPECT_EQ(program->m_FramebufferInputs[3].flags,
        BindingWordRecordFlags(MakeBindingWord(1, 2, kBindingStageFragment) | kBindingWordRecordFlag));
    delete program;
}

// The second argument of AddExpression is the slot, which serves as constant id, as bit in the
// stage masks and as index into the value array. The third says which stages receive the constant.
TEST_F(GpuProgramsVKTest, ExpressionsBecomeSpecializationEntriesAndInputsFindTheirMembers)
{
    ScopedPushConstantMode mode(0);
    TestParameters parameters = VertexFragmentParameters();
    parameters.AddExpression("threshold > 0.5", 0, kBindingStageFragment);
    parameters.AddExpression("1 < 2", 1, kBindingStageVertex);
    // No stage takes slot 2, so it appears in no mask. It still has its place in the value array,
    // which keeps slot 3 at offset 12.
    parameters.AddExpression("threshold < 0.0", 2, 0);
    parameters.AddExpression("2 < 1", 3, kBindingStageFragment);
    GraphicsProgramVK* program = Create(WriteProgramBlob(0, VertexFragmentStages()), parameters);
    ASSERT_TRUE(program->IsSupported());
    ASSERT_EQ(program->m_Expressions.size(), 4u);
    for (ShaderExpression* expression : program->m_Expressions)
        EXPECT_NE(expression, nullptr);
    EXPECT_EQ(program->m_SpecializationValues.size(), 4u);
    // Fragment expressions sit in slots 0 and 3, so the mask is 1 + 8 = 9. The vertex stage has
    // slot 1 alone, which is 2.
    EXPECT_EQ(program->m_StageExpressionMasks[1], 0x9u);
    EXPECT_EQ(program->m_StageExpressionMasks[0], 0x2u);

    const VkSpecializationInfo* fragment = program->GetStage(1).pSpecializationInfo;
    ASSERT_NE(fragment, nullptr);
    ASSERT_EQ(fragment->mapEntryCount, 2u);
    EXPECT_EQ(fragment->pMapEntries[0].constantID, 0u);
    EXPECT_EQ(fragment->pMapEntries[0].offset, 0u);
    EXPECT_EQ(fragment->pMapEntries[0].size, 4u);
    // Slot 3 is the stage's second entry, but its id and its offset of 3 x 4 = 12 follow the slot
    // and not the position in the entry list.
    EXPECT_EQ(fragment->pMapEntries[1].constantID, 3u);
    EXPECT_EQ(fragment->pMapEntries[1].offset, 12u);
    EXPECT_EQ(fragment->pMapEntries[1].size, 4u);
    // All four values are visible to the stage, 4 x 4 = 16 bytes, although it maps only two of
    // them.
    EXPECT_EQ(fragment->dataSize, 16u);
    // The info points straight at the program's own array, so new values reach the next pipeline
    // without rebuilding the entries. The array must not move while the stage info is in use.
    EXPECT_EQ(fragment->pData, program->m_SpecializationValues.data());
    const VkSpecializationInfo* vertex = program->GetStage(0).pSpecializationInfo;
    ASSERT_NE(vertex, nullptr);
    ASSERT_EQ(vertex->mapEntryCount, 1u);
    EXPECT_EQ(vertex->pMapEntries[0].constantID, 1u);
    EXPECT_EQ(vertex->pMapEntries[0].offset, 4u);

    // One input name, found as the float member of FragmentParams at offset 16.
    ASSERT_EQ(program->m_ExpressionInputs.size(), 1u);
    const VKExpressionInput& input = program->m_ExpressionInputs[0];
    EXPECT_EQ(input.propertyId, Intern("threshold"));
    EXPECT_EQ(input.constantBuffer, 1);
    EXPECT_EQ(input.offset, 16);
    EXPECT_EQ(input.kind, kVKExpressionInputFloat);
    EXPECT_EQ(input.components, 1u);
    delete program;
}

// Each case damages one thing in a blob or description, or takes away one device feature. The
// outcome must be the same throughout: an object marked unsupported, without handles, and with
// everything created along the way destroyed.
TEST_F(GpuProgramsVKTest, BadBlobsAndDescriptionsArePlaceholdersThatOwnNothing)
{
    ScopedPushConstantMode mode(0);
    const std::vector<uint8_t> good = WriteProgramBlob(0, VertexFragmentStages());
    const uint32_t fragmentOffset = GetProgramBlobStageOffset(good, 1);
    const uint32_t fragmentSize = GetProgramBlobStageSize(good, 1);
    struct Case
    {
        const char* name;
        std::vector<uint8_t> blob;
        TestParameters parameters;
        // Bits to take out of the shader capabilities while the case runs; 0 leaves them as they
        // are.
        uint32_t shaderCapsCleared = 0;
        bool noClipDistance = false;
    };
    std::vector<Case> cases;
    // Appends a case that starts out good and returns it to be damaged. The reference points into
    // the vector and is valid until the next call, which may move the elements, so each case is
    // finished before another is added.
    auto add = [&](const char* name) -> Case& {
        cases.push_back(Case {name, good, VertexFragmentParameters()});
        return cases.back();
    };
    SetProgramBlobStageRange(add("stage past the end").blob, 1, fragmentOffset, fragmentSize + 4);
    SetProgramBlobStageRange(add("offset past the end").blob, 1, uint32_t(good.size()) + 4, 4);
    // 0xFFFFFFFC + 8 is 4 in 32-bit arithmetic, which would look like a range inside the blob. The
    // check has to hold without relying on that sum.
    SetProgramBlobStageRange(add("offset wraps").blob, 1, 0xFFFFFFFCu, 8);
    SetProgramBlobStageRange(add("size not a multiple of 4").blob, 1, fragmentOffset, fragmentSize - 1);
    // Flips the stream's first byte, so the failure comes from the header. The next case leaves
    // the header alone and damages a byte further in.
    add("broken SMOL-V magic").blob[fragmentOffset] ^= 0xFF;
    add("broken SMOL-V body").blob[fragmentOffset + 30] ^= 0xA5;
    // One past the last binding the tables can hold, which is 15; the next case does the same for
    // the sets, whose last is 3.
    add("binding 16").parameters.AddTexture("_Tex", MakeBindingWord(0, 16, kBindingStageFragment));
    add("set 4").parameters.AddConstantBuffer("Far", 16, MakeBindingWord(4, 0, kBindingStageFragment));
    add("undeclared constant-buffer binding").parameters.AddConstantBuffer("Loose", 16, kBindingWordNone);
    {
        Case& c = add("expression slot past the count");
        c.parameters.AddExpression("1 < 2", 0, kBindingStageFragment);
        // Two expressions allow the slots 0 and 1. Slot 2 would index past the value array.
        c.parameters.AddExpression("1 < 2", 2, kBindingStageFragment);
    }
    {
        // The vertex stage reads set 0 binding 0, which the description does not declare.
        Case& c = add("a used binding the description lacks");
        c.parameters = TestParameters();
        // Replacing the whole description leaves just the fragment block, so nothing serves the
        // block the vertex stage reads.
        c.parameters.AddConstantBuffer("FragmentParams", 20, MakeBindingWord(2, 0, kBindingStageFragment));
    }
    {
        Case& c = add("a used binding of another type");
        c.parameters = TestParameters();
        // The binding exists and is visible to the vertex stage, but as a texture where the code
        // reads a uniform block.
        c.parameters.AddTexture("_Tex", MakeBindingWord(0, 0, kBindingStageVertex));
        c.parameters.AddConstantBuffer("FragmentParams", 20, MakeBindingWord(2, 0, kBindingStageFragment));
    }
    {
        Case& c = add("a used binding declared for another stage");
        c.parameters = TestParameters();
        // Right set, binding and type, but declared for the fragment stage while the vertex stage
        // is the one reading it.
        c.parameters.AddConstantBuffer("VertexParams", 16, MakeBindingWord(0, 0, kBindingStageFragment));
        c.parameters.AddConstantBuffer("FragmentParams", 20, MakeBindingWord(2, 0, kBindingStageFragment));
    }
    {
        // The expression's 4-byte value cannot set the stage's 8-byte constant 0.
        ProgramBlobStages stages = VertexFragmentStages();
        stages[1] = LoadTestShaderModule("WideSpecializationConstant.frag");
        Case& c = add("an expression over a constant that is not 32 bits wide");
        c.blob = WriteProgramBlob(0, stages);
        c.parameters.AddExpression("1 < 2", 0, kBindingStageFragment);
    }
    {
        ProgramBlobStages stages = VertexFragmentStages();
        stages[1] = LoadTestShaderModule("PushBlock.frag");
        add("push constants of the shader's own").blob = WriteProgramBlob(0, stages);
    }
    {
        // Its descriptor could not be written: the range is above the device's limit.
        Case& c = add("constant buffer above the uniform-buffer range");
        // The size is taken from the running device, so the case goes past the limit whatever the
        // limit is.
        const uint32_t range = GetVulkanCapabilities().limits->maxUniformBufferRange;
        c.parameters.AddConstantBuffer("Huge", int32_t(range + 16), MakeBindingWord(1, 0, kBindingStageFragment));
    }
    {
        Case& c = add("one binding, two types");
        // Set 2, binding 0 already belongs to the fragment block, and one binding cannot have two
        // descriptor types.
        c.parameters.AddTexture("_Tex", MakeBindingWord(2, 0, kBindingStageFragment));
    }
    {
        Case& c = add("cube array without the feature");
        c.parameters.AddTexture("_Cubes", MakeBindingWord(0, 1, kBindingStageFragment), kTextureDimensionCubeArray);
        c.shaderCapsCleared = 0x2000;
    }
    {
        Case& c = add("clip distances without the feature");
        // The blob's first word holds its flags, and this sets its lowest byte. The stages stay as
        // they were, so the flag alone has to cause the refusal.
        c.blob[0] = uint8_t(kVulkanProgramBlobClipDistances);
        c.noClipDistance = true;
    }
    {
        ProgramBlobStages stages = VertexFragmentStages();
        stages[4] = stages[1];
        Case& c = add("geometry without the feature");
        c.blob = WriteProgramBlob(0, stages);
        c.shaderCapsCleared = 0x1000;
    }
    {
        // Each stage's code must be a shader of that stage: a pipeline over a fragment shader in
        // the vertex slot is not valid.
        ProgramBlobStages stages = VertexFragmentStages();
        // Both modules are good in themselves and both slots are filled; what is wrong is the
        // stage each entry point was written for.
        std::swap(stages[0], stages[1]);
        add("vertex and fragment code swapped").blob = WriteProgramBlob(0, stages);
    }
    {
        ProgramBlobStages stages = VertexFragmentStages();
        stages[1] = LoadTestShaderModule("FillIndices.comp");
        add("compute code in the fragment slot").blob = WriteProgramBlob(0, stages);
    }
    {
        ProgramBlobStages stages = VertexFragmentStages();
        stages[2] = stages[0];
        Case& c = add("hull without tessellation");
        c.blob = WriteProgramBlob(0, stages);
        c.shaderCapsCleared = 0x20000;
    }
    for (const Case& c : cases)
    {
        // Lives for one iteration, so the features a case takes away do not carry over into the
        // next.
        ScopedMissingFeatures missing(c.shaderCapsCleared, c.noClipDistance);
        ScopedVulkanEntry<vkCreateShaderModule> modules;
        ScopedVulkanEntry<vkDestroyShaderModule> destroyedModules;
        ScopedVulkanEntry<vkCreateDescriptorSetLayout> layouts;
        ScopedVulkanEntry<vkDestroyDescriptorSetLayout> destroyedLayouts;
        // The counters above must exist before this call so that they see each creation, including
        // those of a program given up half way.
        GraphicsProgramVK* program = Create(c.blob, c.parameters);
        ASSERT_NE(program, nullptr) << c.name;
        EXPECT_FALSE(program->IsSupported()) << c.name;
        EXPECT_TRUE(program->IsPlaceholder()) << c.name;
        EXPECT_EQ(program->m_DeviceValue, 1) << c.name;
        EXPECT_EQ(program->GetPipelineLayout(), VK_NULL_HANDLE) << c.name;
        for (int stage = 0; stage < kVKProgramStageCount; ++stage)
            EXPECT_EQ(program->GetModule(stage), VK_NULL_HANDLE) << c.name;
        // Deleting comes before the counts are compared, so handles the placeholder might still
        // hold are included in the balance.
        delete program;
        // Whatever was made on the way was destroyed again.
        EXPECT_EQ(modules.Calls(), destroyedModules.Calls()) << c.name;
        EXPECT_EQ(layouts.Calls(), destroyedLayouts.Calls()) << c.name;
    }
}

TEST_F(GpuProgramsVKTest, ShortBlobsAreEmptyPlaceholdersAndPlaceholdersDestroyWithoutVulkanCalls)
{
    const TestParameters parameters = VertexFragmentParameters();
    const std::vector<uint8_t> good = WriteProgramBlob(0, VertexFragmentStages());
    // The stage table for stages 0 to 4 ends with word 2 x 4 + 2 = 10, which makes 11 words or 44
    // bytes. 43 is one byte short of it, and 4 bytes hold the first word alone.
    for (size_t size : {size_t(0), size_t(4), size_t(43)})
    {
        const std::vector<uint8_t> blob(good.begin(), good.begin() + std::ptrdiff_t(size));
        ScopedVulkanEntry<vkCreateShaderModule> modules;
        ScopedVulkanEntry<vkCreateDescriptorPool> pools;
        ScopedVulkanEntry<vkDestroyShaderModule> destroyedModules;
        ScopedVulkanEntry<vkDestroyDescriptorSetLayout> destroyedLayouts;
        ScopedVulkanEntry<vkDestroyPipelineLayout> destroyedPipelineLayouts;
        ScopedVulkanEntry<vkDestroyDescriptorPool> destroyedPools;
        GpuProgram* program = CreateVulkanGpuProgram(blob.data(), blob.size(), parameters.tables);
        ASSERT_NE(program, nullptr);
        // Unlike a damaged blob, one too short for its table counts as an empty program: a
        // placeholder that still reports itself as supported.
        EXPECT_TRUE(program->IsSupported()) << size;
        EXPECT_EQ(program->m_DeviceValue, 0) << size;
        EXPECT_TRUE(static_cast<GraphicsProgramVK*>(program)->IsPlaceholder());
        delete program;
        // Both counters stay at zero, so their sum can be compared once for the two.
        EXPECT_EQ(modules.Calls() + pools.Calls(), 0) << size;
        // Destroying handles that are null would be harmless in Vulkan, but the placeholder must
        // not make even those calls.
        EXPECT_EQ(destroyedModules.Calls() + destroyedLayouts.Calls() + destroyedPipelineLayouts.Calls() + destroyedPools.Calls(), 0)
            << size;
    }
}

namespace
{
// Filled by the listener below in the order the events arrive, which the test compares with the
// order of the sets.
std::vector<VkDescriptorSetLayout> g_LayoutEvents;
class LayoutEventListener : public VKResourceListener
{
public:
    // Subscribes to the layout event alone and registers itself for its own lifetime. It has to be
    // destroyed before the registry is used without it, so it lives on the test's stack.
    LayoutEventListener() : VKResourceListener(1u << kVKEventDescriptorSetLayoutDestroyed)
    {
        GetResourceEventRegistry().Register(this, GetEventMask());
    }
    ~LayoutEventListener() override { GetResourceEventRegistry().Unregister(this); }
    void OnDescriptorSetLayoutDestroyed(VkDescriptorSetLayout layout) override { g_LayoutEvents.push_back(layout); }
};
} // namespace

TEST_F(GpuProgramsVKTest, DestroyingAProgramSendsOneEventPerLayoutBeforeDestroyingIt)
{
    ScopedPushConstantMode mode(0);
    GraphicsProgramVK* program = Create(WriteProgramBlob(0, VertexFragmentStages()), VertexFragmentParameters());
    ASSERT_TRUE(program->IsSupported());
    // The handles are copied while the program exists, because afterwards there is nothing left to
    // ask. The empty layout of set 1 is included: it is destroyed like the others and needs its
    // event too.
    const std::vector<VkDescriptorSetLayout> layouts = {program->GetSet(0).layout, program->GetSet(1).layout, program->GetSet(2).layout};
    LayoutEventListener listener;
    g_LayoutEvents.clear();
    // Created after the program, so these counts come from its destruction: two modules, three set
    // layouts and one pipeline layout.
    ScopedVulkanEntry<vkDestroyShaderModule> modules;
    ScopedVulkanEntry<vkDestroyDescriptorSetLayout> destroyedLayouts;
    ScopedVulkanEntry<vkDestroyPipelineLayout> pipelineLayouts;
    delete program;
    EXPECT_EQ(g_LayoutEvents, layouts);
    EXPECT_EQ(modules.Calls(), 2);
    EXPECT_EQ(destroyedLayouts.Calls(), 3);
    EXPECT_EQ(pipelineLayouts.Calls(), 1);
}

namespace
{
// A pipeline made by the test's own calls from the program's stages and layout: the layer checks
// the stages' specialization entries and the push-constant range against the shaders.
VkResult CreateTestPipeline(VkDevice device, const GraphicsProgramVK& program, VkRenderPass renderPass, VkPipeline& pipeline)
{
    // The stage infos are copied, but their specialization pointers still lead into the program,
    // which therefore has to exist until the pipeline is made.
    VkPipelineShaderStageCreateInfo stages[2] = {program.GetStage(0), program.GetStage(1)};
    // No bindings or attributes are described, so the vertex shaders used with this helper may not
    // read vertex channels.
    VkPipelineVertexInputStateCreateInfo vertexInput = {};
    vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    VkPipelineInputAssemblyStateCreateInfo assembly = {};
    assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    VkPipelineViewportStateCreateInfo viewport = {};
    viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    // Just the counts are given. The rectangles themselves are dynamic state and nothing is drawn,
    // so they are not set anywhere.
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo raster = {};
    raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    raster.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo multisample = {};
    multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    VkPipelineColorBlendAttachmentState attachment = {};
    attachment.colorWriteMask = 0xF;
    VkPipelineColorBlendStateCreateInfo blend = {};
    blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    blend.attachmentCount = 1;
    blend.pAttachments = &attachment;
    const VkDynamicState dynamics[2] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dynamic = {};
    dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    dynamic.dynamicStateCount = 2;
    dynamic.pDynamicStates = dynamics;
    VkGraphicsPipelineCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    info.stageCount = 2;
    info.pStages = stages;
    info.pVertexInputState = &vertexInput;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pColorBlendState = &blend;
    info.pDynamicState = &dynamic;
    // The layout under test. Its sets and push-constant range have to cover what the two shaders
    // read, or the validation layer reports it.
    info.layout = program.GetPipelineLayout();
    info.renderPass = renderPass;
    info.basePipelineIndex = -1;
    return vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline);
}

// The test pipeline for the program on a colour render pass of its own, both destroyed again:
// the first failure, or VK_SUCCESS.
VkResult TryTestPipeline(VkDevice device, const GraphicsProgramVK& program)
{
    VkRenderPass renderPass = CreateColorRenderPass(device);
    // Without a render pass the pipeline cannot be tried, so this is reported as a failure and not
    // passed over.
    if (renderPass == VK_NULL_HANDLE)
        return VK_ERROR_INITIALIZATION_FAILED;
    VkPipeline pipeline = VK_NULL_HANDLE;
    const VkResult result = CreateTestPipeline(device, program, renderPass, pipeline);
    // After a failed creation the handle is null, which Vulkan accepts in a destroy call, so both
    // outcomes share this path.
    vkDestroyPipeline(device, pipeline, nullptr);
    vkDestroyRenderPass(device, renderPass, nullptr);
    return result;
}
} // namespace

TEST_F(GpuProgramsVKTest, PipelinesFromTheProgramsStagesAndLayoutAreValidWithAndWithoutPushConstants)
{
    // The same description is built both ways, since the layout and the converted fragment code
    // must agree in each mode.
    for (int pushConstantMode : {0, 1})
    {
        ScopedPushConstantMode mode(pushConstantMode);
        TestParameters parameters = VertexFragmentParameters();
        parameters.AddExpression("threshold > 0.5", 0, kBindingStageFragment);
        // Slots 1 and 2 go to no stage. They are there to fill the numbering up to slot 3, so that
        // the fragment stage gets entries with a gap between them.
        parameters.AddExpression("1 < 2", 1, 0);
        parameters.AddExpression("1 < 2", 2, 0);
        parameters.AddExpression("2 < 1", 3, kBindingStageFragment);
        GraphicsProgramVK* program = Create(WriteProgramBlob(0, VertexFragmentStages()), parameters);
        ASSERT_TRUE(program->IsSupported());
        EXPECT_EQ(program->GetPushConstantBuffer(), pushConstantMode == 1 ? 1 : -1);
        // 0x9 sets the bits 0 and 3, the two slots the fragment stage maps, so the pipeline is
        // made with both constants off and with both on.
        for (uint64_t bits : {uint64_t(0), uint64_t(0x9)})
        {
            // Changes the values the stage info already points at, so the next pipeline picks them
            // up from the same program.
            program->SetSpecializationValues(bits);
            EXPECT_EQ(TryTestPipeline(Device(), *program), VK_SUCCESS) << pushConstantMode;
        }
        delete program;
    }
}

TEST_F(GpuProgramsVKTest, ABlockTheVertexStageAlsoReadsStaysAUniformBuffer)
{
    // Push constants are on, so it is the second reader that keeps the block in its set and not
    // the mode.
    ScopedPushConstantMode mode(1);
    TestParameters parameters;
    // The single constant buffer is visible to both stages, and its 20 bytes would fit the
    // conversion, as the earlier test with the same size shows.
    parameters.AddConstantBuffer("FragmentParams", 20, MakeBindingWord(2, 0, kBindingStageVertex | kBindingStageFragment));
    ProgramBlobStages stages;
    stages[0] = LoadTestShaderModule("SharedBlock.vert");
    stages[1] = LoadTestShaderModule("ProgramFragment.frag");
    GraphicsProgramVK* program = Create(WriteProgramBlob(0, stages), parameters);
    ASSERT_TRUE(program->IsSupported());
    // The vertex stage still reads the block through its descriptor.
    EXPECT_EQ(program->GetPushConstantBuffer(), -1);
    EXPECT_EQ(program->GetPushConstantWord(), kBindingWordNone);
    // Set 2 is still in use, so the layout has to reach it, with sets 0 and 1 empty before it.
    EXPECT_EQ(program->GetSetCount(), 3u);
    EXPECT_EQ(program->GetSet(2).bindingTypes[0], VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC);
    // The validation layer has the last word: both shaders must find the block in the layout they
    // were given.
    EXPECT_EQ(TryTestPipeline(Device(), *program), VK_SUCCESS);
    delete program;
}

TEST_F(GpuProgramsVKTest, ATexelBufferTheCodeSamplesIsServedByItsUniformTexelBinding)
{
    ScopedPushConstantMode mode(0);
    TestParameters parameters;
    parameters.AddConstantBuffer("VertexParams", 16, MakeBindingWord(0, 0, kBindingStageVertex));
    // The final 1 in the word is the texel kind. Without the storage flag it asks for a uniform
    // texel buffer, the type the code's sampled buffer needs.
    parameters.tables.AddBufferParam("_Data", int32_t(MakeBindingWord(1, 0, kBindingStageFragment, 1)), nullptr);
    ProgramBlobStages stages;
    stages[0] = LoadTestShaderModule("ProgramVertex.vert");
    stages[1] = LoadTestShaderModule("TexelBuffer.frag");
    GraphicsProgramVK* program = Create(WriteProgramBlob(0, stages), parameters);
    ASSERT_TRUE(program->IsSupported());
    EXPECT_EQ(program->GetSet(1).bindingTypes[0], VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER);
    EXPECT_EQ(TryTestPipeline(Device(), *program), VK_SUCCESS);
    delete program;
}

namespace
{
// Stands in for the Vulkan device until the device itself sets the renderer.
class VulkanRendererDevice : public NullGfxDevice
{
public:
    // Setting the renderer value is enough for the shared factory to choose the Vulkan path; the
    // rest stays the null device.
    VulkanRendererDevice() { m_Renderer = kGfxRendererVulkan; }
};
} // namespace

TEST_F(GpuProgramsVKTest, TheSharedFactoryMakesType25ProgramsOnTheVulkanRenderer)
{
    const ScopedPushConstantMode mode(0);
    const std::vector<uint8_t> blob = WriteProgramBlob(0, VertexFragmentStages());
    TestParameters parameters = VertexFragmentParameters();
    // The factory reaches Vulkan creation through this function pointer, so it has to be set
    // before the call. It is cleared at the end so that later tests start without it.
    SetVulkanGpuProgramCreation(&CreateVulkanGpuProgramFromSource);
    {
        VulkanRendererDevice device;
        // Both device pointers are set to the local object and must be cleared before the scope
        // ends, or they would point at a destroyed device.
        SetThreadGfxDevice(&device);
        SetExecutingGfxDevice(&device);
        GpuProgram* program = CreateGpuProgramFromSource(kGpuProgramTypeVulkan, blob.data(), &parameters.tables, "Test/Shader", blob.size(), nullptr);
        ASSERT_NE(program, nullptr);
        EXPECT_TRUE(program->IsSupported());
        EXPECT_FALSE(static_cast<GraphicsProgramVK*>(program)->IsPlaceholder());
        delete program;
        // Another program type gets nothing from the Vulkan device.
        EXPECT_EQ(CreateGpuProgramFromSource(4, blob.data(), &parameters.tables, "Test/Shader", blob.size(), nullptr), nullptr);
        SetThreadGfxDevice(nullptr);
        SetExecutingGfxDevice(nullptr);
    }
    SetVulkanGpuProgramCreation(nullptr);
}

namespace
{
// Points the device's limits at a copy whose attribute count is `attributes` for the object's lifetime.
class ScopedVertexAttributeLimit
{
public:
    // Limits are reached through a pointer to const, so one value cannot be changed in place. The
    // copy is a member that the global pointer refers to, and the object must therefore stay where
    // it is until its destructor restores the old pointer.
    explicit ScopedVertexAttributeLimit(uint32_t attributes) : m_Saved(GetVulkanCapabilities().limits)
    {
        m_Limits = *m_Saved;
        m_Limits.maxVertexInputAttributes = attributes;
        GetVulkanCapabilities().limits = &m_Limits;
    }
    ~ScopedVertexAttributeLimit() { GetVulkanCapabilities().limits = m_Saved; }

private:
    const VkPhysicalDeviceLimits* m_Saved;
    VkPhysicalDeviceLimits m_Limits;
};
} // namespace

// Runs the name lookup through program creation: the channel mask and locations have to arrive in
// the program, and an input that cannot be fed has to turn it into a placeholder.
TEST_F(GpuProgramsVKTest, VertexInputsGiveEachChannelTheLocationTheVertexStageNamedIt)
{
    struct Case
    {
        const char* vertex;
        uint32_t attributeLimit;
        int status;
        // A bit per channel that is read: 0x5 is position and colour, and 0x92 = 2 + 16 + 128 is
        // normal, second texture coordinate and tangent.
        uint32_t mask;
        std::vector<int32_t> locations;
    };
    // The scattered inputs go up to location 5. A limit of 6 allows the locations 0 to 5 and
    // accepts them, while a limit of 5 stops at 4 and refuses the stage.
    const Case cases[] = {
        // Built-ins alone read no channel.
        {"ProgramVertex.vert", 32, 0, 0x0, {-1, -1, -1, -1, -1, -1, -1, -1}},
        {"PositionColor.vert", 32, 0, 0x5, {0, -1, 1, -1, -1, -1, -1, -1}},
        // Normal at 0, tangent at 2, texcoord1 at 5; gl_VertexIndex is skipped.
        {"ScatteredInputs.vert", 32, 0, 0x92, {-1, 0, -1, -1, 5, -1, -1, 2}},
        {"ScatteredInputs.vert", 6, 0, 0x92, {-1, 0, -1, -1, 5, -1, -1, 2}},
        // Location 5 on a device with five attributes has nothing to bind it.
        {"ScatteredInputs.vert", 5, 1, 0x0, {-1, -1, -1, -1, -1, -1, -1, -1}},
        {"UnknownInput.vert", 32, 1, 0x0, {-1, -1, -1, -1, -1, -1, -1, -1}},
    };
    ScopedPushConstantMode mode(0);
    for (const Case& c : cases)
    {
        // Has to be in place before the program is created, because the limit is applied while the
        // vertex stage is being read.
        ScopedVertexAttributeLimit limit(c.attributeLimit);
        ProgramBlobStages stages;
        stages[0] = LoadTestShaderModule(c.vertex);
        // The blocks of the program vertex stage; the other stages read none of them.
        const TestParameters parameters = VertexFragmentParameters();
        const std::vector<uint8_t> blob = WriteProgramBlob(0, stages);
        ASSERT_FALSE(blob.empty()) << c.vertex;
        std::unique_ptr<GraphicsProgramVK> program(Create(blob, parameters));
        ASSERT_NE(program, nullptr) << c.vertex;
        EXPECT_EQ(program->m_DeviceValue, c.status) << c.vertex << " limit " << c.attributeLimit;
        EXPECT_EQ(program->IsPlaceholder(), c.status != 0) << c.vertex;
        // A refused stage leaves nothing behind: the mask is 0 and each location -1, even where
        // some of its inputs could have been fed.
        EXPECT_EQ(program->m_InputChannelMask, c.mask) << c.vertex << " limit " << c.attributeLimit;
        EXPECT_EQ(std::vector<int32_t>(program->m_InputLocations, program->m_InputLocations + 8), c.locations)
            << c.vertex << " limit " << c.attributeLimit;
    }
}

TEST(SpirvVertexInputs, MalformedModulesAndDuplicateChannelsAreUnsupported)
{
    const std::vector<uint32_t> good = LoadTestShaderModule("PositionColor.vert");
    ASSERT_GT(good.size(), 5u);
    // A well-formed module is read first, so the refusals below can be put down to the changes
    // made to it.
    const SpirvVertexInputs read = FindSpirvVertexInputs(good.data(), good.size(), 16);
    EXPECT_FALSE(read.unsupported);
    EXPECT_EQ(read.channelMask, 0x5u);

    // A module without its header is refused; every longer cut is read within its words (the
    // sanitizer runs catch a read past the end).
    for (size_t cut = 0; cut < good.size(); ++cut)
    {
        // An allocation of exactly the cut size, so that one word read too far leaves the buffer
        // and is noticed.
        std::vector<uint32_t> shorter(good.begin(), good.begin() + ptrdiff_t(cut));
        const SpirvVertexInputs partial = FindSpirvVertexInputs(shorter.data(), shorter.size(), 16);
        // Below five words the header is incomplete and the result must be unsupported. Longer
        // cuts may go either way, since one that falls between two instructions can still be read
        // to its end, so there the call just has to return.
        EXPECT_TRUE(cut >= 5 || partial.unsupported) << cut;
    }
    // An instruction claiming more words than the module has.
    std::vector<uint32_t> overlong = good;
    // Word 5 is the first instruction after the header. It keeps its opcode in the low half and
    // claims 65535 words in the high half.
    overlong[5] = (overlong[5] & 0xFFFFu) | (0xFFFFu << 16);
    EXPECT_TRUE(FindSpirvVertexInputs(overlong.data(), overlong.size(), 16).unsupported);

    // Renaming the colour input after the position gives one channel two inputs.
    std::vector<uint32_t> renamed = good;
    // Nine characters and a zero fill three words, so with the opcode word and the target id the
    // instruction is five words long. The new name has twelve characters and fits the same three
    // words, so nothing after it has to move.
    const char from[] = "in_COLOR0";
    const char to[] = "in_POSITION0";
    bool replaced = false;
    for (size_t at = 5; at < renamed.size() && !replaced;)
    {
        const uint32_t count = renamed[at] >> 16;
        // A zero count would keep this loop in place, so it ends the test instead.
        ASSERT_NE(count, 0u);
        char* name = reinterpret_cast<char*>(&renamed[at + 2]);
        // OpName (5) with a name of up to three words leaves room for the longer name.
        if ((renamed[at] & 0xFFFFu) == 5 && count == 5 && std::strcmp(name, from) == 0)
        {
            // The new name takes up all twelve bytes and leaves no terminator. The reader ends a
            // name at the last word of its instruction as well as at a zero, so it still sees
            // exactly this name.
            std::memset(name, 0, 12);
            std::memcpy(name, to, sizeof(to) - 1);
            replaced = true;
        }
        at += count;
    }
    // Without this, a module that had no such name would be left unchanged and would not test
    // duplicates at all.
    ASSERT_TRUE(replaced);
    // Both names are known and both locations are good; what is refused is the second claim on
    // channel 0.
    EXPECT_TRUE(FindSpirvVertexInputs(renamed.data(), renamed.size(), 16).unsupported);

    // Names are compared over their full length, so one character more or a missing digit matches
    // no channel. The third texture coordinate after the first is channel 3 + 3 = 6.
    EXPECT_EQ(VertexChannelOfInputName("in_TEXCOORD3", 12), 6);
    EXPECT_EQ(VertexChannelOfInputName("in_TEXCOORD3x", 13), -1);
    EXPECT_EQ(VertexChannelOfInputName("in_TEXCOORD", 11), -1);
}
