// The scopes over the whole function table (see VulkanCallSeam.h). Not one of the Vulkan runner's
// test files: the target QueltVulkanCallSeam compiles it once for the runner, the benchmarks and
// the scene harness.
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/VulkanCallSeam.h"

#include <cstring>
#include <optional>
#include <string_view>

namespace vulkan_call_seam
{
// Distinct tags give the counting and no-op scopes separate ScopedVulkanEntry specializations for
// the same entry point.
struct CountTag;
struct NoOpTag;

// Usable at compile time, as `if constexpr` below needs. Names shorter than five characters simply
// compare unequal; vkCmdDraw matches, vkCreateImage does not.
constexpr bool IsRecordingCommand(std::string_view name)
{
    return name.substr(0, 5) == "vkCmd";
}

template <typename Function>
struct NoOp;
// Recording commands return nothing; the general form only keeps the table's expansion whole.
template <typename R, typename... A>
struct NoOp<R (*)(A...)>
{
    // R() also compiles for void; for a VkResult it would give 0, which is VK_SUCCESS.
    static R VKAPI_CALL Call(A...) { return R(); }
};
} // namespace vulkan_call_seam

struct ScopedVulkanCallCounter::Entries
{
// The function list is expanded into one member per entry point, such as m_vkCreateImage. Each is
// optional because an entry is made only for a function that is loaded.
#define QUELT_VK_ENTRY(name) std::optional<ScopedVulkanEntry<name, vulkan_call_seam::CountTag>> m_##name;
#define QUELT_VK_BOOTSTRAP_FUNCTION(name) QUELT_VK_ENTRY(name)
#define QUELT_VK_INSTANCE_FUNCTION(name) QUELT_VK_ENTRY(name)
#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.def"
#undef QUELT_VK_BOOTSTRAP_FUNCTION
#undef QUELT_VK_INSTANCE_FUNCTION
#undef QUELT_VK_ENTRY
};

ScopedVulkanCallCounter::ScopedVulkanCallCounter() : m_Entries(std::make_unique<Entries>())
{
#define QUELT_VK_ENTRY(name)                                                                                            \
    if (name != nullptr)                                                                                               \
        m_Entries->m_##name.emplace();
#define QUELT_VK_BOOTSTRAP_FUNCTION(name) QUELT_VK_ENTRY(name)
#define QUELT_VK_INSTANCE_FUNCTION(name) QUELT_VK_ENTRY(name)
#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.def"
#undef QUELT_VK_BOOTSTRAP_FUNCTION
#undef QUELT_VK_INSTANCE_FUNCTION
#undef QUELT_VK_ENTRY
}

// Defined here because destroying the unique_ptr needs the complete Entries type.
ScopedVulkanCallCounter::~ScopedVulkanCallCounter() = default;

int64_t ScopedVulkanCallCounter::Calls(const char* name) const
{
// The macro parameter must not be called `name`, or the preprocessor would replace the method's
// argument in strcmp too.
#define QUELT_VK_ENTRY(entry)                                                                                           \
    if (std::strcmp(name, #entry) == 0)                                                                                \
        return m_Entries->m_##entry.has_value() ? m_Entries->m_##entry->Calls() : 0;
#define QUELT_VK_BOOTSTRAP_FUNCTION(entry) QUELT_VK_ENTRY(entry)
#define QUELT_VK_INSTANCE_FUNCTION(entry) QUELT_VK_ENTRY(entry)
#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.def"
#undef QUELT_VK_BOOTSTRAP_FUNCTION
#undef QUELT_VK_INSTANCE_FUNCTION
#undef QUELT_VK_ENTRY
    // An unknown name gives 0 just as an uncalled function does, so a misspelt name goes
    // unnoticed.
    return 0;
}

// After three vkCmdDraw calls and one vkCreateImage, Sum(false) adds 4 and Sum(true) adds 3.
int64_t ScopedVulkanCallCounter::Sum(bool commandsOnly) const
{
    int64_t sum = 0;
#define QUELT_VK_ENTRY(entry)                                                                                           \
    if (m_Entries->m_##entry.has_value() && (!commandsOnly || vulkan_call_seam::IsRecordingCommand(#entry)))          \
        sum += m_Entries->m_##entry->Calls();
#define QUELT_VK_BOOTSTRAP_FUNCTION(entry) QUELT_VK_ENTRY(entry)
#define QUELT_VK_INSTANCE_FUNCTION(entry) QUELT_VK_ENTRY(entry)
#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.def"
#undef QUELT_VK_BOOTSTRAP_FUNCTION
#undef QUELT_VK_INSTANCE_FUNCTION
#undef QUELT_VK_ENTRY
    return sum;
}

struct ScopedVulkanCommandNoOps::Entries
{
#define QUELT_VK_INSTANCE_FUNCTION(name) std::optional<ScopedVulkanEntry<name, vulkan_call_seam::NoOpTag>> m_##name;
#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.def"
#undef QUELT_VK_INSTANCE_FUNCTION
};

ScopedVulkanCommandNoOps::ScopedVulkanCommandNoOps() : m_Entries(std::make_unique<Entries>())
{
// This is not a template, so the discarded branch must still compile for functions that are not
// commands; hence NoOp accepts other return types. Null pointers stay null, so a missing function
// still looks missing.
#define QUELT_VK_INSTANCE_FUNCTION(name)                                                                                \
    if constexpr (vulkan_call_seam::IsRecordingCommand(#name))                                                         \
    {                                                                                                                  \
        if (name != nullptr)                                                                                           \
        {                                                                                                              \
            m_Entries->m_##name.emplace();                                                                             \
            name = &vulkan_call_seam::NoOp<PFN_##name>::Call;                                                          \
        }                                                                                                              \
    }
#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.def"
#undef QUELT_VK_INSTANCE_FUNCTION
}

ScopedVulkanCommandNoOps::~ScopedVulkanCommandNoOps() = default;
