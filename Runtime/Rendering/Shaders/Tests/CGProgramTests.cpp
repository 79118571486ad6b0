// The program source asset: class 109 made from its record, stored exactly as a text asset, its
// program path's file name.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Rendering/Shaders/CGProgram.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"

TEST(CGProgram, AStoredProgramLoadsWithTheTextAssetsFieldsAndEmptyPaths)
{
    EnsureAllClassesRegistered();
    // Found through the persistent id, so the test covers the registered number as well as the
    // class.
    const TypeRecord* record = GetTypeRegistry()->FindTypeByPersistentID(109);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record, CGProgram::GetClassTypeRecord());
    EXPECT_EQ(record->base, TextAsset::GetClassTypeRecord());

    CGProgram* source = static_cast<CGProgram*>(CreateObjectOfType(record));
    source->SetName("Program");
    source->SetScript(core::string("void main() {}"));
    // Set before writing, so that a path that did get stored would show up as extra bytes in the
    // comparison.
    source->SetProgramPath(core::string("Assets/Shaders/Program.cg"));
    const std::vector<uint8_t> stored = WriteStoredBytes<BinaryStreamWriteTransfer>(*source);
    // The text asset's fields and nothing of the path.
    EXPECT_EQ(stored, StoredBytes(false).Text("Program").Text("void main() {}").Bytes());

    // A second, new object, so its name and script can only have come from the stored bytes.
    CGProgram* read = static_cast<CGProgram*>(CreateObjectOfType(record));
    ASSERT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(stored, *read).outOfRange);
    EXPECT_STREQ(read->GetName(), "Program");
    EXPECT_EQ(read->GetScript(), "void main() {}");
    EXPECT_TRUE(read->GetProgramPath().empty());
    // The file name is taken from the path, so it is empty as well after loading.
    EXPECT_TRUE(read->GetProgramFileName().empty());
    DestroyObjectInstance(source);
    DestroyObjectInstance(read);
}

TEST(CGProgram, TheFileNameIsThePathsLastComponent)
{
    struct Case
    {
        const char* path;
        const char* fileName;
    };
    // A path with folders, one without a separator, which is its own file name, and one ending in
    // a separator, which has an empty last component.
    const Case cases[] = {
        {"Assets/Shaders/Program.cg", "Program.cg"},
        {"Program.cg", "Program.cg"},
        {"Assets/Shaders/", ""},
    };
    EnsureAllClassesRegistered();
    CGProgram* program = static_cast<CGProgram*>(CreateObjectOfType(CGProgram::GetClassTypeRecord()));
    // One object serves all rows, so each new path must also replace the previous file name; the
    // last row would reveal a leftover "Program.cg".
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.path);
        program->SetProgramPath(core::string(row.path));
        EXPECT_EQ(program->GetProgramFileName(), row.fileName);
        // Taking the file name leaves the stored path whole, including a separator at its end.
        EXPECT_EQ(program->GetProgramPath(), row.path);
    }
    // The test destroys the object it created, as nothing here does so automatically.
    DestroyObjectInstance(program);
}
