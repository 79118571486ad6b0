#pragma once
// What the texture fuzz targets share for streamed pixels: the input's resource file written to a
// scratch file, a read texture's stream record pointed at it (the offset and size stay the
// bytes'), and the streamed upload queued and waited for as loading does it. The file system, the
// file reader and the upload manager are the process's own (started once).
#include <cstdint>
#include <cstdio>
#include <string>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzScratchFolder.h"
#include "Runtime/Core/Files/AsyncReadManager.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Rendering/Textures/Streaming/AsyncUploadManager.h"
#include "Runtime/Rendering/Textures/Texture.h"

/// A streamed input: two bytes (little-endian) give the length of the resource file's bytes that
/// follow (cut to what the input holds), the rest is the object's stored form.
struct FuzzStreamedInput
{
    const uint8_t* file = nullptr;
    size_t fileSize = 0;
    const uint8_t* object = nullptr;
    size_t objectSize = 0;
};

inline FuzzStreamedInput SplitFuzzStreamedInput(const uint8_t* data, size_t size)
{
    FuzzStreamedInput input;
    if (size < 2)
        return input;
    const size_t declared = size_t(data[0]) | (size_t(data[1]) << 8);
    input.file = data + 2;
    input.fileSize = declared < size - 2 ? declared : size - 2;
    input.object = input.file + input.fileSize;
    input.objectSize = size - 2 - input.fileSize;
    return input;
}

/// The scratch resource file the streamed textures read.
class FuzzStreamedTextureFile
{
public:
    FuzzStreamedTextureFile()
    {
        if (GetFileSystem() == nullptr)
            CreateFileSystem();
        if (GetAsyncReadManager() == nullptr)
            CreateAsyncReadManager();
        m_Path = MakeFuzzScratchFolder("QueltFuzzStream") + "/texture.resS";
    }

    /// Writes the bytes as the file's whole content; the upload manager's open handle of the
    /// last content is closed first, so that no read sees a stale file.
    void Write(const uint8_t* bytes, size_t size)
    {
        if (AsyncUploadManager* manager = GetAsyncUploadManager())
            manager->CloseAllFiles();
        FILE* file = std::fopen(m_Path.c_str(), "wb");
        QUELT_FUZZ_CHECK(file != nullptr, "the scratch resource file could not be written");
        if (size != 0)
            std::fwrite(bytes, 1, size, file);
        std::fclose(file);
    }

    /// Points a read texture's stream record at the file; one without a record keeps none.
    void PointAt(Texture& texture) const
    {
        StreamingInfo& stream = texture.GetStreamDataForWrite();
        if (!stream.path.empty())
            stream.path.assign(m_Path.c_str());
    }

private:
    std::string m_Path;
};

/// After the texture's loaded state was applied with its streamed upload queued: the upload has
/// finished (the apply waits for it) and the manager holds no request of it.
inline void CheckFuzzStreamedUploadSettled(const Texture& texture)
{
    QUELT_FUZZ_CHECK(texture.GetPendingUpload().IsDone(), "a streamed upload still pending after its texture was applied");
    if (AsyncUploadManager* manager = GetAsyncUploadManager())
        QUELT_FUZZ_CHECK(manager->GetRequestsQueued() == 0, "the upload manager keeps a request after its wait");
}
