/*
 * Sets up the on-disk cache folder and gives program creation its hooks for finding, loading and
 * saving a program's file. Control enters at InitProgramBinaryCache, which fills
 * g_ProgramBinaryCacheFolder, the state the path functions depend on, and installs the hooks last.
 * From then on ProgramBinaryPathOf turns stage texts into folder plus key, where an empty path
 * means the program has no file. The load and save functions take such a path and report a miss by
 * returning false.
 */
#include "Runtime/GfxDevice/opengles/Programs/ProgramBinaryCacheGLES.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Core/Files/FileAccess.h"
#include "Runtime/FileSystem/FileOperations.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Context/GLDormantFeatureOverrides.h"
#include "Runtime/GfxDevice/opengles/Programs/GLSLProgramStages.h"
#include "Runtime/GfxDevice/opengles/Programs/GpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/Programs/ProgramBinaryFileGLES.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Hashing/SpookyHash.h"
#include "Runtime/Memory/Paths/FileNames.h"
#include "Runtime/Memory/Paths/PathNames.h"

namespace
{
// Owned here and freed only by ForgetProgramBinaryCacheForTests. Non-null doubles as the mark that
// Init has run.
core::string* g_ProgramBinaryCacheFolder = nullptr;

// The version record the cache writes: a 32-bit version word, then 16 version bytes, all zero.
struct ProgramBinaryVersion
{
    int32_t m_Word;
    uint8_t m_Bytes[16];
};
// The record is written as raw memory, so its size must have no padding: 4 + 16 = 20.
static_assert(sizeof(ProgramBinaryVersion) == kProgramBinaryVersionSize, "the version file is 20 bytes");
constexpr ProgramBinaryVersion kExpectedVersion = {0, {}};

core::string ProductCacheFolder()
{
    core::string folder = GetFileSystem() != nullptr ? GetFileSystem()->GetUserCacheFolder() : GetUserCacheFolder();
    for (const core::string& part : {GetPlayerSettingsCompanyName(), GetPlayerSettingsProductName()})
    {
        // A name that comes out empty adds no folder level. With "Quelt Games" and "Demo" the
        // result is <user cache>/Quelt Games/Demo.
        const core::string safe = MakeValidFileName(part);
        if (!safe.empty())
            folder = AppendPathName(folder, safe);
    }
    return folder;
}

core::string VersionFilePath()
{
    // Needs the folder to be set. The folder already ends in a slash, so the bare name can follow
    // it.
    core::string path(*g_ProgramBinaryCacheFolder);
    path.append("version");
    return path;
}

void WriteVersionFile(const core::string& path)
{
    // A failed open is ignored: with no valid version file, a later process's Init makes the
    // folder anew.
    FILE* file = fopen64(path.c_str(), "wb");
    if (file == nullptr)
        return;
    fwrite(&kExpectedVersion, sizeof(kExpectedVersion), 1, file);
    fclose(file);
}

void MakeCacheFolder(const core::string& folder)
{
    // The product folders below the user cache folder may not exist yet on a first run.
    CreateDirectoryAtPath(folder.c_str(), true);
}

core::string ProgramBinaryPathOf(const GLSLProgramStageTexts& stages)
{
    // The order is part of the key: swapping two stages here would make the files already on disk
    // unreachable.
    const char* const texts[5] = {stages.vertex.c_str(), stages.fragment.c_str(), stages.geometry.c_str(),
        stages.hull.c_str(), stages.domain.c_str()};
    char key[kProgramBinaryCacheKeySize] = {};
    ComputeProgramBinaryCacheKey(texts, key);
    // The folder alone names no program: a program without a key is not cached.
    if (key[0] == '\0' || g_ProgramBinaryCacheFolder == nullptr)
        return core::string(kMemTempAlloc);
    core::string path(*g_ProgramBinaryCacheFolder, kMemTempAlloc);
    path.append(key);
    return path;
}

void SaveProgramBinaryHook(GLApiWrapper& gl, const GpuProgramGLES& program, const core::string& path)
{
    // The result is dropped because the program is already linked and usable; a failed save only
    // leaves it uncached.
    SaveProgramBinary(gl, program, path);
}

const GLSLProgramBinaryCacheHooks kProgramBinaryCacheHooks = {&ProgramBinaryPathOf, &LoadProgramBinary, &SaveProgramBinaryHook};
} // namespace

void InitProgramBinaryCache()
{
    if (g_ProgramBinaryCacheFolder != nullptr)
        return;
    core::string folder = ProductCacheFolder();
    folder.append("/QueltShaderCache/");
    // Must come before VersionFilePath, which dereferences this pointer.
    g_ProgramBinaryCacheFolder = new core::string(folder);

    const core::string version = VersionFilePath();
    if (!IsDirectoryCreated(folder) || !IsProgramBinaryVersionFileValid(version.c_str()))
    {
        // Without a valid version, program files in the folder can't be matched to this format, so
        // they go with it.
        if (IsDirectoryCreated(folder))
            DeleteFileOrDirectory(folder);
        // Opening a file for writing creates no folders, so this has to precede the version file.
        MakeCacheFolder(folder);
        WriteVersionFile(version);
    }
    SetGLSLProgramBinaryCacheHooks(&kProgramBinaryCacheHooks);
}

void ClearProgramBinaryCache()
{
    if (g_ProgramBinaryCacheFolder == nullptr)
        return;
    // The version file goes too and is not rewritten here.
    DeleteFileOrDirectory(*g_ProgramBinaryCacheFolder);
    MakeCacheFolder(*g_ProgramBinaryCacheFolder);
}

