// A script object with a field of every kind (FieldKindScripts.cs) through the script field
// transfers: written and read back into a fresh instance it compares equal and runs each
// serialization callback once; read from the tree of an older build it takes the stored values by
// name, converts what a converter allows and keeps what the data lacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/FileSystem/FileSystemFolders.h"
#include "Runtime/FileSystem/Tests/TestFileSystem.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Curves/AnimationCurve.h"
#include "Runtime/Math/Gradient/Gradient.h"
#include "Runtime/Math/RectOffset.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptSerialization/BuiltinTypeTransferTable.h"
#include "Runtime/Mono/ScriptSerialization/ScriptFieldTransfer.h"
#include "Runtime/Mono/ScriptSerialization/ScriptTransferContext.h"
#include "Runtime/Mono/ScriptSerialization/Tests/NativeBenchFields.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestFolder.h"
#include "Runtime/Mono/Tests/MonoManagerTestScope.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheReader.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheWriter.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/MathTypes/ColorTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/BuiltinTypeConverters.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"
#include "Runtime/Serialization/TypeTrees/Tests/TypeTreeTestBuilder.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"
#include "Tests/TestPaths.h"

namespace
{
// SetUp uses this one name twice, to have the assembly placed in the runtime folder and to list it
// among the assemblies to load, so both places change together.
constexpr const char* kFieldKindScriptsAssembly = "QueltMonoTestScripts.dll";

// The constructors and finalisers of the managed curve and gradient make and free their engine
// values through these calls, as the engine's own bindings do (which this runner does not link).
// The values stay listed until their finaliser runs, which need not happen before the process ends.
std::mutex& EngineValuesLock()
{
    // The curve and gradient cleanups are reached from managed finalisers, which the runtime may
    // run on a thread of its own while a test is creating more values, so the set is touched only
    // under this lock.
    static std::mutex lock;
    return lock;
}
// Never destroyed: the values are still reachable when the process checks for leaks at its end.
std::set<void*>& LiveEngineValues()
{
    // The set holds untyped addresses because curves and gradients share it. The static pointer to
    // it is what keeps the listed blocks reachable.
    static std::set<void*>* values = new std::set<void*>;
    return *values;
}
// Backs the managed constructors: takes a raw block, lists it, builds a default Native in it and
// ties it to the wrapper. GetWrapperNativePointer on that wrapper then gives the value the tests
// fill in and compare. The block comes from kMemDefault, and FreeTestEngineValue has to give it
// back to the same label.
template<class Native>
void MakeTestEngineValue(ScriptingObjectPtr self)
{
    void* block = AllocateMemory(sizeof(Native), alignof(Native), kMemDefault);
    {
        std::lock_guard<std::mutex> guard(EngineValuesLock());
        LiveEngineValues().insert(block);
    }
    ConnectWrapperToNative(self, new (block) Native());
}
// The counterpart of MakeTestEngineValue. Since the value was built by placement new in an
// allocated block, it takes an explicit destructor call followed by FreeMemory; a plain delete
// would not match how the block was obtained.
template<class Native>
void FreeTestEngineValue(ScriptingObjectPtr self)
{
    Native* value = static_cast<Native*>(GetWrapperNativePointer(self));
    // A wrapper without an engine value, for example one that was cleaned up before, has nothing
    // to free.
    if (value == nullptr)
        return;
    {
        // The address is unlisted while the block is still owned here. After the free, another
        // Init could be given the same address, and erasing it then would remove the new value's
        // entry.
        std::lock_guard<std::mutex> guard(EngineValuesLock());
        LiveEngineValues().erase(value);
    }
    value->~Native();
    FreeMemory(value, kMemDefault);
    // Clearing the pointer makes a second cleanup of the same wrapper end at the null check above
    // instead of freeing the block twice.
    ConnectWrapperToNative(self, static_cast<void*>(nullptr));
}
// The keys handed to the managed constructor are ignored: the curve starts as a default one, and a
// test that wants keys sets them on the engine value with SetKeys.
void TestCurveInit(ScriptingObjectPtr self, ScriptingArrayPtr /*keys*/) { MakeTestEngineValue<AnimationCurveFloat>(self); }
void TestCurveCleanup(ScriptingObjectPtr self) { FreeTestEngineValue<AnimationCurveFloat>(self); }
void TestGradientInit(ScriptingObjectPtr self) { MakeTestEngineValue<Gradient>(self); }
void TestGradientCleanup(ScriptingObjectPtr self) { FreeTestEngineValue<Gradient>(self); }
// Registers the four calls once per process, through the initialiser of a function-local static;
// later calls find it done. It has to run before the first managed curve or gradient is
// constructed, because their constructors go through these calls.
void EnsureEngineValueCalls()
{
    static const bool registered = [] {
        // The functions are passed as untyped pointers, so nothing checks their parameters against
        // the managed declarations. A change to the parameters of one of these four functions must
        // follow the managed method, with the object itself as the first parameter.
        RegisterInternalCall("QueltEngine.AnimationCurve::Init", reinterpret_cast<const void*>(&TestCurveInit));
        RegisterInternalCall("QueltEngine.AnimationCurve::Cleanup", reinterpret_cast<const void*>(&TestCurveCleanup));
        RegisterInternalCall("QueltEngine.Gradient::Init", reinterpret_cast<const void*>(&TestGradientInit));
        RegisterInternalCall("QueltEngine.Gradient::Cleanup", reinterpret_cast<const void*>(&TestGradientCleanup));
        return true;
    }();
    (void)registered;
}

// The test scripts loaded as the game's assembly (only a loaded game assembly's classes nest as
// serializable classes), with the builtin tables built by the load.
class ScriptFieldRoundTrip : public ::testing::Test
{
protected:
    // The steps build on each other: the runtime is started, its data folder is written, the file
    // system is made and pointed at that folder, the assemblies are named and loaded, and only
    // then can the script class be looked up. A failed ASSERT here makes gtest skip the test body.
    void SetUp() override
    {
        ASSERT_TRUE(m_Manager.Start());
        ASSERT_FALSE(m_Scratch.Path().empty());
        ManagedRuntimeFolderOptions options;
        options.extraAssembly = kFieldKindScriptsAssembly;
        std::string error;
        const std::string data = m_Scratch.Path() + "/Game_Data";
        ASSERT_TRUE(WriteManagedRuntimeFolder(data, TestProgramPath("ManagedRuntime"), options, &error)) << error;
        m_FileSystem.Make();
        // The folder is remembered before it is changed, because the current directory belongs to
        // the whole process and TearDown has to put it back for the tests that follow.
        m_PreviousFolder = GetCurrentDirectory();
        SetCurrentDirectory(core::string(data.c_str()));
        dynamic_array<core::string> names(kMemString);
        dynamic_array<int32_t> types(kMemDefault);
        names.push_back(core::string("QueltEngine.dll"));
        names.push_back(core::string("QueltEngine.CoreModule.dll"));
        // A game assembly is recognised by its index, so the gap after the two engine names is
        // filled until the test assembly lands exactly on kFirstGameAssemblyIndex. Were that index
        // 5, three filler names would be added and the scripts would become entry 5.
        while (names.size() < MonoManager::kFirstGameAssemblyIndex)
            names.push_back(core::string("QueltEngine.AbsentModule.dll"));
        names.push_back(core::string(kFieldKindScriptsAssembly));
        // The types run parallel to the names, one entry for each. Entries below the first game
        // index get 0 and the test assembly gets kUserAssemblyType.
        for (size_t i = 0; i < names.size(); ++i)
            types.push_back(i >= MonoManager::kFirstGameAssemblyIndex ? MonoManager::kUserAssemblyType : 0);
        m_Manager.Get().SetAssemblyNames(names, types);
        // The load works from the names and types set just before, so this order must stay. The
        // class lookup below depends on the load being finished.
        m_Manager.Get().ApplyLoadedState(0);
        m_Class = TestScriptClass("FieldKindScript");
        ASSERT_NE(m_Class, nullptr);
        // Finding the class is not enough: its image must also be one the manager has indexed.
        // Otherwise its nested serializable classes would not count as game classes, and the tests
        // would run on an object with fewer stored fields.
        ASSERT_NE(m_Manager.Get().GetAssemblyIndexFromImage(GetScriptingClassImage(m_Class)), MonoManager::kNoAssemblyIndex);
    }

