/*
 * Tests the debug-report callback in two ways: messages are sent through a live instance with
 * vkDebugReportMessageEXT, and DebugReportCallback is called directly. In both, the captured
 * console text is compared with the exact text expected. The extension has to be requested before
 * the context exists and withdrawn after it is gone, so the fixture wraps the base class's SetUp
 * and TearDown in a fixed order. A second fixture requests nothing and covers the case where the
 * entry points cannot be found.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/VulkanValidationFixture.h"
#include "Runtime/GfxDevice/vulkan/Context/VKContext.h"
#include "Runtime/GfxDevice/vulkan/Context/VKDebugReport.h"

namespace
{
// Every injected message carries this text, so that the fixture's own messenger, which hears
// them too, can tell them from the layer's.
constexpr const char* kInjectedText = "injected debug report";

/// Brings the context up with VK_EXT_debug_report requested; the request is withdrawn afterwards,
/// so that contexts of later tests in the process are made as usual.
class VKDebugReportTest : public VulkanValidationTest
{
protected:
    void SetUp() override
    {
        // Comes before the base SetUp, because an instance's extensions are fixed when it is
        // created.
        VKContext::AddInstanceExtension(VK_EXT_DEBUG_REPORT_EXTENSION_NAME);
        VulkanValidationTest::SetUp();
    }
    void TearDown() override
    {
        // The callback belongs to the instance, so it is destroyed before the base TearDown. The
        // handle is still null in a test that creates no callback or fails before doing so.
        if (m_Callback != VK_NULL_HANDLE)
            DestroyDebugReportCallback(Context().instance, m_Callback);
        // What the fixture's messenger heard of the injected messages is this test's own doing.
        if (VulkanValidationMessages::Texts().find(kInjectedText) != std::string::npos &&
            OnlyInjectedMessages(VulkanValidationMessages::Texts()))
            VulkanValidationMessages::Clear();
        VulkanValidationTest::TearDown();
        dynamic_array<core::string>& requested = GetRequestedInstanceExtensions();
        for (size_t i = 0; i < requested.size(); ++i)
        {
            if (std::strcmp(requested[i].c_str(), VK_EXT_DEBUG_REPORT_EXTENSION_NAME) == 0)
            {
                // The last entry takes the place of the removed one, so the order of the list is
                // not kept. A sole entry is swapped with itself and then dropped.
                std::swap(requested[i], requested[requested.size() - 1]);
                requested.pop_back();
                break;
            }
        }
    }

    // A single line without the injected text makes this false, and TearDown then keeps the whole
    // text, so that a message from the layer is not wiped along with the injected ones. Empty
    // lines are skipped, and an empty text gives true.
    static bool OnlyInjectedMessages(const std::string& texts)
    {
        size_t start = 0;
        while (start < texts.size())
        {
            const size_t end = texts.find('\n', start);
            const std::string line = texts.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!line.empty() && line.find(kInjectedText) == std::string::npos)
                return false;
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        return true;
    }

    /// Each layer on the way hands a message to the callbacks it knows, so one message may be
    /// printed more than once: the text must be the line, once or repeated.
    static bool IsRepeatedLine(const std::string& text, const std::string& line)
    {
        // The length must be a whole multiple of the line's: for a line of 10 characters, 20 can
        // pass and 25 cannot. Empty text is refused first, since 0 % 10 is 0 and a message that
        // was never printed would pass. The line itself must not be empty, as its size is the
        // divisor.
        if (text.empty() || text.size() % line.size() != 0)
            return false;
        for (size_t at = 0; at < text.size(); at += line.size())
        {
            if (text.compare(at, line.size(), line) != 0)
                return false;
        }
        return true;
    }

    /// Sends one message through the instance as a layer would; the console text it caused.
    std::string Inject(VkDebugReportFlagsEXT flags, int32_t code)
    {
        // An extension's function is looked up through the instance, which gives null when the
        // extension is not enabled there.
        auto message = reinterpret_cast<PFN_vkDebugReportMessageEXT>(
            vkGetInstanceProcAddr(Context().instance, "vkDebugReportMessageEXT"));
        if (message == nullptr)
        {
            ADD_FAILURE() << "no vkDebugReportMessageEXT";
            return std::string();
        }
        ConsoleCapture console;
        message(Context().instance, flags, VK_DEBUG_REPORT_OBJECT_TYPE_UNKNOWN_EXT, 0, 0, code, "QueltTest", kInjectedText);
        return console.Text();
    }

    VkDebugReportCallbackEXT m_Callback = VK_NULL_HANDLE;
};

// Relies on VKDebugReportTest having withdrawn its request when both run in one process.
class VKDebugReportWithoutExtensionTest : public VulkanValidationTest
{
};
} // namespace

TEST_F(VKDebugReportTest, MessagesArePrintedWithTheFirstFlagsPrefixUnlessTheirCodeIsDropped)
{
    ASSERT_TRUE(VKContext::IsInstanceExtensionEnabled(VK_EXT_DEBUG_REPORT_EXTENSION_NAME));
    {
        // The block ends this capture before Inject starts one of its own.
        ConsoleCapture console;
        m_Callback = CreateDebugReportCallback(Context().instance);
        EXPECT_EQ(console.Text(), "");
    }
    // Without a callback nothing would be printed, and the rows that expect a dropped message
    // would pass for the wrong reason.
    ASSERT_NE(m_Callback, VK_NULL_HANDLE);

    constexpr VkDebugReportFlagsEXT kError = VK_DEBUG_REPORT_ERROR_BIT_EXT;
    constexpr VkDebugReportFlagsEXT kWarning = VK_DEBUG_REPORT_WARNING_BIT_EXT;
    struct Case
    {
        VkDebugReportFlagsEXT flags;
        int32_t code;
        const char* printed; // null: dropped
    };
    // The error prefix wins when both bits are set. Codes 51 and 53 are dropped as warnings but
    // printed as plain errors, and for 51 the warning bit decides even beside the error bit:
    // kError | kWarning prints nothing.
    const Case cases[] = {
        {kError, 7, "VULKAN DEBUG: ERROR:  [QueltTest, 7]: injected debug report\n"},
        {kError | kWarning, 7, "VULKAN DEBUG: ERROR:  [QueltTest, 7]: injected debug report\n"},
        {kWarning, 7, "VULKAN DEBUG: WARNING:  [QueltTest, 7]: injected debug report\n"},
        {kWarning, 51, nullptr},
        {kError, 51, "VULKAN DEBUG: ERROR:  [QueltTest, 51]: injected debug report\n"},
        {kError | kWarning, 51, nullptr},
        {kWarning, 53, nullptr},
        {kError, 53, "VULKAN DEBUG: ERROR:  [QueltTest, 53]: injected debug report\n"},
        {kError, 2, nullptr},
        {kError, 6, nullptr},
        {kWarning, 11, nullptr},
        {kError, 15, nullptr},
        {kError, 16, nullptr},
        {kError, 2341, nullptr},
        {kWarning, 2341, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("flags " + std::to_string(c.flags) + " code " + std::to_string(c.code));
        const std::string text = Inject(c.flags, c.code);
        if (c.printed == nullptr)
            EXPECT_EQ(text, "");
        else
            EXPECT_TRUE(IsRepeatedLine(text, c.printed)) << text;
    }
}

TEST_F(VKDebugReportTest, EveryFlagGetsItsPrefixAndTheCallbackNeverAbortsTheCall)
{
    struct Case
    {
        VkDebugReportFlagsEXT flags;
        const char* prefix;
    };
    // Rows with two flags fix the precedence: warning before performance warning, information
    // before debug. Without a flag the prefix is empty but both spaces stay, as in "VULKAN DEBUG:
    // [L, 9]: text".
    const Case cases[] = {
        {VK_DEBUG_REPORT_WARNING_BIT_EXT | VK_DEBUG_REPORT_PERFORMANCE_WARNING_BIT_EXT, "WARNING: "},
        {VK_DEBUG_REPORT_PERFORMANCE_WARNING_BIT_EXT, "PERFORMANCE WARNING: "},
        {VK_DEBUG_REPORT_INFORMATION_BIT_EXT | VK_DEBUG_REPORT_DEBUG_BIT_EXT, "INFO: "},
        {VK_DEBUG_REPORT_DEBUG_BIT_EXT, "DEBUG: "},
        {0, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.prefix);
        ConsoleCapture console;
        // Called without the loader or a layer between, so the line is expected exactly once.
        // VK_FALSE lets the Vulkan call that caused the message go on; VK_TRUE would ask for it to
        // be aborted.
        EXPECT_EQ(DebugReportCallback(c.flags, VK_DEBUG_REPORT_OBJECT_TYPE_UNKNOWN_EXT, 0, 0, 9, "L", "text", nullptr), VK_FALSE);
        EXPECT_EQ(console.Text(), std::string("VULKAN DEBUG: ") + c.prefix + " [L, 9]: text\n");
    }
}

TEST_F(VKDebugReportWithoutExtensionTest, CreatingPrintsThatTheEntryIsMissingAndGivesANullThatDestroyingIgnores)
{
    ASSERT_FALSE(VKContext::IsInstanceExtensionEnabled(VK_EXT_DEBUG_REPORT_EXTENSION_NAME));
    ConsoleCapture console;
    const VkDebugReportCallbackEXT callback = CreateDebugReportCallback(Context().instance);
    EXPECT_EQ(callback, VK_NULL_HANDLE);
    EXPECT_EQ(console.Text(), "vkCreateDebugReportCallbackEXT not available!\n");
    // Set up after the creation, so that lookups made there are not counted.
    ScopedVulkanEntry<vkGetInstanceProcAddr> lookups;
    DestroyDebugReportCallback(Context().instance, callback);
    EXPECT_EQ(lookups.Calls(), 0) << "a null callback is not even looked up";
    // The capture still holds the line from the creation; unchanged text means that destroying
    // printed nothing.
    EXPECT_EQ(console.Text(), "vkCreateDebugReportCallbackEXT not available!\n");
}
