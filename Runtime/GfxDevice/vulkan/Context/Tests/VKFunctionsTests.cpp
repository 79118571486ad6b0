/*
 * Checks the table of Vulkan entry points, which comes in two groups: the bootstrap entries that
 * LoadVulkanLibrary fills, and the instance entries that LoadVulkanDeviceFunctions fills by asking
 * vkGetInstanceProcAddr for each name. The tests drive it in three ways: with a recording function
 * put in place of vkGetInstanceProcAddr, with the system's loader under the validation layer, and
 * in a child process that finds a stub loader first. The entries are process-wide globals, so the
 * fixture unloads them around each of its tests. The callbacks have no object to write to and
 * leave their findings in the g_ globals, which a test resets before it relies on them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.h"
#include "Tests/TestPaths.h"

namespace
{
// entryAt gives the address of a table slot, not the function in it, hence the extra dereference
// before the null test. It must return a valid address for every index from 0 to count - 1.
int CountSetEntries(PFN_vkVoidFunction* (*entryAt)(int), int count)
{
    int set = 0;
    for (int i = 0; i < count; ++i)
        set += *entryAt(i) != nullptr;
    return set;
}

int CountSetInstanceEntries()
{
    return CountSetEntries(GetVulkanInstanceFunctionEntry, kVulkanInstanceFunctionCount);
}

int CountSetBootstrapEntries()
{
    return CountSetEntries(GetVulkanBootstrapFunctionEntry, kVulkanBootstrapFunctionCount);
}

// Stands in for the loader's vkGetInstanceProcAddr: records each name asked for and answers with
// a marker function for every name but one, which gets null.
std::vector<std::string> g_AskedNames;
VkInstance g_AskedInstance = VK_NULL_HANDLE;

void VKFunctionsTestMarker()
{
}

PFN_vkVoidFunction VKFunctionsTestGetInstanceProcAddr(VkInstance instance, const char* name)
{
    g_AskedNames.push_back(name);
    // Each call overwrites the last, so after a load this holds the instance of the final lookup
    // only.
    g_AskedInstance = instance;
    if (std::strcmp(name, "vkCmdFillBuffer") == 0)
        return nullptr;
    // The marker's real signature does not matter, since the tests only compare its address and
    // never call it through a table entry.
    return reinterpret_cast<PFN_vkVoidFunction>(&VKFunctionsTestMarker);
}

// The same runner, started again with only the given test and extra environment; its output and
// exit status.
struct ChildRun
{
    std::string output;
    int status = -1;
};

// Finds its own executable through /proc/self/exe, runs it through a shell and collects what it
// prints. If the path cannot be read or the pipe cannot be opened, status stays -1, which no
// caller can take for success. The path and the filter go into a shell command, so the path must
// hold no single quote and the filter nothing the shell would expand.
ChildRun RunThisRunnerAgain(const std::string& filter, const std::string& environment)
{
    char self[4096];
    // readlink writes no terminator, so one byte is held back for the one added below.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ChildRun run;
    if (length <= 0)
        return run;
    self[length] = '\0';
    // The assignment before the program's name reaches the child alone, and this process keeps its
    // own environment. The child's test is disabled by name, so it needs the flag to run, and 2>&1
    // brings its error output into the same pipe.
    const std::string command = environment + " '" + self + "' --gtest_also_run_disabled_tests --gtest_filter=" + filter + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[4096];
    size_t got;
    // Reading up to the end of the stream comes before pclose, so the output is complete and the
    // child is not cut off while it still writes.
    while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        run.output.append(buffer, got);
    // This is a wait status, not a plain exit code; 0 means that the child exited normally with
    // code 0.
    run.status = pclose(pipe);
    return run;
}

int g_ValidationMessages = 0;
int g_LayerNotices = 0;
std::string g_ValidationTexts;

// Sorts what it hears into the expected layer notice and real complaints. The notice is tested
// first because it would otherwise count as a complaint if it came as a warning. VK_FALSE lets the
// Vulkan call that raised the message carry on.
VKAPI_ATTR VkBool32 VKAPI_CALL VKFunctionsTestMessenger(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
    VkDebugUtilsMessageTypeFlagsEXT, const VkDebugUtilsMessengerCallbackDataEXT* data, void*)
{
    // The loader's own warning that the environment added the layer is the test's doing; it also
    // shows that the messenger hears the instance.
    const char* text = data != nullptr && data->pMessage != nullptr ? data->pMessage : "";
    // strstr returning text itself means the match is at the very start, so a message that merely
    // quotes this sentence further on is not excused.
    if (std::strstr(text, "env var 'VK_INSTANCE_LAYERS' defined and adding layers \"VK_LAYER_KHRONOS_validation\"") == text)
    {
        ++g_LayerNotices;
        return VK_FALSE;
    }
    if (severity & (VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT))
    {
        ++g_ValidationMessages;
        g_ValidationTexts += data != nullptr && data->pMessage != nullptr ? data->pMessage : "(no text)";
        g_ValidationTexts += "\n";
    }
    return VK_FALSE;
}

// Leaves the table unloaded whatever a test did.
class VKFunctionsTest : public ::testing::Test
{
protected:
    // Unloading here too gives a test an empty table even when code outside this fixture ran
    // before it.
    void SetUp() override { UnloadVulkanLibrary(); }
    void TearDown() override
    {
        // A failed assertion must not leave the validation layer forced on the later tests.
        unsetenv("VK_INSTANCE_LAYERS");
        UnloadVulkanLibrary();
    }
};
} // namespace

// A set drops duplicates, so its size equals the sum of both counts only if no name occurs twice,
// within a group or across the two. The fixed indices below pin the order: inserting or moving an
// entry ahead of them makes these lines fail.
TEST_F(VKFunctionsTest, TheTableListsEveryCommandOnceInItsGroup)
{
    std::set<std::string> names;
    for (int i = 0; i < kVulkanBootstrapFunctionCount; ++i)
        names.insert(GetVulkanBootstrapFunctionName(i));
    for (int i = 0; i < kVulkanInstanceFunctionCount; ++i)
        names.insert(GetVulkanInstanceFunctionName(i));
    EXPECT_EQ(names.size(), size_t(kVulkanBootstrapFunctionCount + kVulkanInstanceFunctionCount));
    EXPECT_STREQ(GetVulkanBootstrapFunctionName(0), "vkGetInstanceProcAddr");
    EXPECT_STREQ(GetVulkanBootstrapFunctionName(6), "vkGetPhysicalDeviceProperties");
    EXPECT_STREQ(GetVulkanInstanceFunctionName(0), "vkGetDeviceProcAddr");
    EXPECT_STREQ(GetVulkanInstanceFunctionName(149), "vkGetPhysicalDeviceXlibPresentationSupportKHR");
    // Index 149 still has a name and 150 gives null, so this marks the end of the instance group.
    EXPECT_EQ(GetVulkanInstanceFunctionName(150), nullptr);
    // The slot must be the global variable that callers use, not a copy, or filling the table
    // would leave vkQueueSubmit itself null.
    EXPECT_EQ(reinterpret_cast<void*>(GetVulkanInstanceFunctionEntry(11)), reinterpret_cast<void*>(&vkQueueSubmit));
}

TEST_F(VKFunctionsTest, InstanceEntriesAreFetchedThroughTheTablesOwnProcAddrInOrderAndStoredAsGiven)
{
    // No library needed: replacing the one entry drives the whole group.
    g_AskedNames.clear();
    vkGetInstanceProcAddr = &VKFunctionsTestGetInstanceProcAddr;
    // The recording function only stores the handle and never follows it, so any recognisable
    // non-null value will do.
    VkInstance fakeInstance = reinterpret_cast<VkInstance>(uintptr_t(0x1234));
    LoadVulkanDeviceFunctions(fakeInstance);
    // This has to stop the test on a mismatch, because the loop below indexes g_AskedNames by the
    // table's count.
    ASSERT_EQ(g_AskedNames.size(), size_t(kVulkanInstanceFunctionCount));
    for (int i = 0; i < kVulkanInstanceFunctionCount; ++i)
        EXPECT_EQ(g_AskedNames[i], GetVulkanInstanceFunctionName(i));
    EXPECT_EQ(g_AskedInstance, fakeInstance);
    EXPECT_EQ(vkCmdFillBuffer, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(vkQueueSubmit), reinterpret_cast<void*>(&VKFunctionsTestMarker));
    // One less than the full count, for the null that vkCmdFillBuffer was given: a missing command
    // neither stops the load nor empties the other entries.
    EXPECT_EQ(CountSetInstanceEntries(), kVulkanInstanceFunctionCount - 1);

    // Unloading an unloaded table clears every entry and closes nothing.
    UnloadVulkanLibrary();
    EXPECT_FALSE(IsVulkanLibraryLoaded());
    EXPECT_EQ(CountSetInstanceEntries(), 0);
    EXPECT_EQ(CountSetBootstrapEntries(), 0);
}

TEST_F(VKFunctionsTest, TheSystemLoaderFillsTheBootstrapEntriesAndReloadsFollowTheRules)
{
    ConsoleCapture console;
    ASSERT_TRUE(LoadVulkanLibrary());
    EXPECT_TRUE(IsVulkanLibraryLoaded());
    EXPECT_EQ(CountSetBootstrapEntries(), kVulkanBootstrapFunctionCount);
    EXPECT_EQ(CountSetInstanceEntries(), 0);

    // A second load while loaded returns at once and leaves the instance group as it is.
    vkQueueSubmit = reinterpret_cast<PFN_vkQueueSubmit>(&VKFunctionsTestMarker);
    EXPECT_TRUE(LoadVulkanLibrary());
    // The marker serves as a tell-tale: a load that did its work again would have cleared it, as
    // the later half of this test shows.
    EXPECT_EQ(reinterpret_cast<void*>(vkQueueSubmit), reinterpret_cast<void*>(&VKFunctionsTestMarker));

    // After an unload the library opens again and the instance group starts empty.
    UnloadVulkanLibrary();
    EXPECT_FALSE(IsVulkanLibraryLoaded());
    EXPECT_EQ(vkGetInstanceProcAddr, nullptr);
    // Set after the unload, so the null expected below can only come from the load itself clearing
    // the instance group.
    vkQueueSubmit = reinterpret_cast<PFN_vkQueueSubmit>(&VKFunctionsTestMarker);
    ASSERT_TRUE(LoadVulkanLibrary());
    EXPECT_EQ(vkQueueSubmit, nullptr);
    EXPECT_EQ(CountSetBootstrapEntries(), kVulkanBootstrapFunctionCount);
    EXPECT_EQ(console.Text(), "");
}

TEST_F(VKFunctionsTest, ABareInstanceUnderTheValidationLayerFillsTheInstanceEntriesWithoutAMessage)
{
    // Must be set before vkCreateInstance, which is when the loader reads it to add layers.
    setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 1);
    ASSERT_TRUE(LoadVulkanLibrary());
    g_ValidationMessages = 0;
    g_LayerNotices = 0;
    g_ValidationTexts.clear();
    uint32_t layerCount = 0;
    // The first call, with a null array, only gives the count; the second fills the vector sized
    // from it.
    ASSERT_EQ(vkEnumerateInstanceLayerProperties(&layerCount, nullptr), VK_SUCCESS);
    std::vector<VkLayerProperties> layers(layerCount);
    ASSERT_EQ(vkEnumerateInstanceLayerProperties(&layerCount, layers.data()), VK_SUCCESS);
    bool validationPresent = false;
    for (const VkLayerProperties& layer : layers)
        validationPresent |= std::strcmp(layer.layerName, "VK_LAYER_KHRONOS_validation") == 0;
    // Without the layer nothing would be checked, and a message count of zero would prove nothing.
    ASSERT_TRUE(validationPresent) << "the validation layer is not installed";

    VkDebugUtilsMessengerCreateInfoEXT messengerInfo = {};
    messengerInfo.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
    messengerInfo.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    messengerInfo.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
        VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    messengerInfo.pfnUserCallback = &VKFunctionsTestMessenger;

    VkApplicationInfo application = {};
    application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    application.apiVersion = VK_API_VERSION_1_0;
    const char* extensions[] = {VK_EXT_DEBUG_UTILS_EXTENSION_NAME};
    VkInstanceCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    // Chained too, so creation and destruction of the instance are watched as well.
    info.pNext = &messengerInfo;
    info.pApplicationInfo = &application;
    info.enabledExtensionCount = 1;
    info.ppEnabledExtensionNames = extensions;
    VkInstance instance = VK_NULL_HANDLE;
    const VkResult created = vkCreateInstance(&info, nullptr, &instance);
    // Cleared before the result is asserted, since a failing ASSERT returns from the test at once.
    unsetenv("VK_INSTANCE_LAYERS");
    ASSERT_EQ(created, VK_SUCCESS);

    auto createMessenger = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(instance, "vkCreateDebugUtilsMessengerEXT"));
    auto destroyMessenger = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
    ASSERT_NE(createMessenger, nullptr);
    ASSERT_NE(destroyMessenger, nullptr);
    VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
    ASSERT_EQ(createMessenger(instance, &messengerInfo, nullptr, &messenger), VK_SUCCESS);

    // The messenger already exists here, so a warning raised by the lookups is counted too.
    LoadVulkanDeviceFunctions(instance);
    // Every core command is there; window-system commands of extensions this bare instance did
    // not enable may be null.
    for (int i = 0; i < kVulkanInstanceFunctionCount; ++i)
    {
        const char* name = GetVulkanInstanceFunctionName(i);
        // The test is for KHR anywhere in the name, so
        // vkGetPhysicalDeviceXlibPresentationSupportKHR, for one, may stay null.
        if (std::strstr(name, "KHR") == nullptr)
        {
            EXPECT_NE(*GetVulkanInstanceFunctionEntry(i), nullptr) << name;
        }
    }
    uint32_t deviceCount = 0;
    EXPECT_EQ(vkEnumeratePhysicalDevices(instance, &deviceCount, nullptr), VK_SUCCESS);

    // The messenger belongs to the instance and has to go first; the chained create info still
    // listens while the instance is destroyed.
    destroyMessenger(instance, messenger, nullptr);
    // Destroying the instance leaves the table as it is.
    vkDestroyInstance(instance, nullptr);
    EXPECT_NE(vkQueueSubmit, nullptr);
    EXPECT_TRUE(IsVulkanLibraryLoaded());
    EXPECT_EQ(g_ValidationMessages, 0) << g_ValidationTexts;
    EXPECT_GE(g_LayerNotices, 1);
}

// Needs a process of its own because the dynamic linker takes LD_LIBRARY_PATH at program start, so
// changing it here would come too late.
TEST_F(VKFunctionsTest, AStubLoaderFirstOnTheLibraryPathFailsTheBootstrapAndLeavesNothingLoaded)
{
    const std::string stubFolder = TestProgramPath("VulkanLoaderStub");
    const ChildRun run = RunThisRunnerAgain("VKFunctionsChild.DISABLED_LoadingTheStubLoader",
        "LD_LIBRARY_PATH='" + stubFolder + "'");
    EXPECT_EQ(run.status, 0) << run.output;
    // A run whose filter matches no test also exits with 0, so the summary line is needed to show
    // that the child's test really ran.
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
}

// Runs only as the child of the test above, with the stub first on the library path.
TEST(VKFunctionsChild, DISABLED_LoadingTheStubLoader)
{
    // A plain TEST has no fixture to unload the table for it.
    UnloadVulkanLibrary();
    ConsoleCapture console;
    EXPECT_FALSE(LoadVulkanLibrary());
    EXPECT_EQ(console.Text(), "Failed to load bootstrap Vulkan functions.");
    EXPECT_FALSE(IsVulkanLibraryLoaded());
    // A failed bootstrap must leave no entry behind, so callers never see a half-filled group.
    EXPECT_EQ(CountSetBootstrapEntries(), 0);
    EXPECT_EQ(CountSetInstanceEntries(), 0);
}
