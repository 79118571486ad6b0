// The pipeline-cache file on lavapipe: files the test writes itself for every check of the load,
// and the save with lavapipe's own data (a bare header) or with driver data the test supplies
// through the function table.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/Core/Application/ApplicationFolders.h"
#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/VulkanValidationFixture.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKPipelineCacheFile.h"
#include "Runtime/Memory/Values/EngineVersion.h"
#include "Runtime/Memory/Values/EngineVersionRecord.h"

namespace
{
// What the fake driver answers: a header that matches the device and a body of its own bytes.
std::vector<uint8_t> g_DriverData;
// The largest buffer size a caller offered when fetching the data. UseFakeDriverData sets it back
// to 0, so it covers what happened since that call.
size_t g_LargestRequest = 0;

// Follows Vulkan's two-call pattern: with null data it reports the size, otherwise it copies what
// fits, writes back the number of bytes copied and answers VK_INCOMPLETE if the buffer was too
// small.
VKAPI_ATTR VkResult VKAPI_CALL FakePipelineCacheData(VkDevice, VkPipelineCache, size_t* size, void* data)
{
    if (data == nullptr)
    {
        *size = g_DriverData.size();
        return VK_SUCCESS;
    }
    g_LargestRequest = std::max(g_LargestRequest, *size);
    const size_t written = std::min(*size, g_DriverData.size());
    std::memcpy(data, g_DriverData.data(), written);
    *size = written;
    return written < g_DriverData.size() ? VK_INCOMPLETE : VK_SUCCESS;
}

// Runs the load and save against a real device, with m_Path as the file under test and
// m_DeviceHeader as the driver header that this device accepts. Tests build files from that header
// and then spoil one thing at a time.
class PipelineCacheFileTest : public VulkanValidationTest
{
protected:
    void SetUp() override
    {
        VulkanValidationTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for here before the device's properties are read.
        if (HasFatalFailure())
            return;
        m_Path = std::string(GetTemporaryCachePath().c_str()) + "/vulkan_pso_cache.bin";
        // A file left by an earlier run would otherwise be loaded by the tests that expect to
        // start without one.
        std::filesystem::remove(m_Path);
        const VkPhysicalDeviceProperties& properties = *GetVulkanCapabilities().properties;
        // Four 32-bit fields and the 16-byte UUID make 32 bytes.
        m_DeviceHeader.headerSize = 32;
        m_DeviceHeader.headerVersion = VK_PIPELINE_CACHE_HEADER_VERSION_ONE;
        m_DeviceHeader.vendorID = properties.vendorID;
        m_DeviceHeader.deviceID = properties.deviceID;
        std::memcpy(m_DeviceHeader.pipelineCacheUUID, properties.pipelineCacheUUID, VK_UUID_SIZE);
    }
    void TearDown() override
    {
        std::filesystem::remove(m_Path);
        VulkanValidationTest::TearDown();
    }

    // The 32-byte file header as this build writes it, with the driver data behind it.
    std::vector<uint8_t> FileBytes(uint32_t formatVersion, int32_t releaseDelta, uint32_t dataSize,
        const VkPipelineCacheHeaderVersionOne& header, size_t bodyBytes)
    {
        // The data size is written as given and is not derived from bodyBytes, so a test can make
        // the header claim more or less than the file holds. A truthful file has dataSize = 32 +
        // bodyBytes: 48 with 16 body bytes, 80 bytes in all. A releaseDelta other than 0 makes the
        // file look as if another engine version wrote it.
        const EngineVersionRecord& version = GetEngineVersionRecord();
        const int32_t words[8] = {int32_t(formatVersion), version.m_Major, version.m_Minor, version.m_Revision,
            version.m_ReleaseType, version.m_BuildNumber + releaseDelta, int32_t(dataSize), 7};
        // File header, driver header, then the body; the filler 0x5A differs from the 0xC3 of the
        // fake driver's body.
        std::vector<uint8_t> bytes(32 + 32 + bodyBytes, 0x5A);
        std::memcpy(bytes.data(), words, 32);
        std::memcpy(bytes.data() + 32, &header, 32);
        return bytes;
    }

