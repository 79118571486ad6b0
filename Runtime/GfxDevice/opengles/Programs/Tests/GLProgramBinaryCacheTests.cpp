// The program-binary cache on the core 4.5 context, with the user cache folder in the fixture's
// scratch XDG_CACHE_HOME: switched on by the test override, a second run loads every program from
// its binary and compiles nothing; a missing or short version file makes the folder anew; short
// and rejected program files are misses; and as shipped nothing is ever written.
#include "Runtime/GfxDevice/opengles/Programs/ProgramBinaryCacheGLES.h"
#include "Runtime/GfxDevice/opengles/Programs/ProgramBinaryFileGLES.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/FileSystem/Tests/TestFileSystem.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Buffers/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/Context/GLDormantFeatureOverrides.h"
#include "Runtime/GfxDevice/opengles/Programs/GLSLProgramStages.h"
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Programs/GpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLAllCallsCounter.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLCallCounter.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLSLTestVariants.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLTestFixture.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"

namespace
{
namespace fs = std::filesystem;

// The per-user cache folder as the player would find it under the scratch XDG_CACHE_HOME, read on
// every call (the built-in one is computed once per process).
core::string BinaryCacheTestUserCacheFolder()
{
    return GetUserFolderFromEnvironment("XDG_CACHE_HOME", ".cache", true);
}

// Order matters: ExpectTheSecondRunLoadsEveryProgram takes Test/Lit by its index, 1. The programs'
// texts must also differ, since equal texts would share one key and so one file.
const char* const kBinaryCacheTestPrograms[] = {"Test/Unlit", "Test/Lit", "Test/Shadow"};

// Each StartDevice and StopDevice pair stands for one run of the player inside a single test
// process. The template lets the same expectations run on different context levels and renderers.
// Files under m_CacheFolder outlive StopDevice, which is what carries a program from one run to
// the next.
template <int32_t ContextLevel, int32_t Renderer>
class GLProgramBinaryCacheDeviceTest : public GLContextTest
{
protected:
    int32_t GetContextLevel() const override { return ContextLevel; }
    bool InitializesWrapper() const override { return false; }

    void SetUp() override
    {
        GLContextTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so it has to be
        // checked before going on.
        if (HasFatalFailure())
            return;
        m_FileSystem.Make();
        // Saved before the replacement below, so that TearDown can put the earlier services back.
        m_PreviousServices = &GetApplicationServices();
        m_Services.m_GetUserCacheFolder = &BinaryCacheTestUserCacheFolder;
        SetApplicationServices(&m_Services);
        // The cache's folder pointer is process-wide. Left over from an earlier test, it would
        // make Init return at once and keep that test's folder.
        ForgetProgramBinaryCacheForTests();
        // Holds no company or product level, so it matches the cache's own folder only while those
        // names add nothing. The test that sets the names builds its own path.
        m_CacheFolder = std::string(BinaryCacheTestUserCacheFolder().c_str()) + "/QueltShaderCache/";
    }
    void TearDown() override
    {
        // The device goes first, while the services and overrides it was started with are still in
        // place.
        StopDevice();
        ForgetProgramBinaryCacheForTests();
        // The overrides and services are registered by address and live in this fixture, so both
        // must be detached before it is destroyed.
        SetGLDormantFeatureOverrides(nullptr);
        SetApplicationServices(m_PreviousServices);
        m_FileSystem.Release();
        GLContextTest::TearDown();
    }

    /// A device as a run of the player makes it, with the cache switched on or as shipped.
    void StartDevice(bool cache)
    {
        // Must be set before the device is created, because device start-up is where the
        // capability is decided and the cache is started.
        m_Overrides.m_ProgramBinaryCache = cache;
        SetGLDormantFeatureOverrides(&m_Overrides);
        m_Device = CreateGfxDeviceGLES(Renderer);
        ASSERT_NE(nullptr, m_Device);
        InstallDebugCallback(m_Device->GetApi());
    }
    void StopDevice()
    {
        // Lets TearDown call this after a test that has already stopped its device or never
        // started one.
        if (m_Device == nullptr)
            return;
        // Programs hold GL names, so they are released while the device still exists.
        m_Programs.clear();
        GetDeviceStateGLES()->m_ConstantBuffers.Clear();
        DestroyBufferManagerGLES();
        delete m_Device;
        m_Device = nullptr;
    }
    // Valid only between StartDevice and StopDevice; call counters built on it must end before the
    // device does.
    GLApiWrapper& Api() { return m_Device->GetApi(); }

