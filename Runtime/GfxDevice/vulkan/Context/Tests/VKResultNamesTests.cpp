/*
 * Checks how Vulkan result codes are named and how failures are reported: GetVkResultName looks a
 * code up, ReportVkError writes a console line and then calls the installed hook, and
 * QUELT_VK_CHECK reports a failed result and hands it back. The tests capture the console and
 * compare it whole, so a stray or missing character fails them. The hook is a global setting, so
 * the test that installs it also removes it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/GfxDevice/vulkan/Context/VKResultNames.h"

namespace
{
// The code is a plain int so that rows can hold values VkResult has no name for; the test casts
// them.
struct ResultNameCase
{
    int code;
    const char* name;
};

// The last row is the smallest int, written as a subtraction because the positive 0x80000000 does
// not fit an int.
const ResultNameCase kResultNameCases[] = {
    {0, "VK_SUCCESS"},
    {1, "VK_NOT_READY"},
    {2, "VK_TIMEOUT"},
    {3, "VK_EVENT_SET"},
    {4, "VK_EVENT_RESET"},
    {5, "VK_INCOMPLETE"},
    {-1, "VK_ERROR_OUT_OF_HOST_MEMORY"},
    {-2, "VK_ERROR_OUT_OF_DEVICE_MEMORY"},
    {-3, "VK_ERROR_INITIALIZATION_FAILED"},
    {-4, "VK_ERROR_DEVICE_LOST"},
    {-5, "VK_ERROR_MEMORY_MAP_FAILED"},
    {-6, "VK_ERROR_LAYER_NOT_PRESENT"},
    {-7, "VK_ERROR_EXTENSION_NOT_PRESENT"},
    {-8, "VK_ERROR_FEATURE_NOT_PRESENT"},
    {-9, "VK_ERROR_INCOMPATIBLE_DRIVER"},
    {-10, "VK_ERROR_TOO_MANY_OBJECTS"},
    {-11, "VK_ERROR_FORMAT_NOT_SUPPORTED"},
    {-1000000000, "VK_ERROR_SURFACE_LOST_KHR"},
    {-1000000001, "VK_ERROR_NATIVE_WINDOW_IN_USE_KHR"},
    {1000001003, "VK_SUBOPTIMAL_KHR"},
    {-1000001004, "VK_ERROR_OUT_OF_DATE_KHR"},
    {-1000003001, "VK_ERROR_INCOMPATIBLE_DISPLAY_KHR"},
    {-1000011001, "VK_ERROR_VALIDATION_FAILED_EXT"},
    {-1000012000, "VK_ERROR_INVALID_SHADER_NV"},
    // Codes the table does not list: a pool error of a later header version, a neighbour of a
    // listed extension code, and the ends of the range.
    {-12, "Unknown error"},
    {6, "Unknown error"},
    {-1000069000, "Unknown error"},
    {1000001004, "Unknown error"},
    {-1000000002, "Unknown error"},
    {0x7FFFFFFF, "Unknown error"},
    {-0x7FFFFFFF - 1, "Unknown error"},
};
} // namespace

TEST(VKResultNames, EveryListedCodeHasItsNameAndEveryOtherReadsUnknownError)
{
    for (const ResultNameCase& row : kResultNameCases)
    {
        SCOPED_TRACE(row.code);
        EXPECT_STREQ(GetVkResultName(static_cast<VkResult>(row.code)), row.name);
    }
}

TEST(VKResultNames, AFailedCallIsReportedOnOneLineWithNameCodeUnitAndCallSite)
{
    ConsoleCapture console;
    ReportVkError(VK_ERROR_INITIALIZATION_FAILED, "Runtime/GfxDevice/vulkan/Context/VKContext", 302);
    EXPECT_EQ(console.Text(),
        "Vulkan error VK_ERROR_INITIALIZATION_FAILED (-3) file: Runtime/GfxDevice/vulkan/Context/VKContext, line: 302\n");
}

namespace
{
struct RecordedVulkanError
{
    std::string text;
    std::string detail;
    int callSite;
    // What the console held when the hook ran: the failure's own line must already be there.
    std::string consoleSoFar;
};
// Filled by the hook, a plain function with no user pointer, and therefore global; the test
// empties it before use.
std::vector<RecordedVulkanError> g_RecordedVulkanErrors;
// Points at a capture local to the running test. The hook follows it without a null check, so it
// must be set before the hook is installed.
const ConsoleCapture* g_ErrorConsole = nullptr;

void RecordVulkanError(const char* text, const char* detail, int callSite)
{
    // The texts are copied into strings, so the record does not depend on the caller's pointers
    // after the hook returns.
    g_RecordedVulkanErrors.push_back({text, detail, callSite, g_ErrorConsole->Text()});
}
} // namespace

// Reports one failure before the hook is set, two while it is set and one after it is removed. The
// console must show all four and the hook only the middle two; the successful check between them
// reaches neither.
TEST(VKResultNames, TheErrorHookSeesEachFailureAfterItsConsoleLine)
{
    ConsoleCapture console;
    g_RecordedVulkanErrors.clear();
    g_ErrorConsole = &console;
    // Nothing installed: the report is the console line alone.
    ReportVkError(VK_ERROR_DEVICE_LOST, "Unit", 7);
    SetVulkanErrorHook(&RecordVulkanError);
    ReportVkError(VK_ERROR_OUT_OF_HOST_MEMORY, "Runtime/GfxDevice/vulkan/Context/VKContext", 302);
    EXPECT_EQ(QUELT_VK_CHECK(VK_SUCCESS, "Unit"), VK_SUCCESS);
    // The macro reports the line it stands on, so the check must stay on the line directly below
    // this one.
    const int line = __LINE__ + 1;
    EXPECT_EQ(QUELT_VK_CHECK(VK_ERROR_TOO_MANY_OBJECTS, "Unit"), VK_ERROR_TOO_MANY_OBJECTS);
    SetVulkanErrorHook(nullptr);
    ReportVkError(VK_ERROR_DEVICE_LOST, "Unit", 9);

    // Stops the test on a wrong count, since the loop below indexes both records.
    ASSERT_EQ(g_RecordedVulkanErrors.size(), 2u);
    const int expectedSites[] = {302, line};
    for (size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(g_RecordedVulkanErrors[i].text, "Vulkan error");
        EXPECT_EQ(g_RecordedVulkanErrors[i].detail, "");
        EXPECT_EQ(g_RecordedVulkanErrors[i].callSite, expectedSites[i]);
        // The console text must end with this failure's own line when the hook runs. For call site
        // 302 the last ten characters have to be "line: 302" and a newline. The size comparison
        // comes first because the subtraction is unsigned and would wrap on a shorter text.
        const std::string ownLine = "line: " + std::to_string(expectedSites[i]) + "\n";
        const std::string& soFar = g_RecordedVulkanErrors[i].consoleSoFar;
        EXPECT_TRUE(soFar.size() >= ownLine.size() && soFar.compare(soFar.size() - ownLine.size(), ownLine.size(), ownLine) == 0)
            << soFar;
    }
    // The console lines are unchanged by the hook, one per failure.
    EXPECT_EQ(console.Text(),
        "Vulkan error VK_ERROR_DEVICE_LOST (-4) file: Unit, line: 7\n"
        "Vulkan error VK_ERROR_OUT_OF_HOST_MEMORY (-1) file: Runtime/GfxDevice/vulkan/Context/VKContext, line: 302\n"
        "Vulkan error VK_ERROR_TOO_MANY_OBJECTS (-10) file: Unit, line: " + std::to_string(line) + "\n"
        "Vulkan error VK_ERROR_DEVICE_LOST (-4) file: Unit, line: 9\n");
}

// Checks both halves of the macro without a hook: success prints nothing, a failure prints one
// line, and either way the expression yields the result it was given, so callers can still branch
// on it.
TEST(VKResultNames, TheCheckReportsOnlyFailuresAndPassesTheResultOn)
{
    ConsoleCapture console;
    EXPECT_EQ(QUELT_VK_CHECK(VK_SUCCESS, "Unit"), VK_SUCCESS);
    EXPECT_EQ(console.Text(), "");
    // As above, the call has to follow on the very next line for the expected number to match.
    const int line = __LINE__ + 1;
    EXPECT_EQ(QUELT_VK_CHECK(VK_ERROR_DEVICE_LOST, "Unit"), VK_ERROR_DEVICE_LOST);
    EXPECT_EQ(console.Text(), "Vulkan error VK_ERROR_DEVICE_LOST (-4) file: Unit, line: " + std::to_string(line) + "\n");
}