    // Undoes SetUp in reverse: the working folder was changed after the file system was made, so
    // it is restored before the file system is released.
    void TearDown() override
    {
        SetCurrentDirectory(m_PreviousFolder);
        m_FileSystem.Release();
    }

    // Gives an instance with the values its constructor sets, which the tests use as the target of
    // a read. A managed exception is reported as a failed expectation rather than an assertion,
    // since a function that returns a value cannot use ASSERT.
    ScriptingObjectPtr NewScript()
    {
        ScriptingObjectPtr exception = nullptr;
        ScriptingObjectPtr object = NewScriptingObjectConstructed(m_Class, &exception);
        EXPECT_EQ(exception, nullptr);
        return object;
    }

    // Gives an instance on which the script's own Fill has set the values, so the contents that
    // the tests compare against are defined on the managed side.
    ScriptingObjectPtr NewFilledScript()
    {
        ScriptingObjectPtr object = NewScript();
        void* arguments[] = {object};
        CallTestScript("FieldKindScript", "Fill", arguments);
        return object;
    }

    // Calls a FieldKindScript method that answers with a string. The argument list has room for
    // two objects; for a method about a single object, such as CallbackCounts, the second stays
    // null.
    std::string CallText(const char* method, ScriptingObjectPtr a, ScriptingObjectPtr b = nullptr)
    {
        void* arguments[] = {a, b};
        return ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(CallTestScript("FieldKindScript", method, arguments))).c_str();
    }

    // Runs the object's fields through the binary write and returns the bytes. Without a klass the
    // object is taken to be a FieldKindScript; objects of other classes must come with theirs.
    // Writing also runs the before-serialize callbacks, so a test that counts them has to mind how
    // often it writes.
    std::vector<uint8_t> Write(ScriptingObjectPtr object, ScriptingClassPtr klass = nullptr)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryCacheWriter target(bytes);
        BinaryStreamWriteTransfer transfer;
        transfer.Init(0, -2, 0).Init(target);
        TransferScriptFields(transfer, object, klass != nullptr ? klass : m_Class, nullptr);
        // Finish completes the cached write, so the bytes are copied out only after it.
        transfer.GetCache().Finish();
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    // Reads all of `stored` into `object`; answers the position reached.
    uint64_t Read(const std::vector<uint8_t>& stored, ScriptingObjectPtr object, ScriptingClassPtr klass = nullptr)
    {
        // The memory reader works on a dynamic_array, so the stored bytes are copied into one
        // first. It has to outlive the transfer that reads from it.
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.resize_uninitialized(stored.size());
        std::memcpy(bytes.data(), stored.data(), stored.size());
        MemoryCacheReader source(bytes);
        BinaryStreamReadTransfer transfer;
        BlockCacheReader& reader = transfer.Init(0, kMemDefault);
        reader.Init(source, 0, bytes.size());
        TransferScriptFields(transfer, object, klass != nullptr ? klass : m_Class, nullptr);
        // Callers compare this position with the size of the stored bytes: equal means the read
        // consumed exactly what was written, with nothing left over and nothing read beyond.
        return reader.End();
    }

    // Copies a field straight out of the object's memory, whatever its managed access. T must have
    // the size and layout of the managed field, such as uint8_t for a bool or std::array<float, 3>
    // for a Vector3. The name is looked up in FieldKindScript, so objects of other classes need
    // another way. A missing field fails the test and gives a zero value.
    template<class T>
    T Field(ScriptingObjectPtr object, const char* name)
    {
        ScriptingFieldPtr field = GetScriptingClassFieldByName(m_Class, name);
        EXPECT_NE(field, nullptr) << name;
        T value{};
        if (field != nullptr)
            std::memcpy(&value, reinterpret_cast<const char*>(object) + GetScriptingFieldOffset(field), sizeof(T));
        return value;
    }

    std::string StringField(ScriptingObjectPtr object, const char* name)
    {
        return ScriptingStringToUTF8(Field<ScriptingStringPtr>(object, name)).c_str();
    }

    // The tree of the class's fields, with the object's fields as the recorded data.
    void BuildTree(ScriptingObjectPtr object, TypeTree& tree, ScriptingClassPtr klass = nullptr)
    {
        // The tree builder is given the object's address and instance size as the range its
        // recorded data lies in. That is how a field inside the object gets a byte offset, while
        // the contents of an array, which lie elsewhere, get -1.
        klass = klass != nullptr ? klass : m_Class;
        ScriptFieldsRoot root = {object, klass, nullptr};
        TypeTreeBuildTransfer transfer;
        transfer.Init(&tree, kNoTransferOptions, object, GetScriptingClassInstanceSize(klass));
        transfer.TransferRoot(root, GetScriptingClassName(klass));
    }

    MonoManagerTestScope m_Manager;
    ScratchFolder m_Scratch{"QueltScriptFields"};
    core::string m_PreviousFolder;
    TestFileSystem m_FileSystem;
    ScriptingClassPtr m_Class = nullptr;
};

// A node and everything below it as "name type [vN] size flags(children)", flags in hexadecimal.
std::string NodeShape(TypeTreeIterator node)
{
    // The text is built depth first, so one string comparison covers a whole subtree. A 4-byte
    // field without flags gives "int32Field int 4 0".
    const TypeTreeNode& data = node.GetNode();
    // The flags take at most eight hexadecimal digits and the closing zero, so 16 characters are
    // enough.
    char flags[16];
    std::snprintf(flags, sizeof(flags), "%x", data.m_MetaFlag);
    // The version is printed only when it is not 1, which keeps the expected texts short:
    // "ColorRGBA v2 4 0" has version 2, "int 4 0" has version 1.
    std::string shape = std::string(node.Name()) + " " + node.Type() + (data.m_Version != 1 ? " v" + std::to_string(data.m_Version) : "")
        + " " + std::to_string(data.m_ByteSize) + " " + flags;
    TypeTreeIterator child = node.FirstChild();
    if (child.IsNull())
        return shape;
    shape += "(";
    for (bool first = true; !child.IsNull(); child = child.Next(), first = false)
        shape += (first ? "" : ", ") + NodeShape(child);
    return shape + ")";
}

// Looks at direct children only, so asking the root for "x" does not find the member of a vector
// field. The first match wins, and an absent name gives a null iterator for the caller to test.
TypeTreeIterator FindChild(TypeTreeIterator parent, const std::string& name)
{
    for (TypeTreeIterator child = parent.FirstChild(); !child.IsNull(); child = child.Next())
    {
        if (name == child.Name())
            return child;
    }
    return TypeTreeIterator();
}
} // namespace

TEST_F(ScriptFieldRoundTrip, EveryFieldKindWrittenAndReadIntoAFreshInstanceComparesEqual)
{
    ScriptingObjectPtr source = NewFilledScript();
    const std::vector<uint8_t> stored = Write(source);
    ASSERT_FALSE(stored.empty());
    // The stream is padded to a multiple of four bytes at its end, even though the object has
    // fields of one and two bytes.
    EXPECT_EQ(stored.size() % 4, 0u);

    ScriptingObjectPtr copy = NewScript();
    EXPECT_EQ(Read(stored, copy), stored.size());
    // The comparison is done by the script itself, which returns a text of what differs; an empty
    // text means the two objects are equal.
    EXPECT_EQ(CallText("Differences", source, copy), "");

    // The same bytes again: writing the copy gives exactly what was read.
    EXPECT_EQ(Write(copy), stored);
}

TEST_F(ScriptFieldRoundTrip, EachSerializationCallbackRunsOncePerObjectAndItsNestedObjects)
{
    ScriptingObjectPtr source = NewFilledScript();
    // The source is written once and, below, the copy is read once. A further Write or Read on
    // either object would raise the counts that are compared.
    const std::vector<uint8_t> stored = Write(source);
    // "object nested list0 list1": before-serialize on the written ones, after-deserialize on the read.
    EXPECT_EQ(CallText("CallbackCounts", source), "1/0 1/0 1/0 1/0");
    // The copy is a separate instance with its own counters, so the 0 before the slash also shows
    // that reading runs no before-serialize callback.
    ScriptingObjectPtr copy = NewScript();
    Read(stored, copy);
    EXPECT_EQ(CallText("CallbackCounts", copy), "0/1 0/1 0/1 0/1");
}

