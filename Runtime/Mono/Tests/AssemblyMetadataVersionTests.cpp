// The version an assembly's metadata names, read from untrusted bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/Mono/AssemblyMetadataVersion.h"
#include "Tests/TestPaths.h"

namespace
{
// A file that cannot be opened yields an empty vector rather than an error. The tests therefore
// assert on the size or on the metadata root before they index into the bytes.
std::vector<uint8_t> ReadEngineAssembly()
{
    std::ifstream file(TestProgramPath("ManagedRuntime") + "/Managed/QueltEngine.CoreModule.dll", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string VersionOf(const std::vector<uint8_t>& bytes)
{
    return ReadAssemblyMetadataVersion(bytes.data(), bytes.size()).c_str();
}

// The offset of the metadata root's signature.
size_t MetadataRootOffset(const std::vector<uint8_t>& bytes)
{
    // Four characters are compared, leaving out the literal's own NUL. When nothing matches, the
    // result equals bytes.size(), so `root < size` is the callers' test for "found".
    const char signature[] = "BSJB";
    return size_t(std::search(bytes.begin(), bytes.end(), signature, signature + 4) - bytes.begin());
}

// Writes low byte first, the order PE files use: 0xFFFFFFF0 becomes F0 FF FF FF. The four bytes
// must already lie inside the vector.
void WriteU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + size_t(i)] = uint8_t(value >> (8 * i));
}
} // namespace

TEST(AssemblyMetadataVersion, TheEngineAssemblyNamesTheVersionItWasBuiltFor)
{
    const std::vector<uint8_t> assembly = ReadEngineAssembly();
    ASSERT_GT(assembly.size(), 4096u);
    EXPECT_EQ(VersionOf(assembly), "v4.0.30319");
    EXPECT_EQ(std::string(ReadAssemblyFileMetadataVersion((TestProgramPath("ManagedRuntime") + "/Managed/QueltEngine.dll").c_str()).c_str()),
        "v4.0.30319");
    EXPECT_EQ(std::string(ReadAssemblyFileMetadataVersion("/nonexistent/QueltEngine.dll").c_str()), "");
    EXPECT_EQ(std::string(ReadAssemblyMetadataVersion(nullptr, 0).c_str()), "");
}

TEST(AssemblyMetadataVersion, EveryCutOfTheHeadersUpToTheVersionTextNamesNone)
{
    const std::vector<uint8_t> assembly = ReadEngineAssembly();
    const size_t root = MetadataRootOffset(assembly);
    ASSERT_LT(root, assembly.size());
    // The version text ends 16 + its length bytes after the root; any shorter image lacks it.
    const size_t end = root + 16 + std::strlen("v4.0.30319");
    // The last cut, at `end`, holds the whole text but not the NUL after it, and still has to name
    // none.
    for (size_t size = 0; size <= end; ++size)
    {
        // Each cut is a vector of its own, so the reader gets no bytes of the real file after the
        // cut.
        const std::vector<uint8_t> cut(assembly.begin(), assembly.begin() + std::ptrdiff_t(size));
        ASSERT_EQ(VersionOf(cut), "") << size;
    }
}

TEST(AssemblyMetadataVersion, DamagedHeadersNameNone)
{
    const std::vector<uint8_t> assembly = ReadEngineAssembly();
    const size_t root = MetadataRootOffset(assembly);
    ASSERT_LT(root, assembly.size());
    uint32_t peOffset = 0;
    std::memcpy(&peOffset, assembly.data() + 0x3C, 4);
    struct Case
    {
        const char* name;
        void (*damage)(std::vector<uint8_t>& bytes, size_t root, size_t peOffset);
    };
    // Each row damages one thing in an otherwise valid assembly, so a failure points at one check.
    // From the PE header, 4 signature bytes and the 20-byte file header put the optional header's
    // magic at +24, and the section count is at +6. From the root, the version length is at +12
    // and the text at +16. In the last row a length of 4 covers just "v4.0", with no NUL inside
    // it.
    const Case cases[] = {
        {"no MZ", [](std::vector<uint8_t>& b, size_t, size_t) { b[0] = 'X'; }},
        {"PE header past the end", [](std::vector<uint8_t>& b, size_t, size_t) { WriteU32(b, 0x3C, 0xFFFFFFF0u); }},
        {"no PE signature", [](std::vector<uint8_t>& b, size_t, size_t pe) { b[pe] = 'X'; }},
        {"unknown optional header", [](std::vector<uint8_t>& b, size_t, size_t pe) { b[pe + 24] = 0x07; }},
        // No section holds the CLI header: the count is 0.
        {"no sections", [](std::vector<uint8_t>& b, size_t, size_t pe) { b[pe + 4 + 2] = 0; b[pe + 4 + 3] = 0; }},
        {"no metadata signature", [](std::vector<uint8_t>& b, size_t root, size_t) { b[root] = 'X'; }},
        {"empty version", [](std::vector<uint8_t>& b, size_t root, size_t) { WriteU32(b, root + 12, 0); }},
        {"version longer than the file", [](std::vector<uint8_t>& b, size_t root, size_t) { WriteU32(b, root + 12, 0xFFFFFFF0u); }},
        {"unprintable version", [](std::vector<uint8_t>& b, size_t root, size_t) { b[root + 17] = 0x01; }},
        {"version without its NUL", [](std::vector<uint8_t>& b, size_t root, size_t) { WriteU32(b, root + 12, 4); }},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // A fresh copy per row keeps the damage from adding up.
        std::vector<uint8_t> damaged = assembly;
        test.damage(damaged, root, peOffset);
        EXPECT_EQ(VersionOf(damaged), "");
    }
}