    void WriteFile(const std::vector<uint8_t>& bytes)
    {
        // The stream is a temporary, so it is flushed and closed by the end of this statement and
        // the load sees all the bytes.
        std::ofstream(m_Path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    std::vector<uint8_t> ReadFile()
    {
        // A file that cannot be opened gives an empty vector, which the callers' checks of size or
        // content then report.
        std::ifstream file(m_Path, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }

    // The cache answers a size query: it exists and the driver takes it.
    void ExpectUsableCache(const VKPipelineCacheFile& file)
    {
        ASSERT_NE(file.cache, VK_NULL_HANDLE);
        size_t size = 0;
        // This goes through the function table, so while a test has the fake installed it is the
        // fake that answers.
        EXPECT_EQ(vkGetPipelineCacheData(Device(), file.cache, &size, nullptr), VK_SUCCESS);
        EXPECT_GE(size, 32u);
    }

    // The answer becomes 32 + bodyBytes long, for example 96 for a body of 64, and starts with a
    // header that matches the device.
    void UseFakeDriverData(size_t bodyBytes)
    {
        g_DriverData.assign(32 + bodyBytes, 0xC3);
        std::memcpy(g_DriverData.data(), &m_DeviceHeader, 32);
        g_LargestRequest = 0;
    }

    std::string m_Path;
    VkPipelineCacheHeaderVersionOne m_DeviceHeader = {};
};

TEST_F(PipelineCacheFileTest, EveryProblemWithTheFileIsOneLineAndAnEmptyCache)
{
    // Differs from the device in vendor, device and one byte of the UUID. The two numbers are
    // fixed so that the expected line can spell them out in hexadecimal.
    VkPipelineCacheHeaderVersionOne foreign = m_DeviceHeader;
    foreign.pipelineCacheUUID[3] ^= 0xFF;
    foreign.vendorID = 0x1234;
    foreign.deviceID = 0xABCD;
    const std::string path = m_Path;
    // One row for each way a load can end. `line` is the whole console output, so a second message
    // fails the row as well; `dataSize` stays 0 unless the data was accepted.
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool present;
        std::string line;
        uint32_t dataSize;
    };
    const std::string invalid = "Vulkan PSO: Invalid or outdated quelt cache header [path=" + path + "]\n";
    // The header still claims 48 bytes of driver data, but only 40 are left: 80 - 8 = 72 bytes, 32
    // of them the file header.
    std::vector<uint8_t> cut = FileBytes(1, 0, 48, m_DeviceHeader, 16);
    cut.resize(cut.size() - 8);
    // The claimed size has to be 33, because 32 is already refused as an invalid header. The 40
    // bytes hold the file header and just 8 of the driver header's 32, so the read of the driver
    // header is what fails.
    std::vector<uint8_t> noDriverHeader = FileBytes(1, 0, 33, m_DeviceHeader, 0);
    noDriverHeader.resize(40);
    const std::vector<Case> cases = {
        {"missing", {}, false, "Vulkan PSO: cache data not found [path=" + path + "]\n", 0},
        {"20 bytes", std::vector<uint8_t>(20, 1), true, "Vulkan PSO: Failed to read from cache data file [path=" + path + "]\n", 0},
        {"another engine version", FileBytes(1, 1, 48, m_DeviceHeader, 16), true, invalid, 0},
        {"n = 32", FileBytes(1, 0, 32, m_DeviceHeader, 0), true, invalid, 0},
        {"format version 2", FileBytes(2, 0, 48, m_DeviceHeader, 16), true, invalid, 0},
        {"no driver header", noDriverHeader, true,
            "Vulkan PSO: Failed to read header from cache data file [path=" + path + "]\n", 0},
        {"a foreign device", FileBytes(1, 0, 48, foreign, 16), true,
            "Vulkan PSO: Incompatible header found [Size=32] [Version=1] [Vendor=1234] [Device=abcd]\n", 0},
        {"cut inside the data", cut, true, "Vulkan PSO: Failed to read cache data [path=" + path + "]\n", 0},
        {"n far above the file's size", FileBytes(1, 0, 0xF0000000u, m_DeviceHeader, 16), true, invalid, 0},
        {"a good file", FileBytes(1, 0, 48, m_DeviceHeader, 16), true,
            "Vulkan PSO: Cache data successfully loaded [size=48,path=" + path + "]\n", 48},
    };
    for (const Case& c : cases)
    {
        // Clears the previous row's file, without which a row that writes nothing would load it.
        std::filesystem::remove(m_Path);
        if (c.present)
            WriteFile(c.bytes);
        VKPipelineCacheFile file;
        ConsoleCapture console;
        LoadPipelineCacheFile(file, Device());
        EXPECT_EQ(console.Text(), c.line) << c.name;
        EXPECT_EQ(file.dataSize, c.dataSize) << c.name;
        // Whatever was wrong with the file, the load has to leave a cache that pipelines can be
        // created with.
        ExpectUsableCache(file);
        DestroyPipelineCacheFile(file);
        EXPECT_EQ(file.cache, VK_NULL_HANDLE);
    }
}

// Runs `step` and tells whether it returned within a generous time. When it did not (an open
// that blocks on a FIFO), `unblock` opens the FIFO's other end so that the step can finish.
bool ReturnsInTime(const std::function<void()>& step, const std::function<void()>& unblock)
{
    // The step needs a thread of its own, so that this one can notice when it blocks.
    std::future<void> done = std::async(std::launch::async, step);
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
        return true;
    unblock();
    // The step holds references to the caller's locals, so it must have ended before this function
    // returns. The destructor of a future from std::async would wait as well, and without the
    // unblocking it would wait forever.
    done.wait();
    return false;
}

void OpenAndClose(const std::string& path, int flags)
{
    // O_NONBLOCK keeps this helper from hanging on a FIFO in its turn. Opening the other end is
    // enough to release a blocked open, and the close then gives a blocked reader its end of file.
    const int descriptor = open(path.c_str(), flags | O_NONBLOCK);
    if (descriptor >= 0)
        close(descriptor);
}

TEST_F(PipelineCacheFileTest, OnlyARegularFileIsReadAndTheSaveNeverOpensThroughALinkOrAFifo)
{
    // Lies beside the tested path and outlives the rows. TearDown removes only m_Path, so the test
    // deletes this one itself.
    const std::string good = m_Path + ".good";
    const std::vector<uint8_t> goodBytes = FileBytes(1, 0, 48, m_DeviceHeader, 16);
    std::ofstream(good, std::ios::binary).write(reinterpret_cast<const char*>(goodBytes.data()), std::streamsize(goodBytes.size()));
    struct Case
    {
        const char* name;
        std::function<void()> make;
    };
    // Each entry is made at the cache's own path. The link leads to a file that would load if it
    // were followed, so only the kind of the entry can be the reason for refusing it.
    const Case cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(m_Path.c_str(), 0600), 0); }},
        {"a link to a good file", [&] { std::filesystem::create_symlink(good, m_Path); }},
        {"a folder", [&] { std::filesystem::create_directory(m_Path); }},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        std::filesystem::remove(m_Path);
        row.make();
        VKPipelineCacheFile file;
        ConsoleCapture console;
        // The load opens for reading, so a writer is what would release it; the save further down
        // needs a reader.
        EXPECT_TRUE(ReturnsInTime([&] { LoadPipelineCacheFile(file, Device()); }, [&] { OpenAndClose(m_Path, O_WRONLY); }))
            << "the load blocked";
        // The same line as for a missing file: something that is not a regular file counts as no
        // cache at all.
        EXPECT_EQ(console.Text(), "Vulkan PSO: cache data not found [path=" + m_Path + "]\n");
        EXPECT_EQ(file.dataSize, 0u);
        ExpectUsableCache(file);
        DestroyPipelineCacheFile(file);
        // Removes the link and not its target, so the good file is still there for the rows below.
        std::filesystem::remove(m_Path);
    }

    // A FIFO or a link left at the temporary name is replaced, never written through.
    ScopedVulkanEntry<vkGetPipelineCacheData> data;
    // The save skips a bare header before it opens any file, so driver data with a body is needed
    // to get as far as the temporary name.
    vkGetPipelineCacheData = &FakePipelineCacheData;
    const Case leftovers[] = {
        {"a FIFO", [&] { ASSERT_EQ(mkfifo((m_Path + ".tmp").c_str(), 0600), 0); }},
        {"a link", [&] { std::filesystem::create_symlink(good, m_Path + ".tmp"); }},
    };
    for (const Case& row : leftovers)
    {
        SCOPED_TRACE(row.name);
        UseFakeDriverData(64);
        row.make();
        VKPipelineCacheFile file;
        LoadPipelineCacheFile(file, Device());
        ConsoleCapture console;
        EXPECT_TRUE(ReturnsInTime([&] { SavePipelineCacheFile(file); }, [&] { OpenAndClose(m_Path + ".tmp", O_RDONLY); }))
            << "the save blocked";
        EXPECT_NE(console.Text().find("Vulkan PSO: Saved size[96] path[" + m_Path + "] success=1"), std::string::npos)
            << console.Text();
        // symlink_status looks at the entry without following it. A link that had been written
        // through and renamed into place would still look like a regular file to a plain status
        // call.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(m_Path)));
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(m_Path + ".tmp")));
        // The file header of 32 bytes and the driver data of 32 + 64 = 96.
        EXPECT_EQ(ReadFile().size(), 32u + 96u);
        DestroyPipelineCacheFile(file);
        std::filesystem::remove(m_Path);
    }
    std::ifstream kept(good, std::ios::binary);
    // Had the save written through the link at the temporary name, these bytes would have changed.
    EXPECT_EQ(std::vector<uint8_t>((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()), goodBytes)
        << "the linked file was not written";
    std::filesystem::remove(good);
}