TEST_F(ScriptFieldRoundTrip, FieldsThatAreNotSerializedKeepTheirValuesAndTakeNoBytes)
{
    ScriptingObjectPtr source = NewFilledScript();
    const std::vector<uint8_t> stored = Write(source);
    ScriptingObjectPtr copy = NewScript();
    Read(stored, copy);
    // The static is shared; the others stay as the constructor left them.
    EXPECT_EQ(CallText("UnserializedFields", copy), "1 0 0 null");
    // The private field with SerializeField travelled, the plain private one did not.
    EXPECT_EQ(Field<int32_t>(copy, "privateSerialized"), 77);
    // Both private fields are read from the object's memory, so the result does not depend on a
    // managed accessor. The 0 is the value a new instance has.
    EXPECT_EQ(Field<int32_t>(copy, "privateField"), 0);
}

TEST_F(ScriptFieldRoundTrip, AStoredArrayCountBeyondTheObjectsBytesLeavesTheFieldAsItWas)
{
    // The first array in the stream is int32Array: find its count (5) and make it huge.
    ScriptingObjectPtr source = NewFilledScript();
    // The pattern is the count followed by the first three elements, 3, 1 and 4, as little-endian
    // ints. Searching for the count alone could stop at another 5 in the stream.
    std::vector<uint8_t> stored = Write(source);
    const uint8_t pattern[] = {5, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0};
    auto at = std::search(stored.begin(), stored.end(), std::begin(pattern), std::end(pattern));
    ASSERT_NE(at, stored.end());
    // The count is positive, so its sign does not give it away. At four bytes an element it asks
    // for 0x100000000 bytes, which is 0 when cut to 32 bits, so a size check done in 32 bits would
    // not notice it.
    const int32_t huge = 0x40000000;
    // Only the four count bytes are replaced. The elements and the length of the stream stay as
    // they were.
    std::memcpy(&*at, &huge, 4);

    // The target is filled rather than new, so that it holds an array of five elements to keep.
    // Comparing the reference, and not just the contents, shows that no new array took its place.
    ScriptingObjectPtr copy = NewFilledScript();
    ScriptingArrayPtr before = Field<ScriptingArrayPtr>(copy, "int32Array");
    Read(stored, copy);
    EXPECT_EQ(Field<ScriptingArrayPtr>(copy, "int32Array"), before);
    EXPECT_EQ(GetScriptingArrayLength(before), 5);
}

// Elements of a class without fields store nothing, so their count is not bounded by the bytes
// left: a list of 40 of them before a 4-byte field reads back whole, with the field, by the binary
// read and by the type-checked read. A count
// beyond the cap on such lists is refused (the list is not made that long).
TEST_F(ScriptFieldRoundTrip, AListOfElementsThatStoreNothingIsReadWhateverTheBytesLeftUpToACap)
{
    ScriptingClassPtr klass = TestScriptClass("FieldKindEmptyListScript");
    ASSERT_NE(klass, nullptr);
    // The fixture's NewScript makes FieldKindScript objects only, so this test constructs its own
    // class here.
    const auto make = [&] {
        ScriptingObjectPtr exception = nullptr;
        ScriptingObjectPtr object = NewScriptingObjectConstructed(klass, &exception);
        EXPECT_EQ(exception, nullptr);
        return object;
    };
    // The script answers with the list's count, a space and the value of the field after the list,
    // as in "40 1234".
    const auto describe = [](ScriptingObjectPtr object) {
        void* arguments[] = {object};
        return std::string(ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(
            CallTestScript("FieldKindEmptyListScript", "Describe", arguments))).c_str());
    };
    ScriptingObjectPtr source = make();
    void* arguments[] = {source};
    CallTestScript("FieldKindEmptyListScript", "Fill", arguments);
    std::vector<uint8_t> stored = Write(source, klass);
    // Four bytes for the count and four for the int after the list: the 40 elements add nothing.
    // While the list is read only four bytes are left, so a limit of one byte per element would
    // wrongly refuse it.
    ASSERT_EQ(stored.size(), 8u);

    ScriptingObjectPtr copy = make();
    EXPECT_EQ(Read(stored, copy, klass), stored.size());
    EXPECT_EQ(describe(copy), "40 1234");

    {
        SCOPED_TRACE("type-checked read under the written tree");
        TypeTree tree;
        // The tree is built from the class that wrote the bytes, so names and types match
        // throughout and the read differs from the one above only in going through the tree.
        BuildTree(source, tree, klass);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.resize_uninitialized(stored.size());
        std::memcpy(bytes.data(), stored.data(), stored.size());
        MemoryCacheReader memory(bytes);
        ScriptingObjectPtr checked = make();
        TypeCheckedReadTransfer transfer;
        BlockCacheReader& reader = transfer.Init(tree.Root(), 0, bytes.size(), 0, kMemDefault);
        reader.Init(memory, 0, bytes.size());
        // BeginField opens the tree's root, under which the script's fields are then looked up by
        // name; EndField below closes it. Without this step the transfer would have no parent node
        // to search.
        ASSERT_NE(transfer.BeginField("Base", "FieldKindEmptyListScript", nullptr, true), kTypeCheckedFieldAbsent);
        TransferScriptFields(transfer, checked, klass, nullptr);
        transfer.EndField();
        // The range check is asked for before End, which finishes the reader.
        EXPECT_FALSE(reader.IsOutOfRange());
        reader.End();
        EXPECT_EQ(describe(checked), "40 1234");
    }

    // The three counts are the first one above the cap, the largest int and a negative one, which
    // would be 4294967295 if taken as unsigned.
    for (const int32_t count : {kMaxStoredElementsWithoutBytes + 1, 0x7FFFFFFF, -1})
    {
        SCOPED_TRACE(count);
        // The list is the class's first stored field, so its count is the first four bytes of the
        // stream. The following int is left as it was.
        std::memcpy(stored.data(), &count, 4);
        ScriptingObjectPtr refused = make();
        Read(stored, refused, klass);
        // Only the list's count is compared. The value after it is left out, so the test does not
        // fix where the reading goes on after a refused list.
        EXPECT_EQ(describe(refused).substr(0, 2), "0 ");
    }
}

TEST_F(ScriptFieldRoundTrip, AStringFieldHoldingTheStoredTextKeepsItsStringAndOtherwiseGetsANewOne)
{
    struct Case
    {
        const char* held; // nullptr: the field is null
        const char* stored;
        int zeroAt; // the stored text's byte made zero (the text ends there), or -1
        bool keepsString;
    };
    // The ASCII rows differ from the stored text at the last character, near the start, by one
    // character less and by one more, so a comparison that skips either end or the length is
    // caught. In the row with "same text" held and the zero at 4, the stored text is just "same",
    // so the longer held string must be replaced.
    const Case cases[] = {
        {"same text", "same text", -1, true},
        {"", "", -1, true},
        {nullptr, "", -1, false},
        {"same texT", "same text", -1, false},
        {"sAme text", "same text", -1, false},
        // A held unit equal to a stored byte beyond ASCII is no match: the stored bytes are UTF-8
        // ("h\xc3\xa9llo" is five characters), the held string has those six bytes as characters.
        {"h\xc3\x83\xc2\xa9llo", "h\xc3\xa9llo", -1, false},
        {"same tex", "same text", -1, false},
        {"same text!", "same text", -1, false},
        // Text beyond ASCII is always made anew.
        {"h\xc3\xa9llo", "h\xc3\xa9llo", -1, false},
        // A text cut after one byte, then text beyond ASCII from its second byte on: where the
        // widening stops the second read may find the first one's zero left behind, and must still
        // take the whole text (a sanitizer of uninitialised reads sees the fault every time).
        {nullptr, "x text", 1, false},
        {nullptr, "h\xc3\xa9llo", -1, false},
        // Stored text ends at its first zero byte.
        {"same", "same text", 4, true},
        {"", "same text", 0, true},
        {"same text", "same text", 4, false},
        {"sam", "same text", 4, false},
    };
    ScriptingFieldPtr field = GetScriptingClassFieldByName(m_Class, "stringField");
    ASSERT_NE(field, nullptr);
    // The offset is the same for every instance of the class, so it is looked up once and used for
    // the source and the copy.
    const int32_t offset = GetScriptingFieldOffset(field);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.held != nullptr ? c.held : "(null)") + " <- " + c.stored + " zero at " + std::to_string(c.zeroAt));
        ScriptingObjectPtr source = NewScript();
        StoreScriptReference(reinterpret_cast<char*>(source) + offset,
            reinterpret_cast<ScriptingObjectPtr>(ScriptingStringFromUTF8(c.stored)));
        std::vector<uint8_t> stored = Write(source);
        std::string expected = c.stored;
        if (c.zeroAt >= 0)
        {
            // The text is found in the stream by its own bytes. This is done only for rows with a
            // zero position, whose stored text is not empty; an empty pattern would match at the
            // very start of the stream.
            const auto at = std::search(stored.begin(), stored.end(), expected.begin(), expected.end());
            ASSERT_NE(at, stored.end());
            // One byte of the text changes, but its stored length does not. With "same text" and a
            // zero at 4 the stream still holds nine text bytes, of which "same" is the expected
            // value.
            at[c.zeroAt] = 0;
            expected.resize(size_t(c.zeroAt));
        }

        ScriptingObjectPtr copy = NewScript();
        ScriptingStringPtr held = c.held != nullptr ? ScriptingStringFromUTF8(c.held) : nullptr;
        StoreScriptReference(reinterpret_cast<char*>(copy) + offset, reinterpret_cast<ScriptingObjectPtr>(held));
        // The whole stream must be consumed even when the text ends early: the read has to advance
        // by the stored length, not by the length up to the zero, or the fields behind the string
        // would be misread.
        EXPECT_EQ(Read(stored, copy), stored.size());
        EXPECT_EQ(StringField(copy, "stringField"), expected);
        // This compares references, not texts, to tell a kept string from an equal new one. For a
        // null field with empty stored text the expected answer is false, which means the field no
        // longer holds null.
        EXPECT_EQ(Field<ScriptingStringPtr>(copy, "stringField") == held, c.keepsString);
    }
}