    // The returned reference stays good when more programs are built, because the vector holds
    // pointers and the program itself doesn't move. StopDevice ends its life.
    GpuProgramGLES& Build(const char* name)
    {
        m_Programs.push_back(std::make_unique<GpuProgramGLES>());
        m_Records.push_back(std::make_unique<GpuProgramCreationRecord>());
        GpuProgramCreationRecord& record = *m_Records.back();
        record.m_ShaderName = name;
        record.m_Names = &m_Names;
        // Kept in a local because the call below takes a bare pointer and a length.
        const std::string text = GetGLSLTestVariant(name, ContextLevel).text;
        CreateGLSLGpuProgram(*m_Programs.back(), 7, text.data(), text.size(), record);
        return *m_Programs.back();
    }
    void BuildAll()
    {
        // EXPECT rather than ASSERT, so one unsupported program is named and the others are still
        // built.
        for (const char* name : kBinaryCacheTestPrograms)
            EXPECT_TRUE(Build(name).IsSupported()) << name;
    }

    // A missing folder gives an empty list. Directory order is unspecified, so callers compare the
    // count, or a list of at most one name.
    std::vector<std::string> FilesInCache() const
    {
        std::vector<std::string> names;
        std::error_code ignored;
        if (fs::is_directory(m_CacheFolder, ignored))
            for (const fs::directory_entry& entry : fs::directory_iterator(m_CacheFolder, ignored))
                names.push_back(entry.path().filename().string());
        return names;
    }
    static void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        // Opening truncates, so an existing file is replaced whole. The parent folder must already
        // exist, since a stream creates none.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    static std::vector<uint8_t> ReadFile(const std::string& path)
    {
        // A missing file reads as an empty vector, so comparing the result with 20 zero bytes also
        // proves that the file exists.
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    int32_t BinaryFormat()
    {
        GLint format = 0;
        if (Api().GetInteger(GL_NUM_PROGRAM_BINARY_FORMATS) > 0)
            Api().glGetIntegerv(GL_PROGRAM_BINARY_FORMATS, &format);
        return format;
    }

    TestFileSystem m_FileSystem;
    ApplicationServices m_Services;
    const ApplicationServices* m_PreviousServices = nullptr;
    GLDormantFeatureOverrides m_Overrides;
    GfxDeviceGLES* m_Device = nullptr;
    std::string m_CacheFolder;
    PropertyNameSet m_Names;
    std::vector<std::unique_ptr<GpuProgramGLES>> m_Programs;
    // Not cleared by StopDevice, so after a restart its indexes no longer line up with those of
    // m_Programs; Build uses only the last element of each.
    std::vector<std::unique_ptr<GpuProgramCreationRecord>> m_Records;

    /// Two runs of the player with the cache on: the second compiles and links nothing.
    void ExpectTheSecondRunLoadsEveryProgram()
    {
        StartDevice(true);
        // Without a binary format there is nothing to store, so the expectations below would fail
        // for a reason that lies with the driver.
        if (!GetGpuCapabilities().gles.hasProgramBinaryCache)
            GTEST_SKIP() << "the driver lists no program binary format";
        {
            // These counters sit in their own block so that they are gone before StopDevice
            // deletes the device they watch.
            GLCallCounter<&GLApiWrapper::glCompileShader> compiles(Api());
            GLCallCounter<&GLApiWrapper::glProgramParameteri> hints(Api());
            BuildAll();
            // Shows that the counter does see compiles; without this, the zero expected in the
            // second run would prove little.
            EXPECT_GT(compiles.Count(), 0);
            EXPECT_EQ(int64_t(std::size(kBinaryCacheTestPrograms)), hints.Count()) << "each program is made retrievable";
        }
        // Three programs and the version file make four. Fewer would mean a failed save or two
        // programs sharing a key.
        EXPECT_EQ(std::size(kBinaryCacheTestPrograms) + 1, FilesInCache().size()) << "the version file and one file per program";
        StopDevice();

        // StopDevice doesn't forget the cache, so Init returns early on this start and the folder
        // is used as the first run left it.
        StartDevice(true);
        GLCallCounter<&GLApiWrapper::glCompileShader> compiles(Api());
        GLCallCounter<&GLApiWrapper::glLinkProgram> links(Api());
        GLCallCounter<&GLApiWrapper::glProgramBinary> loads(Api());
        BuildAll();
        EXPECT_EQ(0, compiles.Count()) << "no source compiled";
        EXPECT_EQ(0, links.Count());
        // Exactly one load per program. Together with zero compiles and zero links this rules out
        // a rejected binary followed by a normal build.
        EXPECT_EQ(int64_t(std::size(kBinaryCacheTestPrograms)), loads.Count());
        for (const auto& program : m_Programs)
            EXPECT_TRUE(IsValidGLName(program->m_GLProgram));
        // The loaded program is the same program: its uniforms are found as after a compile.
        const GpuProgramGLES& lit = *m_Programs[1];
        // StopDevice emptied m_Programs, so index 1 is the Test/Lit of the second run. A location
        // other than -1 means the uniform is active in the loaded program.
        EXPECT_NE(-1, Api().glGetUniformLocation(lit.m_GLProgram, "_MainTex_ST"));
    }
    /// As shipped: no folder, no key, nothing written.
    void ExpectNothingWrittenAsShipped()
    {
        // Overrides are still installed here, but with the cache flag off, so this covers the flag
        // and not just a missing override object.
        StartDevice(false);
        EXPECT_FALSE(GetGpuCapabilities().gles.hasProgramBinaryCache);
        EXPECT_EQ(nullptr, GetProgramBinaryCacheFolder()) << "no start-up step sets the cache up";
        GLCallCounter<&GLApiWrapper::glProgramParameteri> hints(Api());
        // Counts attempts to fetch a binary, so a save that fetched one and then failed to write
        // its file would still be caught.
        GLCallCounter<&GLApiWrapper::glGetProgramBinary> saves(Api());
        BuildAll();
        EXPECT_EQ(0, hints.Count()) << "no program is asked to be retrievable";
        EXPECT_EQ(0, saves.Count());
        std::error_code ignored;
        EXPECT_FALSE(fs::exists(m_CacheFolder, ignored));
        // Nor anywhere else under the user cache folder, whatever product folder it might pick.
        const std::string root(BinaryCacheTestUserCacheFolder().c_str());
        // The root may not exist at all when nothing was cached, and then there is nothing to
        // search.
        if (fs::is_directory(root, ignored))
        {
            for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root, ignored))
                EXPECT_EQ(std::string::npos, entry.path().string().find("QueltShaderCache")) << entry.path();
        }
        const char* texts[5] = {"a", "b", "", "", ""};
        // Starts out non-empty so that the check below proves the function wrote the terminator
        // itself.
        char key[kProgramBinaryCacheKeySize] = {'x'};
        ComputeProgramBinaryCacheKey(texts, key);
        EXPECT_EQ('\0', key[0]) << "the shipped key is empty";
    }
};