// A file that really is as large as it claims, but larger than any driver data worth loading:
// refused before anything is allocated for it (the file is sparse, so it costs no disk).
TEST_F(PipelineCacheFileTest, DataAboveTheCapIsRefusedEvenWhenTheFileHoldsIt)
{
    // Just above the limit.
    const uint32_t dataSize = kPipelineCacheFileMaxDataSize + 32;
    WriteFile(FileBytes(1, 0, dataSize, m_DeviceHeader, 16));
    // Stretches the short file to the full size its header claims. Without this the load could
    // refuse it for missing data, and the limit would not be what is tested.
    std::filesystem::resize_file(m_Path, 32u + uint64_t(dataSize));
    VKPipelineCacheFile file;
    ConsoleCapture console;
    LoadPipelineCacheFile(file, Device());
    EXPECT_EQ(console.Text(), "Vulkan PSO: Invalid or outdated quelt cache header [path=" + m_Path + "]\n");
    EXPECT_EQ(file.dataSize, 0u);
    ExpectUsableCache(file);
    DestroyPipelineCacheFile(file);
}

// The file is replaced whole or not at all: a save that cannot write its new file leaves the
// one the last run wrote as it was.
TEST_F(PipelineCacheFileTest, ASaveThatCannotWriteLeavesTheOldFileWhole)
{
    const std::vector<uint8_t> old = FileBytes(1, 0, 48, m_DeviceHeader, 16);
    WriteFile(old);
    // A folder at the temporary name cannot be opened for writing, so the save fails before it has
    // touched the real file.
    std::filesystem::create_directory(m_Path + ".tmp");
    ScopedVulkanEntry<vkGetPipelineCacheData> data;
    vkGetPipelineCacheData = &FakePipelineCacheData;
    UseFakeDriverData(64);
    VKPipelineCacheFile file;
    LoadPipelineCacheFile(file, Device());
    ConsoleCapture console;
    SavePipelineCacheFile(file);
    // The old size is that of the loaded data, 48, and the new one is 32 + 64 = 96. The sizes
    // differ, so the save does try to write, and the error names the final path and not the
    // temporary one.
    EXPECT_EQ(console.Text(), "Vulkan PSO: data extracted [first call size=96, new size=96, old size=48, incomplete=0]\n"
                              "Vulkan PSO: Failed to open pipeline cache data file for writing path[" + m_Path + "]\n");
    EXPECT_EQ(ReadFile(), old);
    DestroyPipelineCacheFile(file);
    // TearDown does not know this folder; left behind, it would make the saves of other tests
    // fail.
    std::filesystem::remove(m_Path + ".tmp");
}