namespace
{
// Does the work of the fixture's Read with the kind of read transfer as a parameter, which is what
// allows both byte orders. It reads the given bytes in place from position 0 with a new reader, so
// the same bytes can be read repeatedly.
template<class ReadTransfer>
uint64_t ReadScriptFromBytes(dynamic_array<uint8_t>& bytes, ScriptingObjectPtr object, ScriptingClassPtr klass)
{
    MemoryCacheReader source(bytes);
    ReadTransfer transfer;
    BlockCacheReader& reader = transfer.Init(0, kMemDefault);
    reader.Init(source, 0, bytes.size());
    TransferScriptFields(transfer, object, klass, nullptr);
    return reader.End();
}
} // namespace

TEST_F(ScriptFieldRoundTrip, AScriptObjectReadsTheBytesOfANativeClassWithTheSameFieldsInEitherByteOrder)
{
    ScriptingClassPtr klass = TestScriptClass("FieldReadBenchScript");
    ASSERT_NE(klass, nullptr);
    // The bytes come from NativeBenchFields::Transfer, not from a script object. Its order of
    // fields and its align after the bool must agree with the script class, since the binary read
    // matches by position and not by name.
    NativeBenchFields native;
    // Four different bytes make a wrong byte order visible: swapped, the value would read as
    // 0x04030201.
    native.count = 0x01020304;
    native.speed = -3.5f;
    native.enabled = true;
    native.label = core::string("spawn-point");
    native.position = Vector3f(1, -2, 3.25f);
    native.tint = ColorRGBAf(0.25f, 0.5f, 0.75f, 1);
    // Of the three, 7 and 0x7F000001 change when their bytes are swapped, the latter to
    // 0x0100007F, while -1 is the same in both orders and checks the sign.
    for (int32_t value : {7, -1, 0x7F000001})
        native.values.push_back(value);
    // The bits of one third are 0x3FD5555555555555, whose two halves differ. A swap that reversed
    // each half but left the halves in place would therefore be noticed.
    native.weight = 1.0 / 3.0;

    struct Case
    {
        const char* name;
        bool swapped;
        bool heldBefore; // the object holds the same values already (a read of unchanged data)
    };
    const Case cases[] = {
        {"native order", false, false},
        {"swapped order", true, false},
        {"native order into the same values", false, true},
        {"swapped order into the same values", true, true},
    };
    // Gives the address of a field inside the object, or null with a failed expectation when the
    // class lacks it. The fixture's Field cannot serve here, because it looks names up in
    // FieldKindScript.
    auto field = [&](ScriptingObjectPtr object, const char* name) {
        ScriptingFieldPtr f = GetScriptingClassFieldByName(klass, name);
        EXPECT_NE(f, nullptr) << name;
        return f != nullptr ? reinterpret_cast<char*>(object) + GetScriptingFieldOffset(f) : nullptr;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<uint8_t> bytes = c.swapped ? WriteNativeBenchFields<SwappedBinaryStreamWriteTransfer>(native)
                                                 : WriteNativeBenchFields<BinaryStreamWriteTransfer>(native);
        ScriptingObjectPtr object = NewScriptingObject(klass);
        ASSERT_NE(object, nullptr);
        // Calling this twice gives two complete reads of the same bytes into the same object,
        // because the helper starts a new reader for every call.
        const auto read = [&]() {
            return c.swapped ? ReadScriptFromBytes<SwappedBinaryStreamReadTransfer>(bytes, object, klass)
                             : ReadScriptFromBytes<BinaryStreamReadTransfer>(bytes, object, klass);
        };
        // The first read puts the values in place, so the read below meets fields, a string and an
        // array that already hold them. Its result and end position must be the same as for an
        // empty object.
        if (c.heldBefore)
        {
            ASSERT_EQ(read(), bytes.size());
        }
        EXPECT_EQ(read(), bytes.size());

        int32_t count;
        float speed;
        bool enabled;
        Vector3f position;
        ColorRGBAf tint;
        double weight;
        // The values are copied out with memcpy because the field is known only by a raw address;
        // reading it that way depends on neither its type nor its alignment.
        std::memcpy(&count, field(object, "count"), sizeof(count));
        std::memcpy(&speed, field(object, "speed"), sizeof(speed));
        std::memcpy(&enabled, field(object, "enabled"), sizeof(enabled));
        std::memcpy(&position, field(object, "position"), sizeof(position));
        std::memcpy(&tint, field(object, "tint"), sizeof(tint));
        std::memcpy(&weight, field(object, "weight"), sizeof(weight));
        EXPECT_EQ(count, native.count);
        EXPECT_EQ(speed, native.speed);
        EXPECT_TRUE(enabled);
        EXPECT_EQ(position.x, native.position.x);
        EXPECT_EQ(position.y, native.position.y);
        EXPECT_EQ(position.z, native.position.z);
        EXPECT_EQ(tint.r, native.tint.r);
        EXPECT_EQ(tint.g, native.tint.g);
        EXPECT_EQ(tint.b, native.tint.b);
        EXPECT_EQ(tint.a, native.tint.a);
        // Exact comparison is right even for one third, since the value is carried as its bits and
        // is not computed again.
        EXPECT_EQ(weight, native.weight);
        ScriptingStringPtr label;
        std::memcpy(&label, field(object, "label"), sizeof(label));
        EXPECT_EQ(std::string(ScriptingStringToUTF8(label).c_str()), "spawn-point");
        ScriptingArrayPtr values;
        std::memcpy(&values, field(object, "values"), sizeof(values));
        ASSERT_NE(values, nullptr);
        // The length is asserted before the loop, because a shorter array would make the element
        // reads below go past its end.
        ASSERT_EQ(GetScriptingArrayLength(values), 3);
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(*static_cast<int32_t*>(GetScriptingArrayElementPtr(values, i, 4)), native.values[size_t(i)]) << i;
    }
}

