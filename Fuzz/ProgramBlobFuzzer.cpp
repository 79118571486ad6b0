// Vulkan program creation on arbitrary program blobs and parameter descriptions, on lavapipe with
// the validation layer: the result is always a program or a placeholder, a placeholder owns no
// Vulkan object, a program has its modules and layouts, nothing reads outside the blob (the blob
// lies in a block of exactly its size), and the layer reports nothing while the result is
// created or destroyed. Without a Vulkan device here the target checks the placeholders only.
//
// Input: byte 0 (bit 0: push-constant mode 1), byte 1 the record count (mod 16), 8 bytes per
// record {kind, name, 16-bit value, 32-bit binding word}, then the blob.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzScratchFolder.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/Programs/GpuProgramsVK.h"
#include "Runtime/GfxDevice/vulkan/Programs/GraphicsProgramVK.h"
#include "Runtime/GfxDevice/vulkan/Context/VKContext.h"
#include "Runtime/GfxDevice/vulkan/Context/VKDeviceDescription.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"

namespace
{
// A record picks its name by its second byte modulo eight, so several records in one input can
// carry the same name, and creation then sees duplicates.
const char* const kNames[] = {"VertexParams", "FragmentParams", "_MainTex", "hlslcc_fbinput0", "hlslcc_fbinput_2",
    "hlslcc_fbinput_9", "_Cubes", "_Data"};
// Escaped Base64 of: «threshold > 0.5», «1 < 2», «threshold < 1.0 && 2 > 1», «(», «offset.x + 1.0 > 0.0».
const char* const kExpressions[] = {"dGhyZXXNob2xkID4gMC41", "MSA8IDIXC", "dGhyZXXNob2xkIDwgMS4wICYmIDIgPiAx", "KAXCXC",
    "b2Zmc2V0LnggKyAxLjAgPiAwLjAXC"};

// Shared by the messenger callback, which raises it, and the fuzzer's entry point, which clears it
// before each creation and expects zero afterwards.
int g_Messages = 0;

VKAPI_ATTR VkBool32 VKAPI_CALL CountMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity, VkDebugUtilsMessageTypeFlagsEXT,
    const VkDebugUtilsMessengerCallbackDataEXT* data, void*)
{
    // The callback data and its message may both be null; either case is treated as an empty text,
    // which is still counted if its severity asks for it.
    const char* text = data != nullptr && data->pMessage != nullptr ? data->pMessage : "";
    // BringUpDevice sets this variable itself, so a message that mentions it says nothing about
    // the program under test and is left out of the count.
    if (std::strstr(text, "VK_INSTANCE_LAYERS") != nullptr)
        return VK_FALSE;
    if (severity & (VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT))
    {
        ++g_Messages;
        std::fprintf(stderr, "validation: %s\n", text);
    }
    // VK_FALSE lets the Vulkan call that raised the message carry on; VK_TRUE would ask the layer
    // to abort that call and so change the behaviour being tested.
    return VK_FALSE;
}

// The device, once per process; false when there is none.
bool BringUpDevice()
{
    // 0 means not tried yet, -1 failed and 1 ready.
    static int state = 0;
    if (state != 0)
        return state > 0;
    // Failure is recorded before the first step, so every early return below leaves -1 behind and
    // later inputs get false at once instead of repeating the bring-up.
    state = -1;
    const std::string folder = MakeFuzzScratchFolder("quelt-fuzz-vulkan-");
    if (!folder.empty())
    {
        setenv("HOME", folder.c_str(), 1);
        setenv("XDG_CACHE_HOME", folder.c_str(), 1);
    }
    // The Vulkan loader reads this variable when an instance is created, so it has to be set
    // before CreateVulkanContext.
    setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 1);
    if (!LoadVulkanLibrary())
        return false;
    // Instance extensions are fixed when the instance is created, so this comes before the
    // context; the messenger function looked up below belongs to this extension.
    VKContext::AddInstanceExtension(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    VKContext* context = CreateVulkanContext();
    if (context == nullptr || context->device == VK_NULL_HANDLE)
        return false;
    auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(context->instance, "vkCreateDebugUtilsMessengerEXT"));
    if (create == nullptr)
        return false;
    VkDebugUtilsMessengerCreateInfoEXT info = {};
    info.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
    info.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    info.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT;
    info.pfnUserCallback = &CountMessage;
    static VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
    if (create(context->instance, &info, nullptr, &messenger) != VK_SUCCESS)
        return false;
    LogVulkanPhysicalDevice(GetGpuCapabilities(), *context);
    state = 1;
    return true;
}

int32_t InternName(const char* text)
{
    int32_t id = -1;
    InternPropertyName(id, text);
    return id;
}

