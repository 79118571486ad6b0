#include <gtest/gtest.h>

#include <string>

#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileModes.h"
#include "Runtime/FileSystem/Tests/FileSystemTestFixture.h"

// Paged readers (the GI file stream) ask for whole pages: the last page of every file is short,
// so a read at the end must succeed with what is there, not fail.
TEST_F(FileSystemTest, ReadAtSucceedsWithTheShortCountAtTheEndOfAFile)
{
    WriteDiskFile("ten.bin", "0123456789");
    {
        FileAccessor writer;
        ASSERT_TRUE(writer.OpenPath("mem:/ten.bin", kFileAccessWrite, 0));
        uint64_t written = 0;
        ASSERT_TRUE(writer.Write(10, "0123456789", written));
    }
    for (const std::string& path : {DiskPath("ten.bin"), std::string("mem:/ten.bin")})
    {
        SCOPED_TRACE(path);
        FileAccessor file;
        ASSERT_TRUE(file.OpenPath(path.c_str(), kFileAccessRead, 3));
        struct Row
        {
            uint64_t offset;
            uint64_t size;
            uint64_t expected;
        };
        for (const Row& row : {Row{0, 4096, 10}, Row{6, 4096, 4}, Row{10, 4096, 0}, Row{4096, 16, 0}, Row{2, 3, 3}})
        {
            SCOPED_TRACE(testing::Message() << row.offset << " + " << row.size);
            char buffer[4096] = {};
            uint64_t read = 99;
            EXPECT_TRUE(file.ReadAt(row.offset, row.size, buffer, read));
            EXPECT_EQ(read, row.expected);
            if (row.expected != 0)
            {
                EXPECT_EQ(std::string(buffer, size_t(read)), std::string("0123456789").substr(size_t(row.offset), size_t(read)));
            }
        }
    }
}
