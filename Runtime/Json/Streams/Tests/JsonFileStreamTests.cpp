/*
 * Checks the two file streams on real files in a temporary folder, alone and under the JSON
 * transfers. The sizes sit around the 65536-byte buffer, where a chunk ends, the closing 0 byte
 * needs another read, or a full buffer has to go out. File sizes and contents are checked through
 * stat and stdio, so a mistake shared by both streams cannot hide itself. The last tests cover a
 * path that cannot be opened and a device that refuses every write.
 */
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/FileSystem/Tests/TestFileSystem.h"
#include "Runtime/Json/Streams/JsonFileReadStream.h"
#include "Runtime/Json/Streams/JsonFileWriteStream.h"
#include "Runtime/Json/Transfer/JsonReadTransfer.h"
#include "Runtime/Json/Transfer/JsonWriteTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"

namespace
{
class JsonFileStream : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_FileSystem.Make();
        // mkdtemp replaces the X's in place, so the template has to be a writable array.
        char folder[] = "/tmp/quelt-json-streams-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Folder = folder;
    }
    void TearDown() override
    {
        for (const std::string& file : m_Files)
            std::remove(file.c_str());
        // rmdir removes only an empty folder, so the files have to go first.
        rmdir(m_Folder.c_str());
        m_FileSystem.Release();
    }
    std::string PathOf(const char* name)
    {
        // Noted for removal before the file exists, so a test that stops halfway still leaves the
        // folder empty.
        m_Files.push_back(m_Folder + "/" + name);
        return m_Files.back();
    }
    static long long SizeOf(const std::string& path)
    {
        struct stat info;
        // -1 tells a missing file from an empty one, which gives 0.
        return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
    }
    static std::string Contents(const std::string& path)
    {
        std::string bytes;
        if (FILE* file = std::fopen(path.c_str(), "rb"))
        {
            char block[4096];
            for (size_t n; (n = std::fread(block, 1, sizeof(block), file)) > 0;)
                bytes.append(block, n);
            std::fclose(file);
        }
        return bytes;
    }

    TestFileSystem m_FileSystem;
    std::string m_Folder;
    std::vector<std::string> m_Files;
};

// A document {"v":"xx..."} whose compact text is exactly `size` bytes.
core::string TextOfSize(size_t size, core::string& value)
{
    // The frame {"v":""} takes 8 bytes: size 8 gives an empty value, 65536 a value of 65528
    // letters. Plain letters need no escapes, which would lengthen the text.
    value.resize(size > 8 ? size - 8 : 0);
    for (size_t i = 0; i < value.size(); ++i)
        value[i] = static_cast<char>('a' + i % 26);
    JsonWriteTransfer transfer(0);
    transfer.Transfer(value, "v");
    core::string text;
    transfer.OutputToString(text, false);
    return text;
}
} // namespace

TEST_F(JsonFileStream, DocumentsWrittenAndReadThroughFilesEqualTheTextInMemoryAcrossBufferEdges)
{
    // 65535 leaves room for the 0 byte in the first chunk; 65536 fills the chunk, so the end shows
    // only in a second, empty read; 65537 puts one byte into the second chunk; 10 MiB is exactly
    // 160 full chunks.
    for (size_t size : {size_t(8), size_t(65535), size_t(65536), size_t(65537), size_t(10u << 20)})
    {
        core::string value;
        const core::string text = TextOfSize(size, value);
        ASSERT_EQ(text.size(), size);
        const std::string path = PathOf(("doc" + std::to_string(size)).c_str());
        {
            JsonWriteTransfer transfer(0);
            transfer.Transfer(value, "v");
            JsonFileWriteStream stream(path.c_str(), kMemTempAlloc);
            transfer.OutputToStream(stream, false);
            EXPECT_TRUE(stream.Finish());
        }
        EXPECT_EQ(Contents(path), std::string(text.c_str(), text.size())) << size;

        JsonFileReadStream stream(path.c_str(), kMemTempAlloc);
        JsonReadTransfer transfer(stream, 0);
        ASSERT_EQ(transfer.GetParseError(), rapidjson::kParseErrorNone) << size;
        core::string back;
        transfer.Transfer(back, "v");
        EXPECT_TRUE(back == value) << size;
        // The parser only peeks at the closing 0 byte, so it is not counted.
        EXPECT_EQ(stream.Tell(), size);
    }
}

