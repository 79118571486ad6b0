/*
 * Tests loading, unloading and symbol lookup of dynamic libraries against the real dynamic linker.
 * A test plug-in that nothing else holds open shows whether a load or unload really happened,
 * while the maths library serves where only a valid handle is needed. Log capture checks which
 * failures are reported and which stay silent. Each test unloads what it loaded, because the
 * mapping checks rely on no handle being left open.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <stdlib.h> // mkdtemp
#include <string>
#include <system_error>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Plugins/DynamicLibrary.h"
#include "Tests/TestPaths.h"

namespace
{
// libm is mapped into every runner already, so opening and closing it never unmaps anything.
const char* const kAlwaysLoadedLibrary = "libm.so.6";

// True while the dynamic linker still has the library mapped (RTLD_NOLOAD never opens it).
bool IsLibraryMapped(const char* path)
{
    void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    // A successful dlopen adds a reference even with RTLD_NOLOAD. Without this close, the check
    // itself would keep the library mapped and spoil later checks.
    dlclose(handle);
    return true;
}

std::string TestPluginPath()
{
    return TestProgramPath("libQueltTestPlugin.so");
}
} // namespace

TEST(DynamicLibrary, LoadingTheSameNameTwiceOpensItOnceAndGivesTheSameHandle)
{
    // The plug-in is mapped only while someone holds it open: one unload after two requests
    // unmaps it only if the second request did not open it again.
    void* first = FindOrLoadDynamicLibrary(TestPluginPath().c_str());
    void* second = FindOrLoadDynamicLibrary(TestPluginPath().c_str());
    ASSERT_NE(first, nullptr) << dlerror();
    EXPECT_EQ(second, first);
    UnloadDynamicLibrary(first);
    // Two real opens would leave one reference after the single unload, and the library would
    // still be mapped.
    EXPECT_FALSE(IsLibraryMapped(TestPluginPath().c_str()));
}

TEST(DynamicLibrary, UnloadingAndLoadingTheSameNameAgainOpensTheLibraryAgain)
{
    void* handle = FindOrLoadDynamicLibrary(TestPluginPath().c_str());
    ASSERT_NE(handle, nullptr);
    UnloadDynamicLibrary(handle);
    // If the library were still mapped here, the later mapping check could pass without a real
    // reopen.
    ASSERT_FALSE(IsLibraryMapped(TestPluginPath().c_str()));

    void* reopened = FindOrLoadDynamicLibrary(TestPluginPath().c_str());
    ASSERT_NE(reopened, nullptr);
    EXPECT_TRUE(IsLibraryMapped(TestPluginPath().c_str()));
    UnloadDynamicLibrary(reopened);
    EXPECT_FALSE(IsLibraryMapped(TestPluginPath().c_str()));
}

TEST(DynamicLibrary, UnloadingAnUnknownHandleDoesNothing)
{
    void* handle = FindOrLoadDynamicLibrary(kAlwaysLoadedLibrary);
    ASSERT_NE(handle, nullptr);
    int notALibrary = 0;
    // The address of a local variable stands for a handle the loader never gave out.
    UnloadDynamicLibrary(&notALibrary);
    UnloadDynamicLibrary(nullptr);
    EXPECT_EQ(FindOrLoadDynamicLibrary(kAlwaysLoadedLibrary), handle);
    UnloadDynamicLibrary(handle);
}

TEST(DynamicLibrary, ALibraryThatCannotBeOpenedGivesNullWithoutAMessage)
{
    LogCapture capture;
    EXPECT_EQ(FindOrLoadDynamicLibrary("/nonexistent/libQueltMissing.so"), nullptr);
    // The repeated request shows that a second failure gives null just like the first.
    EXPECT_EQ(FindOrLoadDynamicLibrary("/nonexistent/libQueltMissing.so"), nullptr);
    EXPECT_EQ(FindOrLoadDynamicLibrary(nullptr), nullptr);
    EXPECT_TRUE(capture.Empty());
}

TEST(DynamicLibrary, AFailedLoadIsNotRememberedSoALaterRequestOpensTheLibraryOnceItExists)
{
    // mkdtemp replaces the X characters in place, so this must be a writable array, not a pointer
    // to a literal.
    char directory[] = "/tmp/QueltDynamicLibraryXXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::filesystem::path path = std::filesystem::path(directory) / "libQueltLateArrival.so";

    // This request has to fail before the file exists; a remembered failure would make the request
    // after the copy return null as well.
    EXPECT_EQ(FindOrLoadDynamicLibrary(path.c_str()), nullptr);
    std::error_code error;
    ASSERT_TRUE(std::filesystem::copy_file(TestPluginPath().c_str(), path, error)) << error.message();
    void* handle = FindOrLoadDynamicLibrary(path.c_str());
    // A non-fatal check, so the directory is still removed when the load fails.
    EXPECT_NE(handle, nullptr) << dlerror();
    if (handle != nullptr)
        UnloadDynamicLibrary(handle);
    std::filesystem::remove_all(directory, error);
}

TEST(DynamicLibrary, AFoundSymbolIsTheLoadersAddressAndIsNotReported)
{
    void* handle = FindOrLoadDynamicLibrary(kAlwaysLoadedLibrary);
    ASSERT_NE(handle, nullptr);
    // Capturing starts after the load, so only messages from the symbol lookup count.
    LogCapture capture;
    void* symbol = LoadDynamicLibrarySymbol(handle, "cos");
    EXPECT_NE(symbol, nullptr);
    EXPECT_EQ(symbol, dlsym(handle, "cos"));
    EXPECT_TRUE(capture.Empty());
    UnloadDynamicLibrary(handle);
}

TEST(DynamicLibrary, AMissingSymbolGivesNullAndReportsTheNameWithTheLoadersError)
{
    void* handle = FindOrLoadDynamicLibrary(kAlwaysLoadedLibrary);
    ASSERT_NE(handle, nullptr);
    // The loader's text for the same failed lookup, taken the same way.
    dlerror();
    dlsym(handle, "QueltNoSuchSymbol");
    // Copied into a string because later loader calls may overwrite the text dlerror returns.
    const std::string loaderError = dlerror();

    LogCapture capture;
    EXPECT_EQ(LoadDynamicLibrarySymbol(handle, "QueltNoSuchSymbol"), nullptr);
    // Fatal, because the checks below read entry 0.
    ASSERT_EQ(capture.Entries().size(), 1u);
    EXPECT_EQ(capture.Messages()[0], "Could not load symbol QueltNoSuchSymbol : " + loaderError + "\n");
    // Masked, so other mode bits may be set as well.
    EXPECT_EQ(capture.Entries()[0].mode & kLogModeError, static_cast<uint32_t>(kLogModeError));
    UnloadDynamicLibrary(handle);
}