TEST_F(PipelineCacheFileTest, LavapipesOwnDataIsNotWorthSaving)
{
    // The fake is not installed here, so the size comes from lavapipe: 32 bytes, a header with
    // nothing behind it.
    VKPipelineCacheFile file;
    LoadPipelineCacheFile(file, Device());
    ConsoleCapture console;
    SavePipelineCacheFile(file);
    EXPECT_EQ(console.Text(), "Vulkan PSO: No pipeline cache data available, skipping save to disk size[32]\n");
    EXPECT_FALSE(std::filesystem::exists(m_Path));
    DestroyPipelineCacheFile(file);
}

// Plays three steps on one path: a first save without an old file, a second run that loads the
// result and finds nothing new, and a save after the driver data has grown.
TEST_F(PipelineCacheFileTest, DriverDataIsSavedOnceLoadedAgainAndNotRewrittenUnchanged)
{
    ScopedVulkanEntry<vkGetPipelineCacheData> data;
    vkGetPipelineCacheData = &FakePipelineCacheData;
    UseFakeDriverData(64);
    {
        VKPipelineCacheFile file;
        LoadPipelineCacheFile(file, Device());
        ConsoleCapture console;
        SavePipelineCacheFile(file);
        // Nothing was loaded, so the old size is 0 and both the header and the size count as
        // changed.
        EXPECT_EQ(console.Text(), "Vulkan PSO: data extracted [first call size=96, new size=96, old size=0, incomplete=0]\n"
                                  "Vulkan PSO: Saved size[96] path[" + m_Path + "] success=1 headerChanged=1 sizeChanged=1\n");
        DestroyPipelineCacheFile(file);
    }
    const std::vector<uint8_t> saved = ReadFile();
    ASSERT_EQ(saved.size(), 32u + 96u);
    // Behind the file header the driver's bytes are stored exactly as they came.
    EXPECT_EQ(std::memcmp(saved.data() + 32, g_DriverData.data(), 96), 0);
    // The temporary file must not outlive a successful save.
    EXPECT_FALSE(std::filesystem::exists(m_Path + ".tmp"));
    {
        VKPipelineCacheFile file;
        ConsoleCapture console;
        LoadPipelineCacheFile(file, Device());
        SavePipelineCacheFile(file);
        char handle[64];
        // The message prints only the low 32 bits of the handle, so the expected text drops the
        // upper half in the same way.
        std::snprintf(handle, sizeof(handle), "%x", unsigned((uint64_t)file.cache));
        // There is no "data extracted" line: the size query already matches the loaded 96 bytes,
        // so the save ends without fetching the data.
        EXPECT_EQ(console.Text(), "Vulkan PSO: Cache data successfully loaded [size=96,path=" + m_Path + "]\n"
                                  "Vulkan PSO: Pipeline cache has not changed skipping save handle[" + handle + "]\n");
        ExpectUsableCache(file);
        // Grown driver data is written again, the header unchanged.
        UseFakeDriverData(80);
        // Drops the lines of the load and the first save, so that the comparison covers the second
        // save alone.
        console.Clear();
        SavePipelineCacheFile(file);
        // 32 + 80 = 112 against the loaded 96. The header is the one that was loaded, so only the
        // size counts as changed.
        EXPECT_EQ(console.Text(), "Vulkan PSO: data extracted [first call size=112, new size=112, old size=96, incomplete=0]\n"
                                  "Vulkan PSO: Saved size[112] path[" + m_Path + "] success=1 headerChanged=0 sizeChanged=1\n");
        DestroyPipelineCacheFile(file);
    }
}