TEST_F(JsonFileStream, TheReadStreamCountsItsBytesAcrossChunksAndEndsWithAZeroByte)
{
    const std::string path = PathOf("exact");
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        for (size_t i = 0; i < JsonFileReadStream::kBufferSize; ++i)
            std::fputc('0' + static_cast<int>(i % 10), file);
        std::fclose(file);
    }
    JsonFileReadStream stream(path.c_str(), kMemTempAlloc);
    ASSERT_TRUE(stream.IsOpen());
    for (size_t i = 0; i < JsonFileReadStream::kBufferSize; ++i)
    {
        ASSERT_EQ(stream.Tell(), i);
        ASSERT_EQ(stream.Take(), '0' + static_cast<int>(i % 10)) << i;
    }
    // The last Take found the position on the chunk's last byte and read again, which gave no
    // bytes: the offset is now 65536 and the position in the buffer 0.
    EXPECT_EQ(stream.Tell(), JsonFileReadStream::kBufferSize);
    EXPECT_EQ(stream.Peek(), '\0');
    EXPECT_EQ(stream.Take(), '\0');
    EXPECT_EQ(stream.Take(), '\0');
    EXPECT_EQ(stream.Tell(), JsonFileReadStream::kBufferSize);

    const std::string empty = PathOf("empty");
    std::fclose(std::fopen(empty.c_str(), "wb"));
    JsonFileReadStream emptyStream(empty.c_str(), kMemTempAlloc);
    JsonReadTransfer emptyText(emptyStream, 0);
    EXPECT_EQ(emptyText.GetParseError(), rapidjson::kParseErrorDocumentEmpty);
}

TEST_F(JsonFileStream, TheWriteStreamWritesAFullBufferAtTheNextByteAndTheRestAtTheEnd)
{
    const std::string path = PathOf("written");
    {
        JsonFileWriteStream stream(path.c_str(), kMemTempAlloc);
        ASSERT_TRUE(stream.IsOpen());
        for (size_t i = 0; i < JsonFileWriteStream::kBufferSize; ++i)
            stream.Put('x');
        // The file exists since the constructor, but a buffer that is exactly full is still held
        // back.
        EXPECT_EQ(SizeOf(path), 0);
        stream.Put('y');
        EXPECT_EQ(SizeOf(path), static_cast<long long>(JsonFileWriteStream::kBufferSize));
    }
    // Finish is not called here: the destructor wrote the remaining 'y'.
    EXPECT_EQ(SizeOf(path), static_cast<long long>(JsonFileWriteStream::kBufferSize) + 1);
    EXPECT_EQ(Contents(path).back(), 'y');
}

TEST_F(JsonFileStream, AFileThatCannotBeOpenedReadsAsAnEmptyTextAndTakesNoBytes)
{
    // The parent folders do not exist either, so opening for writing cannot create the file.
    const std::string missing = m_Folder + "/no/such/file";
    JsonFileReadStream read(missing.c_str(), kMemTempAlloc);
    EXPECT_FALSE(read.IsOpen());
    EXPECT_EQ(read.Peek(), '\0');
    EXPECT_EQ(read.Take(), '\0');
    EXPECT_EQ(read.Tell(), 0u);
    JsonReadTransfer transfer(read, 0);
    EXPECT_EQ(transfer.GetParseError(), rapidjson::kParseErrorDocumentEmpty);

    JsonFileWriteStream write(missing.c_str(), kMemTempAlloc);
    EXPECT_FALSE(write.IsOpen());
    write.Put('a');
    write.Flush();
    EXPECT_FALSE(write.Finish());
}

TEST_F(JsonFileStream, AWriteToAFullFileSystemIsReportedOnceAndFinishFails)
{
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full on this machine";
    // 10 bytes stay in the buffer until Finish. 200000 bytes flush three times inside Put, and
    // Finish flushes the remaining 3392, so several failures must still give one message.
    for (size_t size : {size_t(10), size_t(200000)})
    {
        LogCapture capture;
        JsonFileWriteStream stream("/dev/full", kMemTempAlloc);
        ASSERT_TRUE(stream.IsOpen());
        for (size_t i = 0; i < size; ++i)
            stream.Put('z');
        EXPECT_FALSE(stream.Finish()) << size;
        EXPECT_TRUE(stream.HasFailed());
        EXPECT_EQ(capture.CountContaining("Could not write the JSON text to '/dev/full'"), 1) << size;
    }
}