namespace
{
// The older build's stored tree and bytes, from the committed fixture.
struct OlderStoredScript
{
    // The tree describes how the bytes beside it are laid out, so the two are only of use
    // together.
    TypeTree tree;
    std::vector<uint8_t> bytes;
};

// Parses a text file with two parts: tree rows first, then after a "data" line the values, one
// kind per line. Empty lines, lines starting with '#' and the "tree" heading are skipped. It
// answers false for a file that cannot be opened, a row without exactly seven cells, an unknown
// kind of value or a file without rows.
bool LoadOlderStoredScript(const std::string& path, OlderStoredScript& stored)
{
    std::ifstream file(path);
    if (!file)
        return false;
    std::string line;
    bool inData = false;
    std::vector<TypeTreeTestRow> rows;
    std::vector<std::string> names;
    names.reserve(256);
    StoredBytes bytes(false);
    while (std::getline(file, line))
    {
        if (line.empty() || line[0] == '#' || line == "tree")
            continue;
        if (line == "data")
        {
            inData = true;
            continue;
        }
        if (!inData)
        {
            std::vector<std::string> cells;
            std::stringstream cellStream(line);
            std::string cell;
            // Splitting at '|' this way gives no cell for an empty text after the last separator,
            // so a row whose last column is left blank has six cells and is refused.
            while (std::getline(cellStream, cell, '|'))
                cells.push_back(cell);
            if (cells.size() != 7)
                return false;
            names.push_back(cells[1]);
            names.push_back(cells[2]);
            // The columns are level, type, name, byte size, flags, array mark and version. The
            // flags go through strtoul with base 0, so 0x8000 and 32768 mean the same; the others
            // go through atoi and must be decimal. The two texts stay null until the list of names
            // is complete.
            TypeTreeTestRow row{std::atoi(cells[0].c_str()), nullptr, nullptr, std::atoi(cells[3].c_str()),
                uint32_t(std::strtoul(cells[4].c_str(), nullptr, 0)), uint8_t(std::atoi(cells[5].c_str())),
                int16_t(std::atoi(cells[6].c_str()))};
            rows.push_back(row);
            continue;
        }
        std::stringstream values(line);
        std::string kind;
        values >> kind;
        if (kind == "i32")
        {
            long value;
            values >> value;
            bytes.I32(int32_t(value));
        }
        else if (kind == "u32")
        {
            // The value is read as text and converted with base 0, because a decimal stream read
            // of "0xFFFF0021" would stop at the x and give 0.
            std::string text;
            values >> text;
            bytes.Value(uint32_t(std::strtoul(text.c_str(), nullptr, 0)));
        }
        else if (kind == "f32")
        {
            float value;
            values >> value;
            bytes.Value(value);
        }
        else if (kind == "u8")
        {
            // The number is read into an int first: extracting into a uint8_t would take a single
            // character, so "7" would become 55.
            int value;
            values >> value;
            bytes.U8(uint8_t(value));
        }
        else if (kind == "i16")
        {
            int value;
            values >> value;
            bytes.Value(int16_t(value));
        }
        else if (kind == "text")
        {
            // The text is a single word, as extraction stops at a space. With nothing after the
            // kind it stays empty, which stores an empty text.
            std::string text;
            values >> text;
            bytes.Text(text.c_str());
        }
        else if (kind == "bytes")
        {
            // Takes as many numbers as the line has and ends when the extraction fails, so one
            // line can describe a run of bytes.
            int value;
            while (values >> value)
                bytes.U8(uint8_t(value));
        }
        else if (kind == "pad")
        {
            // Padding is not derived from the align flags of the tree rows; the data part has to
            // spell it out wherever the stored layout has it.
            bytes.Pad();
        }
        else
        {
            return false;
        }
    }
    // The builder takes the rows as a list; give each its two texts, which live in `names`.
    for (size_t i = 0; i < rows.size(); ++i)
    {
        // The pointers are taken only now that no more names are added. Growing the vector moves
        // its strings, and a short string keeps its characters inside itself, so a pointer taken
        // earlier could be left dangling. Row i owns entries 2i and 2i + 1, type before name.
        rows[i].type = names[2 * i].c_str();
        rows[i].name = names[2 * i + 1].c_str();
    }
    // Holds, for each depth, the position of the latest row at that depth, so a row's parent is
    // the entry one level up. For levels 0, 1, 2, 1 the third row goes under position 1 and the
    // fourth under position 0. Rows must therefore be listed parent first, with level 0 used by
    // the first row alone.
    std::vector<size_t> lastAtLevel;
    for (size_t position = 0; position < rows.size(); ++position)
    {
        const TypeTreeTestRow& row = rows[position];
        // The first row fills in the root, which the tree has without an append. Each later row
        // appends one node, so a node's position equals its row number, and the iterator below
        // relies on that.
        if (position != 0)
            stored.tree.AppendNode(lastAtLevel[size_t(row.level - 1)]);
        // Cutting the list to this depth also forgets deeper rows of a finished branch, so they
        // cannot be taken as parents afterwards.
        lastAtLevel.resize(size_t(row.level) + 1);
        lastAtLevel[size_t(row.level)] = position;
        const TypeTreeIterator node(&stored.tree, position);
        stored.tree.SetTypeName(node, row.type);
        stored.tree.SetFieldName(node, row.name);
        TypeTreeNode& data = stored.tree.GetNode(node);
        data.m_ByteSize = row.byteSize;
        data.m_MetaFlag = row.metaFlag;
        data.m_IsArray = row.isArray;
        data.m_Version = row.version;
        data.m_Index = int32_t(position);
    }
    stored.bytes = bytes.Bytes();
    return !rows.empty();
}
} // namespace

TEST_F(ScriptFieldRoundTrip, AnOlderStoredTreeIsReadByNameWithConversionsAndKeepsWhatItLacks)
{
    OlderStoredScript stored;
    ASSERT_TRUE(LoadOlderStoredScript(
        TestSourcePath("Runtime/Mono/ScriptSerialization/Tests/Data/FieldKindScriptOlderTree.txt"), stored));
    // The converters must be registered before the read, since fields such as an int stored as
    // "unsigned int" depend on them to take the stored value.
    RegisterBuiltinTypeConverters();

    // Read over a filled object, so that what the data lacks shows as the filled value.
    ScriptingObjectPtr object = NewFilledScript();
    void* noArguments[] = {object};
    CallTestScript("FieldKindScript", "ResetStatic", noArguments);
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.resize_uninitialized(stored.bytes.size());
        std::memcpy(bytes.data(), stored.bytes.data(), stored.bytes.size());
        MemoryCacheReader source(bytes);
        TypeCheckedReadTransfer transfer;
        BlockCacheReader& reader = transfer.Init(stored.tree.Root(), 0, bytes.size(), 0, kMemDefault);
        reader.Init(source, 0, bytes.size());
        // The root is opened by hand, as the script fields are looked up among its children.
        ASSERT_NE(transfer.BeginField("Base", "FieldKindScript", nullptr, true), kTypeCheckedFieldAbsent);
        TransferScriptFields(transfer, object, m_Class, nullptr);
        transfer.EndField();
        EXPECT_FALSE(reader.IsOutOfRange());
        reader.End();
    }

    EXPECT_EQ(Field<int32_t>(object, "int32Field"), 7);           // "unsigned int" converted
    EXPECT_EQ(Field<uint8_t>(object, "booleanField"), 1);
    EXPECT_EQ(Field<float>(object, "singleField"), 3.0f);          // "int" converted
    EXPECT_EQ(StringField(object, "stringField"), "");             // "int", no converter: empty
    // The managed vector is three floats in a row, so it can be compared as an array. The data
    // gives x and y, and the third value is the one Fill set.
    const auto position = Field<std::array<float, 3>>(object, "vector3Field");
    EXPECT_EQ(position, (std::array<float, 3>{1, 2, 3}));          // by member name; z kept
    // The six floats are the centre followed by the extents. The first three come from the stored
    // data and the last three from the filled object.
    const auto bounds = Field<std::array<float, 6>>(object, "boundsField");
    EXPECT_EQ(bounds, (std::array<float, 6>{10, 20, 30, 2, 3, 4})); // extents kept
    using Floats4 = std::array<float, 4>;
    using Bytes4 = std::array<uint8_t, 4>;
    EXPECT_EQ(Field<Floats4>(object, "rectField"), (Floats4{1, 2, 3, 4}));
    EXPECT_EQ(Field<uint32_t>(object, "layerMaskField"), 0xFFFF0021u); // first version's sign bit
    EXPECT_EQ(Field<Bytes4>(object, "color32Field"), (Bytes4{9, 8, 7, 6}));
    EXPECT_EQ(Field<int16_t>(object, "int16Field"), -5);
    EXPECT_EQ(Field<uint8_t>(object, "enumField"), 7);              // the enum as its byte
    EXPECT_EQ(Field<double>(object, "doubleField"), 3.141592653589793); // absent: kept

    ScriptingArrayPtr ints = Field<ScriptingArrayPtr>(object, "int32Array");
    // The filled object held five ints here, so a length of two shows that the array was replaced
    // by the stored one and not written over in part.
    ASSERT_EQ(GetScriptingArrayLength(ints), 2);
    EXPECT_EQ(*static_cast<int32_t*>(GetScriptingArrayElementPtr(ints, 1, 4)), 20);
    ScriptingArrayPtr texts = Field<ScriptingArrayPtr>(object, "stringArray");
    ASSERT_EQ(GetScriptingArrayLength(texts), 1);
    EXPECT_STREQ(ScriptingStringToUTF8(GetScriptingArrayElementString(texts, 0)).c_str(), "old");

    // The buffer's stored six values: the first four fit; its bytes were not stored and stay.
    ScriptingFieldPtr bufferField = GetScriptingClassFieldByName(m_Class, "buffer");
    ASSERT_NE(bufferField, nullptr);
    const char* buffer = reinterpret_cast<const char*>(object) + GetScriptingFieldOffset(bufferField);
    // The first 20 bytes of the buffer struct are read as five ints: one int, then the four slots
    // of its fixed array at offsets 4 to 19.
    int32_t bufferInts[5];
    std::memcpy(bufferInts, buffer, sizeof(bufferInts));
    EXPECT_EQ(bufferInts[0], 12);
    EXPECT_EQ(bufferInts[1], 1);
    EXPECT_EQ(bufferInts[4], 4);
    // Offset 20 is the first byte behind the four int slots. If the fifth of the six stored values
    // had been written too, it would have replaced this 200.
    EXPECT_EQ(uint8_t(buffer[20]), 200);

    // OnAfterDeserialize ran once on the object and on the stored nested object; the list the data
    // lacks kept its items untouched.
    EXPECT_EQ(CallText("CallbackCounts", object), "0/1 0/1 0/0 0/0");
}