TEST_F(PipelineCacheFileTest, AForeignHeaderFromTheDriverIsNotSaved)
{
    ScopedVulkanEntry<vkGetPipelineCacheData> data;
    vkGetPipelineCacheData = &FakePipelineCacheData;
    UseFakeDriverData(64);
    // The size, version and vendor fields take the first 12 bytes, so this byte belongs to the
    // device field.
    g_DriverData[12] ^= 1;  // deviceID
    VKPipelineCacheFile file;
    LoadPipelineCacheFile(file, Device());
    ConsoleCapture console;
    SavePipelineCacheFile(file);
    EXPECT_EQ(console.Text(), "Vulkan PSO: Invalid vulkan pipeline cache header, skipping save to disk\n");
    // The length stays 96, so the size query looks normal and only the header's contents are
    // wrong.
    g_DriverData.assign(g_DriverData.size(), 0);
    g_DriverData[0] = 16;  // a header size the driver contradicts
    console.Clear();
    SavePipelineCacheFile(file);
    EXPECT_EQ(console.Text(), "Vulkan PSO: Inconsistent pipeline cache header size[32], newDataSize[96]\n");
    // Neither of the two refused saves may leave a file behind.
    EXPECT_FALSE(std::filesystem::exists(m_Path));
    DestroyPipelineCacheFile(file);
}