using GLProgramBinaryCacheTest = GLProgramBinaryCacheDeviceTest<kGLContextLevelCore45, 17>;
using GLESProgramBinaryCacheTest = GLProgramBinaryCacheDeviceTest<kGLContextLevelES31AEP, 11>;
} // namespace

TEST_F(GLProgramBinaryCacheTest, ASecondRunLoadsEveryProgramFromItsBinaryAndCompilesNothing)
{
    ExpectTheSecondRunLoadsEveryProgram();
}

// The same two runs on the ES 3.1 level with its own renderer value, as drivers may treat binaries
// differently there.
TEST_F(GLESProgramBinaryCacheTest, ASecondRunLoadsEveryProgramFromItsBinaryAndCompilesNothing)
{
    ExpectTheSecondRunLoadsEveryProgram();
}

TEST_F(GLProgramBinaryCacheTest, AMissingOrShortVersionFileMakesTheFolderAnew)
{
    const std::vector<uint8_t> zeros(kProgramBinaryVersionSize, 0);
    const struct
    {
        const char* name;
        bool writeVersion;
        // The ten-byte case is all zeros on purpose: the reader's buffer starts zeroed, so its
        // contents would compare equal, and only the failed read of a full 20-byte record rejects
        // it.
        std::vector<uint8_t> version;
        // Whether the planted program file survives Init, which tells a kept folder from one
        // deleted and made again.
        bool keepsFolder;
    } cases[] = {
        {"no folder", false, {}, false},
        {"missing version file", false, {}, false},
        {"short version file", true, std::vector<uint8_t>(10, 0), false},
        {"other version word", true, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
        {"valid version file", true, zeros, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Without this, Init would return early from the second case on and no version file would
        // be examined.
        ForgetProgramBinaryCacheForTests();
        std::error_code ignored;
        fs::remove_all(m_CacheFolder, ignored);
        // The case is picked by its name, so renaming it in the table would make it plant files
        // like the others.
        if (std::string(c.name) != "no folder")
        {
            fs::create_directories(m_CacheFolder);
            // Named like a real key, 32 hex digits. Its bytes don't matter, since only its
            // existence is checked.
            WriteFile(m_CacheFolder + "0123456789abcdef0123456789abcdef", {1, 2, 3, 4, 5});
            if (c.writeVersion)
                WriteFile(m_CacheFolder + "version", c.version);
        }
        InitProgramBinaryCache();
        ASSERT_NE(nullptr, GetProgramBinaryCacheFolder());
        EXPECT_EQ(m_CacheFolder, std::string(GetProgramBinaryCacheFolder()->c_str()));
        // Holds for each case: a rejected version is rewritten, and a valid one is left as it was.
        EXPECT_EQ(zeros, ReadFile(m_CacheFolder + "version")) << "a 20-byte zero version file";
        EXPECT_EQ(c.keepsFolder, fs::exists(m_CacheFolder + "0123456789abcdef0123456789abcdef"));
        // Set up once: a second call changes nothing.
        WriteFile(m_CacheFolder + "version", {7});
        // One byte is not a valid version, so a second Init that looked at the file would have
        // replaced it. Its survival shows that the call returned before the check.
        InitProgramBinaryCache();
        EXPECT_EQ(std::vector<uint8_t>{7}, ReadFile(m_CacheFolder + "version"));
    }
}

TEST_F(GLProgramBinaryCacheTest, TheFolderIsMadeUnderTheGamesOwnCacheFolder)
{
    // Both names must be set before Init, which works out the folder once and keeps it.
    m_Services.m_GetCompanyName = [] { return core::string("Quelt Games"); };
    m_Services.m_GetProductName = [] { return core::string("Demo"); };
    InitProgramBinaryCache();
    const std::string folder = std::string(BinaryCacheTestUserCacheFolder().c_str()) + "/Quelt Games/Demo/QueltShaderCache/";
    ASSERT_NE(nullptr, GetProgramBinaryCacheFolder());
    EXPECT_EQ(folder, std::string(GetProgramBinaryCacheFolder()->c_str()));
    EXPECT_EQ(std::vector<uint8_t>(kProgramBinaryVersionSize, 0), ReadFile(folder + "version")) << "the game's folders are made first";
}

TEST_F(GLProgramBinaryCacheTest, ClearingEmptiesTheFolderAndDoesNothingBeforeItIsSetUp)
{
    // SetUp has just forgotten the cache, so the folder pointer is null and the call must return
    // without touching the disk.
    ClearProgramBinaryCache();
    std::error_code ignored;
    EXPECT_FALSE(fs::exists(m_CacheFolder, ignored)) << "no folder before Init";
    InitProgramBinaryCache();
    // A planted file, next to the version file Init wrote, gives the second clear something to
    // remove.
    WriteFile(m_CacheFolder + "0123456789abcdef0123456789abcdef", {1, 2, 3, 4, 5});
    ClearProgramBinaryCache();
    EXPECT_TRUE(fs::is_directory(m_CacheFolder, ignored));
    EXPECT_TRUE(FilesInCache().empty()) << "the folder is made again, without a version file";
}

TEST_F(GLProgramBinaryCacheTest, ShortAndRejectedProgramFilesAreMisses)
{
    StartDevice(true);
    if (!GetGpuCapabilities().gles.hasProgramBinaryCache)
        GTEST_SKIP() << "the driver lists no program binary format";
    const int32_t format = BinaryFormat();
    // The bytes are taken in the machine's own order, matching the memcpy that reads the format
    // back in LoadProgramBinary.
    const uint8_t* f = reinterpret_cast<const uint8_t*>(&format);
    GpuProgramGLES program;
    uint32_t mask = 0;
    // Gives the attribute binding step a real input. If binding failed, glProgramBinary would not
    // be reached and the load count below would be short.
    const core::string vertex("in vec4 in_POSITION0;\n");

    // Shorter than the format word: no GL call at all.
    WriteFile(m_CacheFolder + "short", {f[0], f[1], f[2]});
    {
        // Watches every GL call and not just the loads, so creating and then deleting a program
        // object would also be noticed.
        GLAllCallsCounter calls(Api());
        EXPECT_FALSE(LoadProgramBinary(Api(), program, vertex, mask, core::string((m_CacheFolder + "short").c_str())));
        EXPECT_EQ(0, calls.Count());
    }
    EXPECT_FALSE(LoadProgramBinary(Api(), program, vertex, mask, core::string((m_CacheFolder + "absent").c_str())));

    // The format word alone, and a binary the driver rejects: the driver's failed link, nothing left behind.
    GLCallCounter<&GLApiWrapper::glProgramBinary> loads(Api());
    // Pairs with the load counter: each rejected binary must also have its GL program deleted, or
    // the object would leak.
    GLCallCounter<&GLApiWrapper::glDeleteProgram> deletes(Api());
    // The first file leaves a binary of size 0 after the 4-byte header, the second one of 8
    // meaningless bytes.
    for (const std::vector<uint8_t>& bytes :
        {std::vector<uint8_t>{f[0], f[1], f[2], f[3]}, std::vector<uint8_t>{f[0], f[1], f[2], f[3], 9, 9, 9, 9, 9, 9, 9, 9}})
    {
        WriteFile(m_CacheFolder + "rejected", bytes);
        // A made-up old name, so that the zero expected below can come only from the failure path
        // resetting it.
        program.m_GLProgram = 12345;
        // Drivers may also record an error for a binary they cannot read; a miss either way.
        ExpectGLErrors(1);
        EXPECT_FALSE(LoadProgramBinary(Api(), program, vertex, mask, core::string((m_CacheFolder + "rejected").c_str())));
        // GL can hold more than one error flag and each call returns one, so the loop runs until
        // none is left for later checks to trip over.
        while (Api().glGetError() != GL_NO_ERROR)
        {
        }
        EXPECT_EQ(0u, program.m_GLProgram);
    }
    // Two files, one attempt each: both carried a listed format and so got as far as the driver.
    EXPECT_EQ(2, loads.Count());
    EXPECT_EQ(2, deletes.Count());

    // A format the driver does not list never reaches glProgramBinary.
    const int32_t unlisted = format + 1;
    const uint8_t* u = reinterpret_cast<const uint8_t*>(&unlisted);
    WriteFile(m_CacheFolder + "unlisted", {u[0], u[1], u[2], u[3], 1, 2, 3, 4});
    EXPECT_FALSE(LoadProgramBinary(Api(), program, vertex, mask, core::string((m_CacheFolder + "unlisted").c_str())));
    EXPECT_EQ(2, loads.Count());
}

TEST_F(GLProgramBinaryCacheTest, FilesThatCannotHoldABinaryAreMissesWithoutAGLCall)
{
    StartDevice(true);
    // One byte past the longest binary a program file holds; sparse, so it costs no disk.
    const uintmax_t oversized = uintmax_t(kProgramBinaryHeaderSize + kProgramBinaryMaxSize) + 1;
    const struct
    {
        const char* name;
        // std::function rather than a plain function pointer, because the oversized case captures
        // a local.
        std::function<void(const std::string&)> make;
    } cases[] = {
        {"empty", [](const std::string& path) { WriteFile(path, {}); }},
        {"three bytes", [](const std::string& path) { WriteFile(path, {1, 2, 3}); }},
        {"longer than any binary",
            [&](const std::string& path) {
                WriteFile(path, {1, 2, 3, 4});
                // Growing a file this way fills it with zeros, so it starts with a full format
                // word and its size is the only thing wrong with it.
                fs::resize_file(path, oversized);
            }},
        {"a folder", [](const std::string& path) { fs::create_directories(path); }},
    };
    GpuProgramGLES program;
    uint32_t mask = 0;
    const core::string vertex("in vec4 in_POSITION0;\n");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = m_CacheFolder + "untrusted";
        std::error_code ignored;
        // The cases share one path, and a folder left there could not be opened as a file, so
        // whatever is there goes first.
        fs::remove_all(path, ignored);
        c.make(path);
        // Created afresh for each case, so its count covers only the load that follows.
        GLAllCallsCounter calls(Api());
        EXPECT_FALSE(LoadProgramBinary(Api(), program, vertex, mask, core::string(path.c_str())));
        EXPECT_EQ(0, calls.Count());
        // The failed read returns before the program is touched, so the name keeps its initial
        // zero.
        EXPECT_EQ(0u, program.m_GLProgram);
        fs::remove_all(path, ignored);
    }
}

// The readers alone: a program file of the longest binary is read whole, one byte more is not;
// the version file needs its 20 zero bytes.
TEST_F(GLProgramBinaryCacheTest, TheFileReadersTakeOnlyFilesOfTheSizesTheCacheWrites)
{
    // The process id keeps test processes running side by side out of each other's files.
    const fs::path folder = fs::temp_directory_path() / ("quelt-program-files-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string path = (folder / "file").string();
    const struct
    {
        const char* name;
        // The sizes stand on both sides of each limit: 3 and 4 bytes at the lower end, 67108868
        // and 67108869 at the upper.
        uintmax_t size;
        bool read;
    } programs[] = {
        {"the format word alone", kProgramBinaryHeaderSize, true},
        {"the longest binary", kProgramBinaryHeaderSize + kProgramBinaryMaxSize, true},
        {"one byte longer", kProgramBinaryHeaderSize + kProgramBinaryMaxSize + 1, false},
        {"shorter than the format word", kProgramBinaryHeaderSize - 1, false},
    };
    for (const auto& c : programs)
    {
        SCOPED_TRACE(c.name);
        // Truncates what the previous case left, so the resize starts from an empty file each
        // time.
        WriteFile(path, {});
        fs::resize_file(path, c.size);
        dynamic_array<uint8_t> contents(kMemTempAlloc);
        // Old content that must not survive: a failed read has to leave the array empty, and a
        // good one must hold only the file's bytes.
        contents.push_back(7);
        EXPECT_EQ(c.read, ReadProgramBinaryFile(path.c_str(), contents));
        EXPECT_EQ(c.read ? size_t(c.size) : 0u, contents.size());
    }
    dynamic_array<uint8_t> contents(kMemTempAlloc);
    EXPECT_FALSE(ReadProgramBinaryFile((folder / "absent").string().c_str(), contents));
    // Opening a folder for reading can succeed, so it is the check for a regular file that turns
    // this one away.
    EXPECT_FALSE(ReadProgramBinaryFile(folder.string().c_str(), contents)) << "a folder is no program file";

    const struct
    {
        const char* name;
        // One changed byte at either end of the record shows that all 20 are compared, and 19
        // zeros show that a short record doesn't pass as zeros.
        std::vector<uint8_t> bytes;
        bool valid;
    } versions[] = {
        {"twenty zero bytes", std::vector<uint8_t>(20, 0), true},
        {"nineteen", std::vector<uint8_t>(19, 0), false},
        {"another version word", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
        {"another last version byte", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, false},
    };
    for (const auto& c : versions)
    {
        SCOPED_TRACE(c.name);
        WriteFile(path, c.bytes);
        EXPECT_EQ(c.valid, IsProgramBinaryVersionFileValid(path.c_str()));
    }
    EXPECT_FALSE(IsProgramBinaryVersionFileValid((folder / "absent").string().c_str()));
    std::error_code ignored;
    // The test uses only EXPECT checks, so this line is reached and the files removed even when
    // one of them fails.
    fs::remove_all(folder, ignored);
}

TEST_F(GLProgramBinaryCacheTest, AsShippedNothingIsWrittenUnderTheCacheFolder)
{
    ExpectNothingWrittenAsShipped();
}

// The same expectations at the ES level, so neither renderer may set the cache up by itself.
TEST_F(GLESProgramBinaryCacheTest, AsShippedNothingIsWrittenUnderTheCacheFolder)
{
    ExpectNothingWrittenAsShipped();
}

TEST_F(GLProgramBinaryCacheTest, AnEmptyKeyIsNoPathEvenWithTheFolderSetUp)
{
    // The capability on and the folder set up, but programs keyed as shipped: the folder alone
    // must not be taken for a program's file.
    StartDevice(false);
    // Called by hand because a device started with the flag off doesn't set the cache up.
    InitProgramBinaryCache();
    // Switched on after start-up, so program creation would use the cache if it had a path. The
    // override flag stays off, which keeps the keys empty.
    GetGpuCapabilities().gles.hasProgramBinaryCache = true;
    GLCallCounter<&GLApiWrapper::glGetProgramBinary> saves(Api());
    BuildAll();
    EXPECT_EQ(0, saves.Count());
    // Just the version file that Init wrote. With a single entry, the unspecified directory order
    // can't affect the comparison.
    EXPECT_EQ(std::vector<std::string>{"version"}, FilesInCache());
}

// Needs no GL context or fixture: the key depends only on the override flag and the texts.
TEST(ProgramBinaryCacheKey, KeysNameTheFiveTextsWhenSwitchedOn)
{
    GLDormantFeatureOverrides overrides;
    overrides.m_ProgramBinaryCache = true;
    // Registers the address of a local, so it has to be withdrawn before the test returns.
    SetGLDormantFeatureOverrides(&overrides);
    auto keyOf = [](const char* v, const char* f, const char* g) {
        // The two tessellation texts stay empty throughout; they still enter the hash, as zero
        // lengths.
        const char* texts[5] = {v, f, g, "", ""};
        char key[kProgramBinaryCacheKeySize] = {};
        ComputeProgramBinaryCacheKey(texts, key);
        return std::string(key);
    };
    const std::string key = keyOf("vertex", "fragment", "");
    // Two 64-bit words at 16 zero-padded digits each, so the length is the same whatever the hash.
    EXPECT_EQ(32u, key.size());
    // Equal texts must give equal keys, or a later run would never find the file.
    EXPECT_EQ(key, keyOf("vertex", "fragment", ""));
    EXPECT_NE(key, keyOf("vertex", "fragmenT", ""));
    // Both calls hash the same letters, but the lengths in front differ: 6 and 8 here against 14
    // and 0.
    EXPECT_NE(key, keyOf("vertexfragment", "", "")) << "text moved between stages";
    // Withdraws the local override and at the same time sets up the last check: with no override
    // the key is empty.
    SetGLDormantFeatureOverrides(nullptr);
    EXPECT_EQ("", keyOf("vertex", "fragment", ""));
}