// The tree describes each value field as it is stored: its type name, byte size, version, members
// and the aligns of 1-byte values and of collections (0x4000 on the aligned node, 0x8000 on its
// parent); a value field's node records where the value lies inside the object. Members carry their
// parent's flags too, as every node the tree builder adds does.
TEST_F(ScriptFieldRoundTrip, TheTypeTreeDescribesEachValueFieldAsItIsStored)
{
    ScriptingObjectPtr object = NewFilledScript();
    TypeTree tree;
    BuildTree(object, tree);
    const TypeTreeIterator root = tree.Root();
    ASSERT_FALSE(root.IsNull());
    // The root carries the 0x8000 flag because nodes below it are aligned.
    EXPECT_NE(root.GetNode().m_MetaFlag & 0x8000u, 0u);

    // The names count the first digit slowest, from e00 to e33: sixteen floats of four bytes,
    // which make up the 64 bytes of the matrix node.
    const std::string floats16 = "e00 float 4 0, e01 float 4 0, e02 float 4 0, e03 float 4 0, e10 float 4 0, e11 float 4 0, "
                                 "e12 float 4 0, e13 float 4 0, e20 float 4 0, e21 float 4 0, e22 float 4 0, e23 float 4 0, "
                                 "e30 float 4 0, e31 float 4 0, e32 float 4 0, e33 float 4 0";
    struct Case
    {
        const char* field;
        std::string shape;
    };
    // A size of -1 marks data of variable length. The flags add up: 0xc000 on int16Array is
    // 0x4000, the field itself being aligned, plus 0x8000, its Array child being aligned, while
    // int32Array has just the 0x8000.
    const Case cases[] = {
        {"int32Field", "int32Field int 4 0"},
        {"booleanField", "booleanField UInt8 1 4100"},
        {"charField", "charField UInt16 2 2004000"},
        {"singleField", "singleField float 4 0"},
        {"stringField", "stringField string -1 8000(Array Array -1 4001(size int 4 1, data char 1 1))"},
        {"vector3Field", "vector3Field Vector3f 12 200000(x float 4 200000, y float 4 200000, z float 4 200000)"},
        {"color32Field", "color32Field ColorRGBA v2 4 0(rgba unsigned int 4 1)"},
        {"matrixField", "matrixField Matrix4x4f 64 0(" + floats16 + ")"},
        {"boundsField", "boundsField AABB 24 0(m_Center Vector3f 12 200000(x float 4 200000, y float 4 200000, z float 4 200000), "
                        "m_Extent Vector3f 12 200000(x float 4 200000, y float 4 200000, z float 4 200000))"},
        {"layerMaskField", "layerMaskField BitField v2 4 0(m_Bits unsigned int 4 400001)"},
        {"propertyNameField", "propertyNameField string 4 8000(id int 4 4000)"},
        {"int32Array", "int32Array vector -1 8000(Array Array -1 4000(size int 4 0, data int 4 0))"},
        {"int16Array", "int16Array vector -1 c000(Array Array -1 4000(size int 4 0, data SInt16 2 0))"},
        {"stringArray", "stringArray vector -1 8000(Array Array -1 c000(size int 4 0, "
                        "data string -1 8000(Array Array -1 4001(size int 4 1, data char 1 1))))"},
        {"singleList", "singleList vector -1 8000(Array Array -1 4000(size int 4 0, data float 4 0))"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.field);
        const TypeTreeIterator node = FindChild(root, test.field);
        ASSERT_FALSE(node.IsNull());
        EXPECT_EQ(NodeShape(node), test.shape);
    }

    // Values are recorded at their place in the object; a collection's data lies outside it.
    for (const char* name : {"int32Field", "vector3Field", "matrixField"})
    {
        SCOPED_TRACE(name);
        // Both offsets count from the start of the object, header included, so they can be
        // compared directly.
        EXPECT_EQ(FindChild(root, name).ByteOffset(), GetScriptingFieldOffset(GetScriptingClassFieldByName(m_Class, name)));
    }
    // The array field itself is in the object, but its elements are in a separate managed array
    // outside the range given to the tree builder, so no offset is recorded.
    EXPECT_EQ(FindChild(root, "int32Array").ByteOffset(), -1);
}