TEST_F(PipelineCacheFileTest, HeaderVersionsAreNotComparedOnTheDevicesThatWriteTheirOwn)
{
    // Differs from the device's header in its version alone, so the version decides between the
    // refusal in the first block and the success after the override.
    VkPipelineCacheHeaderVersionOne versionTwo = m_DeviceHeader;
    versionTwo.headerVersion = VkPipelineCacheHeaderVersion(2);
    WriteFile(FileBytes(1, 0, 48, versionTwo, 16));
    {
        VKPipelineCacheFile file;
        ConsoleCapture console;
        LoadPipelineCacheFile(file, Device());
        // Vendor and device are those of whatever device runs the test, so the expected text is
        // put together from its properties.
        EXPECT_EQ(console.Text(), "Vulkan PSO: Incompatible header found [Size=32] [Version=2] [Vendor=" +
                std::string([&] { char t[16]; std::snprintf(t, sizeof(t), "%x", m_DeviceHeader.vendorID); return std::string(t); }()) +
                "] [Device=" + std::string([&] { char t[16]; std::snprintf(t, sizeof(t), "%x", m_DeviceHeader.deviceID); return std::string(t); }()) +
                "]\n");
        DestroyPipelineCacheFile(file);
    }
    // Set only after the first block, which needs the ordinary comparison, and kept to the end so
    // that the load and the save both run under it.
    VKCapabilityOverrides overrides;
    overrides.arm = 1;
    ScopedVulkanCapabilityOverrides arm(overrides);
    VKPipelineCacheFile file;
    ConsoleCapture console;
    LoadPipelineCacheFile(file, Device());
    EXPECT_EQ(console.Text(), "Vulkan PSO: Cache data successfully loaded [size=48,path=" + m_Path + "]\n");
    // The driver's own header of version 2 is taken at save too.
    ScopedVulkanEntry<vkGetPipelineCacheData> data;
    vkGetPipelineCacheData = &FakePipelineCacheData;
    UseFakeDriverData(64);
    // The fake now returns the same header as the loaded file, so headerChanged is 0, while the
    // size grows from 48 to 96.
    std::memcpy(g_DriverData.data(), &versionTwo, 32);
    console.Clear();
    SavePipelineCacheFile(file);
    EXPECT_NE(console.Text().find("success=1 headerChanged=0 sizeChanged=1"), std::string::npos) << console.Text();
    DestroyPipelineCacheFile(file);
}

TEST_F(PipelineCacheFileTest, OneDeviceAsksForRoomBeyondTheLoadedData)
{
    ScopedVulkanEntry<vkGetPipelineCacheData> data;
    vkGetPipelineCacheData = &FakePipelineCacheData;
    UseFakeDriverData(64);
    // As large as the fake driver's data, 32 + 64 = 96, so there is nothing new to save.
    WriteFile(FileBytes(1, 0, 96, m_DeviceHeader, 64));
    VKCapabilityOverrides overrides;
    overrides.qualcomm = 1;
    ScopedVulkanCapabilityOverrides qualcomm(overrides);
    VKPipelineCacheFile file;
    LoadPipelineCacheFile(file, Device());
    ASSERT_EQ(file.dataSize, 96u);
    ConsoleCapture console;
    SavePipelineCacheFile(file);
    // The buffer offered is the driver's 96 bytes plus the 96 that were loaded. The fake writes
    // back the 96 it really copied, so the new size in the message is not affected by the extra
    // room.
    EXPECT_EQ(g_LargestRequest, 96u + 96u);
    char handle[64];
    std::snprintf(handle, sizeof(handle), "%x", unsigned((uint64_t)file.cache));
    // The file's body is 0x5A and the driver's 0xC3, and the cache still counts as unchanged:
    // header and size are compared, the body is not. Unlike on other devices, the data is
    // extracted before that is decided.
    EXPECT_EQ(console.Text(), "Vulkan PSO: data extracted [first call size=96, new size=96, old size=96, incomplete=0]\n"
                              "Vulkan PSO: Pipeline cache has not changed skipping save handle[" + std::string(handle) + "]\n");
    DestroyPipelineCacheFile(file);
}
} // namespace