void ForgetProgramBinaryCacheForTests()
{
    // The hooks go first, so program creation no longer reaches the folder string when it is
    // freed.
    SetGLSLProgramBinaryCacheHooks(nullptr);
    delete g_ProgramBinaryCacheFolder;
    g_ProgramBinaryCacheFolder = nullptr;
}

const core::string* GetProgramBinaryCacheFolder()
{
    return g_ProgramBinaryCacheFolder;
}

void ComputeProgramBinaryCacheKey(const char* const stages[5], char (&key)[kProgramBinaryCacheKeySize])
{
    // Set before the early return, so a caller sees an empty key rather than old contents.
    key[0] = '\0';
    const GLDormantFeatureOverrides* overrides = GetGLDormantFeatureOverrides();
    if (overrides == nullptr || !overrides->m_ProgramBinaryCache)
        return;
    // Each text is hashed with its length in front, so moving text between stages changes the key.
    SpookyHashState state;
    // Fixed seeds keep the key equal from run to run, which file names need.
    SpookyHashInit(state, 0, 0);
    for (int i = 0; i < 5; ++i)
    {
        // A null stage hashes like an empty one. The fixed 64-bit length keeps the hashed bytes
        // independent of the size of size_t.
        const uint64_t length = stages[i] != nullptr ? std::strlen(stages[i]) : 0;
        SpookyHashUpdate(state, &length, sizeof(length));
        if (length != 0)
            SpookyHashUpdate(state, stages[i], size_t(length));
    }
    uint64_t words[2] = {};
    SpookyHashFinal(state, &words[0], &words[1]);
    // Two words of 16 hex digits and the terminator fill the 33 bytes. sizeof gives the array's
    // size because key is a reference to an array, not a pointer.
    std::snprintf(key, sizeof(key), "%016llx%016llx", static_cast<unsigned long long>(words[0]),
        static_cast<unsigned long long>(words[1]));
}

bool LoadProgramBinary(GLApiWrapper& gl, GpuProgramGLES& program, const core::string& vertex, uint32_t& channelMask,
    const core::string& path)
{
    dynamic_array<uint8_t> contents(kMemTempAlloc);
    // Read before any GL call, so a bad file costs no GL object. Success also guarantees at least
    // the 4 header bytes used below.
    if (!ReadProgramBinaryFile(path.c_str(), contents))
        return false;
    const uint8_t* data = contents.data();
    GLenum format = 0;
    std::memcpy(&format, data, sizeof(format));
    const uint8_t* binary = data + kProgramBinaryHeaderSize;
    // The reader caps the binary at 64 MiB, so the cast can't overflow. A file of 4 bytes gives
    // size 0.
    const GLsizei binarySize = GLsizei(contents.size() - kProgramBinaryHeaderSize);

    uint32_t glProgram = gl.CreateProgramObject();
    if (glProgram == 0)
        return false;
    bool linked = false;
    if (BindGLSLAttributeLocations(gl, vertex, glProgram, channelMask))
    {
        const int32_t formatCount = gl.GetInteger(GL_NUM_PROGRAM_BINARY_FORMATS);
        dynamic_array<GLint> formats(kMemTempAlloc);
        // glGetIntegerv writes one value per format, so the array needs exactly that many
        // elements.
        formats.resize_initialized(size_t(formatCount > 0 ? formatCount : 0), 0);
        if (!formats.empty())
            gl.glGetIntegerv(GL_PROGRAM_BINARY_FORMATS, formats.data());
        bool listed = false;
        for (GLint listedFormat : formats)
            listed |= GLenum(listedFormat) == format;
        // Passing a format the driver doesn't know would raise a GL error, so it is ruled out
        // beforehand.
        if (listed)
        {
            gl.glProgramBinary(glProgram, format, binary, binarySize);
            GLint status = 0;
            // glProgramBinary returns nothing; a driver that refuses the binary reports it through
            // the link status.
            gl.glGetProgramiv(glProgram, GL_LINK_STATUS, &status);
            linked = status != 0;
        }
    }
    if (linked)
    {
        program.m_GLProgram = glProgram;
        return true;
    }
    // Reached by each failure after the program was created. Zeroing the name below keeps a stale
    // one from passing for a loaded program.
    gl.DeleteProgram(glProgram);
    program.m_GLProgram = 0;
    return false;
}

bool SaveProgramBinary(GLApiWrapper& gl, const GpuProgramGLES& program, const core::string& path)
{
    if (!IsValidGLName(program.m_GLProgram))
        return false;
    GLint length = 0;
    gl.glGetProgramiv(program.m_GLProgram, GL_PROGRAM_BINARY_LENGTH, &length);
    // A binary longer than a program file may hold would never be read back.
    if (length <= 0 || size_t(length) > kProgramBinaryMaxSize)
        return false;
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.resize_initialized(size_t(length) + kProgramBinaryHeaderSize, 0);
    GLenum format = 0;
    GLsizei written = 0;
    // The binary goes in behind the room left for the format, which is known only after this call.
    gl.glGetProgramBinary(program.m_GLProgram, length, &written, &format, data.data() + kProgramBinaryHeaderSize);
    if (written <= 0)
        return false;
    std::memcpy(data.data(), &format, sizeof(format));
    // Counts what the driver wrote, which may be less than length: 1000 bytes written make a file
    // of 1004.
    const size_t bytes = size_t(written) + kProgramBinaryHeaderSize;

    FILE* file = fopen64(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool saved = false;
    if (ferror(file) == 0)
    {
        size_t items = 0;
        while ((items = fwrite(data.data(), bytes, 1, file)) != 1 && ferror(file) != 0 && errno == EINTR)
            clearerr(file);
        saved = items == 1;
    }
    // Buffered bytes may reach the disk only on closing, so a failure here also counts as not
    // saved.
    saved &= fclose(file) == 0;
    return saved;
}