// Curve and gradient fields, alone and in an array and a list, travel as their engine values: a
// fresh object gets new managed objects holding the stored values, writing it again gives the same
// bytes, a field that holds an object keeps that object, and the type-checked read of the same
// bytes under their tree gives the same values. A null array slot travels as the default value.
TEST_F(ScriptFieldRoundTrip, CurveAndGradientFieldsTravelAsTheirEngineValues)
{
    // This comes before anything else, because the first curve or gradient constructed below, by
    // the test or by a read, already needs the calls.
    EnsureEngineValueCalls();
    ScriptingClassPtr klass = TestScriptClass("EngineValueFieldScript");
    ASSERT_NE(klass, nullptr);
    ScriptingClassPtr curveClass = FindScriptingClass("QueltEngine.CoreModule.dll", "QueltEngine", "AnimationCurve");
    ScriptingClassPtr gradientClass = FindScriptingClass("QueltEngine.CoreModule.dll", "QueltEngine", "Gradient");
    ASSERT_NE(curveClass, nullptr);
    ASSERT_NE(gradientClass, nullptr);
    ScriptingObjectPtr exception = nullptr;
    const auto make = [&](ScriptingClassPtr of) {
        ScriptingObjectPtr object = NewScriptingObjectConstructed(of, &exception);
        EXPECT_EQ(exception, nullptr);
        return object;
    };
    // Gives the address of a field in an EngineValueFieldScript object. It serves the reference
    // fields as well as the plain int "after", which follows the engine values and shows that they
    // were read to their exact end.
    const auto slot = [&](ScriptingObjectPtr object, const char* name) {
        ScriptingFieldPtr field = GetScriptingClassFieldByName(klass, name);
        EXPECT_NE(field, nullptr) << name;
        return reinterpret_cast<char*>(object) + GetScriptingFieldOffset(field);
    };
    const auto objectIn = [&](ScriptingObjectPtr object, const char* name) { return LoadScriptReference(slot(object, name)); };
    // The engine value is reached through the managed wrapper, so checks and changes made through
    // it bypass the managed properties.
    const auto curveOf = [](ScriptingObjectPtr object) { return static_cast<AnimationCurveFloat*>(GetWrapperNativePointer(object)); };
    const auto gradientOf = [](ScriptingObjectPtr object) { return static_cast<Gradient*>(GetWrapperNativePointer(object)); };
    // The list's backing array is its first reference field after the header.
    const auto listArray = [](ScriptingObjectPtr list) { return reinterpret_cast<ScriptingArrayPtr>(LoadScriptReference(reinterpret_cast<char*>(list) + 16)); };

    ScriptingObjectPtr source = make(klass);
    {
        ScriptingObjectPtr curve = make(curveClass);
        const Keyframe<float> keys[] = {Keyframe<float>(0.0f, 1.0f, 0.5f, -0.5f), Keyframe<float>(2.0f, 3.0f, 0.0f, 0.25f)};
        curveOf(curve)->SetKeys(keys, 2);
        // The three settings get different numbers, so that two of them exchanged on the way would
        // be noticed.
        curveOf(curve)->m_PreInfinity = 8;
        curveOf(curve)->m_PostInfinity = 4;
        curveOf(curve)->m_RotationOrder = 2;
        StoreScriptReference(slot(source, "curve"), curve);
        ScriptingObjectPtr gradient = make(gradientClass);
        const GradientColorKey colors[] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 1, 0, 1), 0.5f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
        const GradientAlphaKey alphas[] = {{0.25f, 0.0f}, {0.75f, 1.0f}};
        gradientOf(gradient)->SetKeys(colors, 3, alphas, 2);
        gradientOf(gradient)->m_Mode = kGradientModeFixed;
        StoreScriptReference(slot(source, "gradient"), gradient);
        void* arguments[] = {source};
        CallTestScript("EngineValueFieldScript", "MakeCollections", arguments);
        ScriptingArrayPtr curves = reinterpret_cast<ScriptingArrayPtr>(objectIn(source, "curveArray"));
        const Keyframe<float> single[] = {Keyframe<float>(1.0f, 5.0f, 0.0f, 0.0f)};
        curveOf(GetScriptingArrayElementObject(curves, 0))->SetKeys(single, 1);
        // The list is entered through its backing array, which may be longer than the list itself,
        // so an index must stay below the list's count.
        ScriptingArrayPtr gradients = listArray(objectIn(source, "gradientList"));
        gradientOf(GetScriptingArrayElementObject(gradients, 1))->m_Mode = kGradientModeFixed;
        *reinterpret_cast<int32_t*>(slot(source, "after")) = 4321;
    }
    const std::vector<uint8_t> stored = Write(source, klass);

    // The checks shared by the three reads that should reproduce the source. An ASSERT in here
    // leaves just this lambda, so the test goes on after a failure. The copy is written again at
    // the end to catch differences that the single checks do not cover.
    const auto expectSameValues = [&](ScriptingObjectPtr copy) {
        const AnimationCurveFloat* curve = curveOf(objectIn(copy, "curve"));
        ASSERT_NE(curve, nullptr);
        const AnimationCurveFloat& expected = *curveOf(objectIn(source, "curve"));
        ASSERT_EQ(curve->GetKeyCount(), 2);
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ(curve->GetKey(i).time, expected.GetKey(i).time);
            EXPECT_EQ(curve->GetKey(i).value, expected.GetKey(i).value);
            EXPECT_EQ(curve->GetKey(i).inSlope, expected.GetKey(i).inSlope);
            EXPECT_EQ(curve->GetKey(i).outSlope, expected.GetKey(i).outSlope);
        }
        EXPECT_EQ(curve->m_PreInfinity, 8);
        EXPECT_EQ(curve->m_PostInfinity, 4);
        EXPECT_EQ(curve->m_RotationOrder, 2);
        const Gradient* gradient = gradientOf(objectIn(copy, "gradient"));
        ASSERT_NE(gradient, nullptr);
        EXPECT_EQ(gradient->m_NumColorKeys, 3);
        EXPECT_EQ(gradient->m_NumAlphaKeys, 2);
        EXPECT_EQ(gradient->m_Mode, kGradientModeFixed);
        // The time is compared with the one the source's gradient holds, not with 0.5, so the
        // check does not depend on how a gradient represents its times.
        EXPECT_EQ(gradient->m_ColorTimes[1], gradientOf(objectIn(source, "gradient"))->m_ColorTimes[1]);
        // The engine gradient keeps colours and alphas in the same key array: the third key's blue
        // is from the third colour, the second key's alpha from the second alpha key.
        EXPECT_EQ(gradient->m_Keys[2].b, 1.0f);
        EXPECT_EQ(gradient->m_Keys[1].a, 0.75f);
        void* arguments[] = {copy};
        const ScriptingObjectPtr counts = CallTestScript("EngineValueFieldScript", "Counts", arguments);
        ASSERT_NE(counts, nullptr);
        EXPECT_EQ(UnboxScriptingInt32(counts), 22);
        ScriptingArrayPtr curves = reinterpret_cast<ScriptingArrayPtr>(objectIn(copy, "curveArray"));
        ASSERT_NE(curveOf(GetScriptingArrayElementObject(curves, 0)), nullptr);
        EXPECT_EQ(curveOf(GetScriptingArrayElementObject(curves, 0))->GetKey(0).value, 5.0f);
        ASSERT_NE(curveOf(GetScriptingArrayElementObject(curves, 1)), nullptr);
        // The source has null in this slot. It was written as a default curve, so the copy holds a
        // real curve object without keys.
        EXPECT_EQ(curveOf(GetScriptingArrayElementObject(curves, 1))->GetKeyCount(), 0);
        EXPECT_EQ(gradientOf(GetScriptingArrayElementObject(listArray(objectIn(copy, "gradientList")), 1))->m_Mode,
            kGradientModeFixed);
        EXPECT_EQ(*reinterpret_cast<int32_t*>(slot(copy, "after")), 4321);
        EXPECT_EQ(Write(copy, klass), stored);
    };
    {
        SCOPED_TRACE("binary read into a fresh object");
        ScriptingObjectPtr copy = make(klass);
        EXPECT_EQ(Read(stored, copy, klass), stored.size());
        expectSameValues(copy);
    }
    {
        SCOPED_TRACE("binary read over held objects");
        ScriptingObjectPtr copy = make(klass);
        ScriptingObjectPtr held = make(curveClass);
        StoreScriptReference(slot(copy, "curve"), held);
        Read(stored, copy, klass);
        // The held object must be the same one afterwards, while its engine value takes the stored
        // keys; other managed references to that curve would then see the new values.
        EXPECT_EQ(objectIn(copy, "curve"), held);
        expectSameValues(copy);
    }

    TypeTree tree;
    BuildTree(source, tree, klass);
    const TypeTreeIterator root = tree.Root();
    // The engine curve's own description (its hidden members' flag reaches their children).
    EXPECT_EQ(NodeShape(FindChild(root, "curve")),
        "curve AnimationCurve v2 -1 8000(m_Curve vector -1 8001(Array Array -1 4001(size int 4 1, data Keyframe v2 16 1("
        "time float 4 1, value float 4 1, inSlope float 4 1, outSlope float 4 1))), m_PreInfinity int 4 1, "
        "m_PostInfinity int 4 1, m_RotationOrder int 4 1)");
    const TypeTreeIterator gradient = FindChild(root, "gradient");
    ASSERT_FALSE(gradient.IsNull());
    EXPECT_STREQ(gradient.Type(), "Gradient");
    EXPECT_EQ(gradient.GetNode().m_Version, 2);
    EXPECT_STREQ(gradient.FirstChild().Name(), "key0");
    for (const auto& [field, element] : {std::pair<const char*, const char*>{"curveArray", "data AnimationCurve v2 -1 8000(m_Curve "},
             std::pair<const char*, const char*>{"gradientList", "data Gradient v2 "}})
    {
        SCOPED_TRACE(field);
        const std::string shape = NodeShape(FindChild(root, field));
        // A search from the right limited to position 0 finds the text only at the very start, so
        // this checks the prefix. The long rest of the element's description is left out, and the
        // actual shape is printed on failure.
        EXPECT_EQ(shape.rfind(std::string(field) + " vector -1 8000(Array Array -1 c000(size int 4 0, " + element, 0), 0u) << shape;
    }
    {
        SCOPED_TRACE("type-checked read under the stored tree");
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.resize_uninitialized(stored.size());
        std::memcpy(bytes.data(), stored.data(), stored.size());
        MemoryCacheReader memory(bytes);
        ScriptingObjectPtr copy = make(klass);
        TypeCheckedReadTransfer transfer;
        BlockCacheReader& reader = transfer.Init(tree.Root(), 0, bytes.size(), 0, kMemDefault);
        reader.Init(memory, 0, bytes.size());
        ASSERT_NE(transfer.BeginField("Base", "EngineValueFieldScript", nullptr, true), kTypeCheckedFieldAbsent);
        TransferScriptFields(transfer, copy, klass, nullptr);
        transfer.EndField();
        EXPECT_FALSE(reader.IsOutOfRange());
        reader.End();
        expectSameValues(copy);
    }
    {
        SCOPED_TRACE("type-checked read of data that lacks the fields");
        // The data is written by a different class, whose one field in common with
        // EngineValueFieldScript is "after". Reading it under its own tree makes the engine value
        // fields absent rather than empty.
        ScriptingClassPtr otherClass = TestScriptClass("FieldKindEmptyListScript");
        ScriptingObjectPtr other = make(otherClass);
        void* arguments[] = {other};
        CallTestScript("FieldKindEmptyListScript", "Fill", arguments);
        const std::vector<uint8_t> otherStored = Write(other, otherClass);
        TypeTree otherTree;
        BuildTree(other, otherTree, otherClass);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.resize_uninitialized(otherStored.size());
        std::memcpy(bytes.data(), otherStored.data(), otherStored.size());
        MemoryCacheReader memory(bytes);
        ScriptingObjectPtr copy = make(klass);
        TypeCheckedReadTransfer transfer;
        BlockCacheReader& reader = transfer.Init(otherTree.Root(), 0, bytes.size(), 0, kMemDefault);
        reader.Init(memory, 0, bytes.size());
        // The root of this tree is named for the other class, yet it must open under this class's
        // type name: only then are the fields below looked up and found present or absent one by
        // one.
        ASSERT_NE(transfer.BeginField("Base", "EngineValueFieldScript", nullptr, true), kTypeCheckedFieldAbsent);
        TransferScriptFields(transfer, copy, klass, nullptr);
        transfer.EndField();
        reader.End();
        // Nothing is created for an absent field (a list field gets its empty list, as every list
        // does); the field both classes have is read.
        for (const char* name : {"curve", "gradient", "curveArray"})
            EXPECT_EQ(objectIn(copy, name), nullptr) << name;
        // The 1234 is what the other class's Fill stored, in contrast to the 4321 of this test's
        // own source, so the value must come from the data.
        EXPECT_EQ(*reinterpret_cast<int32_t*>(slot(copy, "after")), 1234);
    }
}