// Turns one record into one parameter entry, or for a constant buffer into the buffer and two
// vectors inside it. The caller guarantees eight readable bytes at the record.
void ReadRecord(GpuProgramParameters& parameters, const uint8_t* record)
{
    uint16_t value;
    uint32_t word;
    // Copied rather than read through a cast pointer, because a record can start at an address not
    // aligned for these types.
    std::memcpy(&value, record + 2, 2);
    std::memcpy(&word, record + 4, 4);
    const char* name = kNames[record[1] % (sizeof(kNames) / sizeof(kNames[0]))];
    switch (record[0] % 5)
    {
        case 0:
        {
            ConstantBuffer buffer;
            buffer.m_NameID = InternName(name);
            // The 16-bit value is split: the low ten bits give a size of 0 to 1023, the high six,
            // times four, the second argument of "threshold" below. For example 0x0C10 gives 16
            // and 12, while 0xFC10 gives 16 and 252, so the two need not agree.
            buffer.m_Size = value & 0x3FF;
            buffer.m_BindIndex = int32_t(word);
            parameters.m_ConstantBuffers.push_back(buffer);
            // Taken after the push, so it is the index of the buffer just added, which ties both
            // vectors to it.
            const int32_t index = int32_t(parameters.m_ConstantBuffers.size()) - 1;
            parameters.AddVectorParam("tint", 0, 0, kShaderParamDataFloat, 4, index, nullptr);
            parameters.AddVectorParam("threshold", (value >> 10) * 4, 0, kShaderParamDataFloat, 1, index, nullptr);
            break;
        }
        case 1: parameters.AddTextureParam(name, int32_t(word), -1, value & 7, nullptr); break;
        case 2: parameters.AddBufferParam(name, int32_t(word), nullptr); break;
        // The cast keeps the bits, so values from 0x8000 up arrive negative; 0xFFFF becomes -1.
        case 3: parameters.AddUAVParam(name, int32_t(word), int16_t(value), nullptr); break;
        default:
        {
            ShaderExpressionParameter expression;
            // For this kind the name byte selects from the expression table instead of the
            // parameter names.
            expression.m_NameID = InternName(kExpressions[record[1] % (sizeof(kExpressions) / sizeof(kExpressions[0]))]);
            expression.m_Word = word;
            parameters.m_ExpressionParams.push_back(expression);
            break;
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const bool device = BringUpDevice();
    VKCapabilities& vk = GetVulkanCapabilities();
    // Written for every input because the capabilities outlive a run and would otherwise keep the
    // previous input's mode.
    vk.pushConstantMode = data[0] & 1;
    const size_t records = data[1] % 16;
    size_t at = 2;
    GpuProgramParameters parameters;
    // Stops early when fewer than eight bytes remain, and those bytes go to the blob. With 20
    // bytes and a count of 3, two records are read, the position ends at 18 and the blob has 2
    // bytes. The position never passes the size, so the subtraction below cannot wrap.
    for (size_t r = 0; r < records && at + 8 <= size; ++r, at += 8)
        ReadRecord(parameters, data + at);
    // The blob in a block of exactly its size, so a read past its end is seen.
    const size_t blobSize = size - at;
    std::unique_ptr<uint8_t[]> blob(new uint8_t[blobSize == 0 ? 1 : blobSize]);
    if (blobSize != 0)
        std::memcpy(blob.get(), data + at, blobSize);

    // Drops whatever was counted during device bring-up, so the checks below concern this input
    // alone.
    g_Messages = 0;
    // An empty blob is passed as null with size zero, not as the one-byte block allocated for it.
    GpuProgram* result = CreateVulkanGpuProgram(blobSize != 0 ? blob.get() : nullptr, blobSize, parameters);
    QUELT_FUZZ_CHECK(result != nullptr, "creation gave no program");
    GraphicsProgramVK* program = static_cast<GraphicsProgramVK*>(result);
    if (program->IsPlaceholder())
    {
        QUELT_FUZZ_CHECK(program->GetPipelineLayout() == VK_NULL_HANDLE, "a placeholder holds a pipeline layout");
        for (int stage = 0; stage < kVKProgramStageCount; ++stage)
            QUELT_FUZZ_CHECK(program->GetModule(stage) == VK_NULL_HANDLE, "a placeholder holds a module");
        // The device value must be 0 for a placeholder that reports itself supported and 1 for one
        // that does not.
        QUELT_FUZZ_CHECK(program->m_DeviceValue == (program->IsSupported() ? 0 : 1), "a placeholder's status and usability differ");
    }
    else
    {
        QUELT_FUZZ_CHECK(device, "a program without a device");
        QUELT_FUZZ_CHECK(program->IsSupported(), "a full program reports itself unusable");
        for (uint32_t set = 0; set < program->GetSetCount(); ++set)
            QUELT_FUZZ_CHECK(program->GetSet(set).layout != VK_NULL_HANDLE, "a set below the set count has no layout");
        QUELT_FUZZ_CHECK(program->GetPipelineLayout() != VK_NULL_HANDLE, "a program without a pipeline layout");
    }
    QUELT_FUZZ_CHECK(g_Messages == 0, "the validation layer reported creating the program");
    // The count is not cleared after creation, so it must still be zero once the destructor has
    // run.
    delete result;
    QUELT_FUZZ_CHECK(g_Messages == 0, "the validation layer reported destroying the program");
    return 0;
}
