#pragma once
// Test helper: serialized files written by the fixture writer into a scratch folder and opened the
// way the stored-object manager opens them, with every class of the test program registered.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Serialization/CacheIO/Tests/ScratchFileFixture.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

/// A type record of a class (or of a raw key, for old versions) whose tree is one named root,
/// written when the fixture carries trees.
inline FixtureType FixtureTypeOf(int32_t typeID)
{
    FixtureType type;
    type.typeID = typeID;
    type.hasTree = true;
    type.tree.SetTypeName(type.tree.Root(), "Stored");
    type.tree.SetFieldName(type.tree.Root(), "Base");
    return type;
}

/// An object record with `size` bytes of data.
inline FixtureObject FixtureObjectOf(int64_t pathID, uint32_t type, int16_t classID = -1, size_t size = 8)
{
    FixtureObject object;
    object.pathID = pathID;
    object.type = type;
    object.classID = classID;
    object.data.assign(size, static_cast<uint8_t>(pathID));
    return object;
}

class OpenedFileTest : public ScratchFileTest
{
protected:
    void SetUp() override
    {
        ScratchFileTest::SetUp();
        EnsureAllClassesRegistered();
    }

    void TearDown() override
    {
        for (SerializedFile* file : m_Files)
            file->Release();
        m_Files.clear();
        ScratchFileTest::TearDown();
    }

    /// A new empty file, released at the end of the test.
    SerializedFile& NewFile()
    {
        void* memory = AllocateMemory(sizeof(SerializedFile), alignof(SerializedFile), kMemSerialization,
            kAllocateOptionNone, __FILE__, __LINE__);
        m_Files.push_back(new (memory) SerializedFile(kMemSerialization));
        return *m_Files.back();
    }

    /// Opens the file at a path as the stored-object manager does (block size 7168, no read-ahead).
    int32_t OpenPath(SerializedFile& file, const std::string& path, uint32_t options = 0, uint32_t startOffset = 0,
        int64_t endLimit = -1)
    {
        return file.Open(core::string(path.c_str()), ResourceImageGroup(), 7168, false, options, startOffset, endLimit);
    }

    /// Writes the bytes under a fresh name and opens them; `m_LastPath` names the file.
    int32_t OpenBytes(SerializedFile& file, const std::vector<uint8_t>& bytes, uint32_t options = 0,
        uint32_t startOffset = 0, int64_t endLimit = -1)
    {
        m_LastPath = WriteScratchFile("file" + std::to_string(m_FileNumber++), bytes);
        return OpenPath(file, m_LastPath, options, startOffset, endLimit);
    }

    /// Writes the fixture and opens it.
    int32_t OpenFixture(SerializedFile& file, const SerializedFileFixture& fixture, uint32_t options = 0)
    {
        return OpenBytes(file, WriteSerializedFile(fixture), options);
    }

    std::string m_LastPath;

private:
    std::vector<SerializedFile*> m_Files;
    int m_FileNumber = 0;
};