// RectOffset fields, alone and in an array and a list, travel as the engine offsets behind them:
// a fresh object gets new offsets holding the stored sides (the script reads them through the
// offsets' own properties), a field that holds an offset keeps it, writing the copy again gives the
// same bytes, the tree describes the four ints, and the type-checked read of those bytes under it
// gives the same sides. A null array slot travels as four zeros. The offsets' constructor, finaliser
// and sides are the engine's own bindings, registered when the runtime starts.
TEST_F(ScriptFieldRoundTrip, RectOffsetFieldsTravelAsTheirEngineValues)
{
    ScriptingClassPtr klass = TestScriptClass("RectOffsetFieldScript");
    ASSERT_NE(klass, nullptr);
    ScriptingClassPtr offsetClass = FindScriptingClass("QueltEngine.CoreModule.dll", "QueltEngine", "RectOffset");
    ASSERT_NE(offsetClass, nullptr);
    ScriptingObjectPtr exception = nullptr;
    const auto make = [&](ScriptingClassPtr of) {
        ScriptingObjectPtr object = NewScriptingObjectConstructed(of, &exception);
        EXPECT_EQ(exception, nullptr);
        return object;
    };
    const auto slot = [&](ScriptingObjectPtr object, const char* name) {
        ScriptingFieldPtr field = GetScriptingClassFieldByName(klass, name);
        EXPECT_NE(field, nullptr) << name;
        return reinterpret_cast<char*>(object) + GetScriptingFieldOffset(field);
    };
    const auto describe = [](ScriptingObjectPtr object) {
        void* arguments[] = {object};
        return std::string(ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(
            CallTestScript("RectOffsetFieldScript", "Describe", arguments))).c_str());
    };
    // The parts between the bars are the single offset, the array as count and offsets, the list
    // in the same form and the int at the end. The sides run left, right, top, bottom, and they
    // include negative values and the largest int. The "0 0 0 0" is the array's null slot after it
    // was read back.
    const std::string expected = "1 -2 3 2147483647|2:0 0 7 0,0 0 0 0|1:0 0 0 -9|4321";

    ScriptingObjectPtr source = make(klass);
    void* arguments[] = {source};
    CallTestScript("RectOffsetFieldScript", "Fill", arguments);
    const std::vector<uint8_t> stored = Write(source, klass);
    // The single offset, the array (count and two offsets), the list (count and one), the int.
    ASSERT_EQ(stored.size(), 16u + 4u + 32u + 4u + 16u + 4u);
    // The single offset is the first field, so its four sides open the stream as plain ints.
    const int32_t firstSides[4] = {1, -2, 3, 2147483647};
    EXPECT_EQ(std::memcmp(stored.data(), firstSides, sizeof(firstSides)), 0);

    {
        SCOPED_TRACE("binary read into a fresh object");
        ScriptingObjectPtr copy = make(klass);
        EXPECT_EQ(Read(stored, copy, klass), stored.size());
        EXPECT_EQ(describe(copy), expected);
        EXPECT_EQ(Write(copy, klass), stored);
    }
    {
        SCOPED_TRACE("binary read over a held offset");
        ScriptingObjectPtr copy = make(klass);
        ScriptingObjectPtr held = make(offsetClass);
        StoreScriptReference(slot(copy, "offset"), held);
        Read(stored, copy, klass);
        EXPECT_EQ(LoadScriptReference(slot(copy, "offset")), held);
        // The sides are checked in the engine value behind the held wrapper too, so the test does
        // not rest on the managed properties alone.
        const RectOffset* native = static_cast<const RectOffset*>(GetWrapperNativePointer(held));
        ASSERT_NE(native, nullptr);
        EXPECT_EQ(native->right, -2);
        EXPECT_EQ(describe(copy), expected);
    }
    {
        SCOPED_TRACE("a null field is written as zeros and stays null");
        ScriptingObjectPtr empty = make(klass);
        const std::vector<uint8_t> bytes = Write(empty, klass);
        // Here 16 bytes are the null offset, two counts of 0 stand for the array and the list, and
        // the int takes the last four, 28 in all.
        ASSERT_EQ(bytes.size(), 16u + 4u + 4u + 4u);
        EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; }));
        // Writing must not create an offset in the object just to have zeros to store: serializing
        // leaves the source as it was.
        EXPECT_EQ(LoadScriptReference(slot(empty, "offset")), nullptr);
    }

    TypeTree tree;
    BuildTree(source, tree, klass);
    const TypeTreeIterator root = tree.Root();
    EXPECT_EQ(NodeShape(FindChild(root, "offset")),
        "offset RectOffset 16 0(m_Left int 4 0, m_Right int 4 0, m_Top int 4 0, m_Bottom int 4 0)");
    {
        SCOPED_TRACE("type-checked read under the stored tree");
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.resize_uninitialized(stored.size());
        std::memcpy(bytes.data(), stored.data(), stored.size());
        MemoryCacheReader memory(bytes);
        ScriptingObjectPtr copy = make(klass);
        TypeCheckedReadTransfer transfer;
        BlockCacheReader& reader = transfer.Init(tree.Root(), 0, bytes.size(), 0, kMemDefault);
        reader.Init(memory, 0, bytes.size());
        ASSERT_NE(transfer.BeginField("Base", "RectOffsetFieldScript", nullptr, true), kTypeCheckedFieldAbsent);
        TransferScriptFields(transfer, copy, klass, nullptr);
        transfer.EndField();
        EXPECT_FALSE(reader.IsOutOfRange());
        reader.End();
        // The type-checked read goes by the member names of the tree, and has to give the same
        // text as the binary read, null slot included.
        EXPECT_EQ(describe(copy), expected);
    }
}
