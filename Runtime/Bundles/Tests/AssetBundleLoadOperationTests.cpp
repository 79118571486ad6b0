/*
 * Runs whole bundle loads from memory and from files, synchronously and asynchronously, and checks
 * the result code, message, log, progress and leftover folders of each. Most tests build an
 * archive, hand it to LoadFromMemory or LoadFromFile, inspect the operation and its bundle, then
 * release the operation. A bundle outlives its operation and blocks a second load of the same
 * files, so loops unload all bundles before the next round. Memory input is converted into a
 * folder of its own, while a file that can be read in place is not copied.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Bundles/AssetBundleOutputCompression.h"
#include "Runtime/Bundles/AssetBundle.h"
#include "Runtime/Bundles/AssetBundleLoadFromFileOperation.h"
#include "Runtime/Bundles/AssetBundleLoadFromMemoryOperation.h"
#include "Runtime/Bundles/AssetBundleManager.h"
#include "Runtime/Bundles/AssetBundleUnloading.h"
#include "Runtime/Bundles/Tests/BundleArchiveFixtures.h"
#include "Runtime/Bundles/Tests/BundleTestAssets.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/FileSystem/Archive/ArchiveNode.h"
#include "Runtime/FileSystem/Archive/ArchiveReader.h"
#include "Runtime/FileSystem/Archive/Tests/ArchiveWebFixture.h"
#include "Runtime/FileSystem/FileContents.h"
#include "Runtime/Memory/Compression/CompressionType.h"
#include "Runtime/Memory/Hashing/Crc32.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Player/Loading/AsyncOperation.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// The container key of the text asset. The tests also find the asset by its short name, as "Hero"
// and as "hero".
const char kHeroKey[] = "assets/hero.txt";
const char kHeroText[] = "hello from a bundle";

// A bundle "heroes" whose container names one text asset.
std::vector<uint8_t> WriteHeroBundle(BundleArchiveKind kind, const std::string& bundleName = "heroes")
{
    BundleFixtureBuilder builder(bundleName);
    const int64_t hero = builder.AddTextAsset("Hero", kHeroText);
    builder.AddEntry(kHeroKey, hero, {builder.Local(hero)});
    return builder.WriteArchive(kind);
}

std::string TextOfAsset(const AssetBundle& bundle, const char* name)
{
    Object* asset = bundle.LoadAsset(name, BundleTestTextAsset::GetClassTypeRecord());
    return asset != nullptr ? std::string(static_cast<BundleTestTextAsset*>(asset)->m_Script.c_str()) : std::string("<none>");
}

// The CRC-32 of an archive's uncompressed payload, as a load checks it.
uint32_t PayloadCrc(const std::string& path)
{
    // The checks here are EXPECT, since ASSERT may only be used in functions that return void. The
    // reader is closed and released before the value is returned, so it does not hold the file
    // when a test goes on to load it.
    ArchiveReader* reader = NewArchiveReader(kMemFile);
    EXPECT_EQ(reader->OpenAndReadHeader(path.c_str(), 0), 0);
    std::vector<uint8_t> payload(reader->GetPayloadSize());
    uint64_t read = 0;
    EXPECT_TRUE(reader->Read(0, payload.size(), payload.data(), read));
    reader->CloseFile();
    reader->Release();
    return Crc32End(Crc32Update(Crc32Begin(), payload.data(), payload.size()));
}

// Keeps the errors in capture order and drops every other log type, so comparing with a
// one-element vector also proves that the error was logged exactly once.
std::vector<std::string> ErrorsOf(const LogCapture& capture)
{
    std::vector<std::string> errors;
    for (const CapturedLogEntry& entry : capture.Entries())
    {
        if (entry.type == kLogTypeError)
            errors.push_back(entry.message);
    }
    return errors;
}

class AssetBundleLoadTest : public BundleLoadTest
{
protected:
    // A synchronous load from memory; the operation stays for the caller to inspect and release.
    AssetBundleLoadFromMemoryOperation* LoadFromMemory(const std::vector<uint8_t>& bytes, uint32_t crc = 0)
    {
        AssetBundleLoadFromMemoryOperation* load = CreateAsyncOperation<AssetBundleLoadFromMemoryOperation>(kMemTempAlloc);
        load->m_ExpectedCrc = crc;
        load->RunSynchronously(bytes.data(), bytes.size());
        return load;
    }

    // The offset is the position in the file at which the archive starts. Path, offset and CRC
    // must all be in place before RunSynchronously; a test that needs another setting builds its
    // operation by hand.
    AssetBundleLoadFromFileOperation* LoadFromFile(const std::string& path, uint64_t offset = 0, uint32_t crc = 0)
    {
        AssetBundleLoadFromFileOperation* load = CreateAsyncOperation<AssetBundleLoadFromFileOperation>(kMemTempAlloc);
        load->SetPath(core::string(path.c_str()));
        load->m_Offset = offset;
        load->m_ExpectedCrc = crc;
        load->RunSynchronously();
        return load;
    }
};

// Every result code formats its own message with the bundle's name; unknown codes read as an
// internal error, success as no message at all.
TEST(AssetBundleLoadResultTest, EachCodeNamesTheBundleInItsMessage)
{
    struct Row
    {
        int32_t code;
        const char* message;
    };
    // The codes are plain numbers rather than enum names, so renumbering the enum fails here. The
    // rows -3 and 77 lie on either side of the known range and must both read as an internal
    // error.
    const Row rows[] = {
        {0, ""},
        {1, "Cancelled loading AssetBundle 'b'."},
        {2, "AssetBundle 'b' has invalid crc!"},
        {3, "Failed to initialize cache for the AssetBundle 'b'."},
        {4, "The 'b' file is not a valid AssetBundle."},
        {5, "The AssetBundle 'b' can't be loaded because it doesn't have serialized data."},
        {6, "The AssetBundle 'b' can't be loaded because it was not built with the right version or build target."},
        {7, "The AssetBundle 'b' can't be loaded because another AssetBundle with the same files is already loaded."},
        {8, "Failed to read data for the AssetBundle 'b'."},
        {9, "Failed to decompress data for the AssetBundle 'b'."},
        {10, "The AssetBundle 'b' can't be loaded because of internal error."},
        {-3, "The AssetBundle 'b' can't be loaded because of internal error."},
        {77, "The AssetBundle 'b' can't be loaded because of internal error."},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.code);
        EXPECT_STREQ(FormatAssetBundleLoadMessage(row.code, "b").c_str(), row.message);
    }
}

TEST(AssetBundleLoadResultTest, TheFirstFailureKeepsItsCodeAndTextAndMakesTheLoadDone)
{
    // This is the bare base operation, never started, so only its own error bookkeeping is
    // exercised. Without a path or source it goes by the name "<no name>", which then turns up in
    // its message.
    AssetBundleLoadOperation* load = CreateAsyncOperation<AssetBundleLoadOperation>(kMemTempAlloc);
    EXPECT_STREQ(load->m_DisplayName.c_str(), "<no name>");
    EXPECT_FALSE(load->IsDone());
    load->SetError(kAssetBundleLoadNotAnAssetBundle);
    EXPECT_TRUE(load->IsDone());
    // Neither the second error nor the cancel may replace what the first failure recorded;
    // otherwise a follow-up error could hide the real cause.
    load->SetError(kAssetBundleLoadCrcMismatch, "later");
    load->Cancel();
    EXPECT_EQ(load->GetResult(), kAssetBundleLoadNotAnAssetBundle);
    EXPECT_STREQ(load->GetErrorMessage().c_str(), "The '<no name>' file is not a valid AssetBundle.");
    // Both references: the starter's and the pipeline's.
    EXPECT_EQ(load->GetReferenceCount(), 2);
    // The load never ran, so nobody else gives up the pipeline's reference. A single Release would
    // leave the operation alive.
    load->Release();
    load->Release();
}

TEST_F(AssetBundleLoadTest, EveryArchiveKindLoadsFromMemoryAndItsTextAssetAnswersItsText)
{
    const BundleArchiveKind kinds[] = {BundleArchiveKind::kUncompressed, BundleArchiveKind::kLz4Chunks};
    for (BundleArchiveKind kind : kinds)
    {
        SCOPED_TRACE(static_cast<int>(kind));
        LogCapture capture;
        AssetBundleLoadFromMemoryOperation* load = LoadFromMemory(WriteHeroBundle(kind));
        AssetBundle* bundle = load->GetAssetBundle();
        ASSERT_NE(bundle, nullptr);
        EXPECT_EQ(load->GetResult(), kAssetBundleLoadSuccess);
        EXPECT_FLOAT_EQ(load->GetProgress(), 1.0f);
        EXPECT_TRUE(bundle->Contains("Hero"));
        EXPECT_EQ(TextOfAsset(*bundle, kHeroKey), kHeroText);
        // The bytes were converted into a folder of the bundle's own, named by a GUID.
        const std::string folder = bundle->m_DataPath.c_str();
        // With a start position of 0, rfind can match only at the very beginning, which makes this
        // a prefix test.
        EXPECT_EQ(folder.rfind("mem:/QueltAssetBundle", 0), 0u);
        // The GUID adds 32 characters to the prefix, with no separators.
        EXPECT_EQ(folder.size(), std::string("mem:/QueltAssetBundle").size() + 32);
        EXPECT_FALSE(bundle->m_DataInCache);
        // Exactly one folder exists per loaded memory bundle. A second one would mean that the
        // conversion left something behind.
        EXPECT_EQ(ListMemoryBundleFolders().size(), 1u);
        EXPECT_EQ(ErrorsOf(capture), std::vector<std::string>());
        load->Release();
        // Unloading deletes the folder again.
        UnloadAllFixtureBundles();
        EXPECT_EQ(ListMemoryBundleFolders(), std::vector<std::string>());
    }
}

// The converted copy is LZ4 while output compression is on, stored otherwise; an archive whose
// blocks already have that form is copied byte for byte.
TEST_F(AssetBundleLoadTest, AMemoryBundleIsStoredInTheOutputCompression)
{
    // storedType applies to the blocks that did shrink, and copied says whether the stored file
    // must equal the input byte for byte.
    struct Row
    {
        BundleArchiveKind kind;
        bool compression;
        int32_t storedType;
        bool copied;
    };
    // For example, an LZ4 archive loaded with compression off has to be unpacked, so its stored
    // bytes differ from the input; with compression on, the same archive passes through unchanged.
    const Row rows[] = {
        {BundleArchiveKind::kUncompressed, true, kCompressionLz4, false},
        {BundleArchiveKind::kLz4Chunks, true, kCompressionLz4, true},
        {BundleArchiveKind::kUncompressed, false, kCompressionNone, true},
        {BundleArchiveKind::kLz4Chunks, false, kCompressionNone, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << static_cast<int>(row.kind) << (row.compression ? " compressed" : " stored"));
        SetAssetBundleOutputCompressionEnabled(row.compression);
        const std::vector<uint8_t> bytes = WriteHeroBundle(row.kind);
        AssetBundleLoadFromMemoryOperation* load = LoadFromMemory(bytes);
        // The setting is global, so it is turned back on straight after the load, ahead of the
        // ASSERT below that could leave the test early and pass the wrong mode on to later tests.
        SetAssetBundleOutputCompressionEnabled(true);
        AssetBundle* bundle = load->GetAssetBundle();
        ASSERT_NE(bundle, nullptr);
        EXPECT_EQ(TextOfAsset(*bundle, kHeroKey), kHeroText);
        // The reported size is that of the bytes handed in, even when the converted copy has
        // another size.
        EXPECT_EQ(load->GetBundleSize(), bytes.size());
        const core::string data = bundle->m_DataPath + "/__data";
        for (const ArchiveBlock& block : bundle->m_ArchiveReader->GetBlockTable().blocks)
        {
            // A chunk that LZ4 cannot shrink is kept stored.
            if (block.compressedSize != block.uncompressedSize)
            {
                EXPECT_EQ(block.GetCompressionType(), row.storedType);
            }
            // No block may be both streamed and compressed, whichever form the input had.
            EXPECT_FALSE(block.IsStreamed() && block.GetCompressionType() != kCompressionNone);
        }
        dynamic_array<uint8_t> stored(kMemTempAlloc);
        ASSERT_TRUE(ReadBytesFromFile(stored, data));
        // The vectors are compared first and only the outcome goes to EXPECT_EQ. That way the rows
        // with copied false also demand a difference, and a failure does not print whole archives.
        EXPECT_EQ(std::vector<uint8_t>(stored.begin(), stored.end()) == bytes, row.copied);
        load->Release();
        UnloadAllFixtureBundles();
    }
}

TEST_F(AssetBundleLoadTest, AnAsynchronousMemoryLoadFinishesOnTheMainThreadStep)
{
    const std::vector<uint8_t> bytes = WriteHeroBundle(BundleArchiveKind::kLz4Chunks);
    AssetBundleLoadFromMemoryOperation* load = CreateAsyncOperation<AssetBundleLoadFromMemoryOperation>(kMemDefault);
    load->StartAsync(bytes.data(), bytes.size());
    // The steps have to come from this thread: integration, the last part of an asynchronous load,
    // happens in the main thread's preload update.
    ASSERT_TRUE(StepUntilDone(*load));
    AssetBundle* bundle = load->GetAssetBundle();
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(TextOfAsset(*bundle, "hero"), kHeroText);
    // Once integrated, the pipeline has dropped its reference and only the starter's is left, so
    // the one Release below is enough.
    EXPECT_EQ(load->GetReferenceCount(), 1);
    load->Release();
}

TEST_F(AssetBundleLoadTest, AnAsynchronousFailureIsLoggedOnlyWhenTheMainThreadIntegratesIt)
{
    const std::vector<uint8_t> garbage(4096, 0x5a);
    LogCapture capture;
    AssetBundleLoadFromMemoryOperation* load = CreateAsyncOperation<AssetBundleLoadFromMemoryOperation>(kMemDefault);
    load->StartAsync(garbage.data(), garbage.size());
    // Done as soon as the failure is recorded, before any main-thread step ran.
    for (int i = 0; i < 3000 && !load->IsDone(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(load->IsDone());
    // The failure is already recorded in the operation, but the log must still be empty at this
    // point.
    EXPECT_EQ(ErrorsOf(capture), std::vector<std::string>());
    ASSERT_TRUE(StepUntilDone(*load));
    // The operation may not have reached the preload queue's head yet when it is done: step the
    // main thread until it has been integrated, which is when the failure is logged.
    for (int i = 0; i < 3000 && ErrorsOf(capture).empty(); ++i)
    {
        GetPreloadManager().UpdatePreloading();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(load->GetResult(), kAssetBundleLoadDecompressFailed);
    EXPECT_EQ(ErrorsOf(capture), std::vector<std::string>{"Failed to decompress data for the AssetBundle 'Memory'."});
    EXPECT_EQ(load->GetAssetBundle(), nullptr);
    load->Release();
}

TEST_F(AssetBundleLoadTest, ASecondLoadOfTheSameBundleIsRefusedAndLeavesTheFirstLoaded)
{
    const std::vector<uint8_t> bytes = WriteHeroBundle(BundleArchiveKind::kUncompressed);
    AssetBundleLoadFromMemoryOperation* first = LoadFromMemory(bytes);
    AssetBundle* bundle = first->GetAssetBundle();
    ASSERT_NE(bundle, nullptr);

    // The capture begins after the first load, so everything in it belongs to the second.
    LogCapture capture;
    AssetBundleLoadFromMemoryOperation* second = LoadFromMemory(bytes);
    EXPECT_EQ(second->GetResult(), kAssetBundleLoadAlreadyLoaded);
    EXPECT_EQ(second->GetAssetBundle(), nullptr);
    const std::string message =
        "The AssetBundle 'Memory' can't be loaded because another AssetBundle with the same files is already loaded.";
    EXPECT_STREQ(second->GetErrorMessage().c_str(), message.c_str());
    // The same text must reach both the operation and the log, and the log only once.
    EXPECT_EQ(ErrorsOf(capture), std::vector<std::string>{message});
    // The refused load's own folder goes with it; the first bundle still serves its asset.
    second->Release();
    // The one folder left is the first bundle's. Removing that one instead would take away the
    // data the loaded bundle still reads.
    EXPECT_EQ(ListMemoryBundleFolders().size(), 1u);
    EXPECT_EQ(first->GetAssetBundle(), bundle);
    EXPECT_EQ(TextOfAsset(*bundle, kHeroKey), kHeroText);
    first->Release();
}

TEST_F(AssetBundleLoadTest, AWrongCrcIsRefusedWithBothValuesAndTheRightOneLoads)
{
    const std::string path = WriteScratchFile("heroes.bundle", WriteHeroBundle(BundleArchiveKind::kUncompressed));
    const uint32_t crc = PayloadCrc(path);
    // Flipping a single bit guarantees a value that differs from the right one: 0x35 becomes 0x25,
    // for instance.
    const uint32_t wrong = crc ^ 0x10u;
    struct Row
    {
        const char* source;
        bool fromFile;
    };
    const Row rows[] = {{"file, read in place", true}, {"memory, converted", false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.source);
        LogCapture capture;
        std::vector<uint8_t> bytes;
        dynamic_array<uint8_t> read(kMemTempAlloc);
        // The bytes are read back from the file, so both sources load the same archive and share
        // one expected CRC.
        ASSERT_TRUE(ReadBytesFromFile(read, core::string(path.c_str())));
        bytes.assign(read.begin(), read.end());
        AssetBundleLoadOperation* load = row.fromFile ? static_cast<AssetBundleLoadOperation*>(LoadFromFile(path, 0, wrong))
                                                      : LoadFromMemory(bytes, wrong);
        const std::string name = row.fromFile ? "heroes.bundle" : "Memory";
        char expected[256];
        // The values are printed in hexadecimal without leading zeros or a prefix, the provided
        // one first. A memory load has no file name and calls itself "Memory".
        std::snprintf(expected, sizeof(expected),
            "CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle '%s'", wrong, crc, name.c_str());
        EXPECT_EQ(load->GetResult(), kAssetBundleLoadCrcMismatch);
        EXPECT_STREQ(load->GetErrorMessage().c_str(), expected);
        EXPECT_EQ(ErrorsOf(capture), std::vector<std::string>{expected});
        EXPECT_EQ(load->GetAssetBundle(), nullptr);
        load->Release();

        // The right CRC is tried straight after the refusal, which also shows that the refused
        // load did not keep the archive's files registered as loaded.
        AssetBundleLoadOperation* good = row.fromFile ? static_cast<AssetBundleLoadOperation*>(LoadFromFile(path, 0, crc))
                                                      : LoadFromMemory(bytes, crc);
        ASSERT_NE(good->GetAssetBundle(), nullptr);
        good->Release();
        // Both rows load the same bundle, so without this the second row would be refused as
        // already loaded rather than for its CRC.
        UnloadAllFixtureBundles();
    }
}

TEST_F(AssetBundleLoadTest, AFileReadableInPlaceIsOpenedWhereItLiesFromAnyOffset)
{
    const BundleArchiveKind kinds[] = {BundleArchiveKind::kUncompressed, BundleArchiveKind::kLz4Chunks};
    for (BundleArchiveKind kind : kinds)
    {
        for (uint64_t offset : {uint64_t(0), uint64_t(4096)})
        {
            SCOPED_TRACE(testing::Message() << static_cast<int>(kind) << " at " << offset);
            // The filler puts the archive behind 4096 foreign bytes. With offset 0 the vector is
            // empty and the archive starts the file.
            std::vector<uint8_t> bytes(offset, 0xee);
            const std::vector<uint8_t> archive = WriteHeroBundle(kind);
            bytes.insert(bytes.end(), archive.begin(), archive.end());
            const std::string path = WriteScratchFile("heroes.bundle", bytes);
            AssetBundleLoadFromFileOperation* load = LoadFromFile(path, offset);
            AssetBundle* bundle = load->GetAssetBundle();
            ASSERT_NE(bundle, nullptr);
            // The display name is the file name without its folder, and this is the name that
            // appears in error messages.
            EXPECT_STREQ(load->m_DisplayName.c_str(), "heroes.bundle");
            EXPECT_EQ(TextOfAsset(*bundle, kHeroKey), kHeroText);
            // Nothing was copied: no data folder, no "__lock", no "__data".
            EXPECT_TRUE(bundle->m_DataPath.empty());
            EXPECT_EQ(ListMemoryBundleFolders(), std::vector<std::string>());
            load->Release();
            // The next round writes a new archive under the same file name with the same bundle
            // inside, so this one must be gone first.
            UnloadAllFixtureBundles();
        }
    }
}

// A "QueltWeb" archive holds one LZMA stream whose node list comes only with its payload, so a
// file load must convert it. Its nodes are no serialized files of this build: the converted copy
// is opened and its files refused, and the copy goes with the load.
TEST_F(AssetBundleLoadTest, AStreamedCompressedFileIsConvertedBeforeItIsOpened)
{
    const WebPayload web = MakeWebPayload();
    const ArchiveBytes archive = BuildWebArchive(ReadArchiveFixture("web-payload.lzma"), uint32_t(web.payload.size()));
    for (uint64_t offset : {uint64_t(0), uint64_t(4096)})
    {
        SCOPED_TRACE(offset);
        std::vector<uint8_t> bytes(offset, 0xee);
        bytes.insert(bytes.end(), archive.begin(), archive.end());
        LogCapture capture;
        AssetBundleLoadFromFileOperation* load = LoadFromFile(WriteScratchFile("web.bundle", bytes), offset);
        EXPECT_EQ(load->GetResult(), kAssetBundleLoadIncompatibleBuild);
        // Progress stops at 0.9 because the conversion went through and the opening failed; a
        // successful load reaches 1.
        EXPECT_FLOAT_EQ(load->GetProgress(), 0.9f);
        EXPECT_EQ(load->GetAssetBundle(), nullptr);
        const std::vector<std::string> errors = ErrorsOf(capture);
        ASSERT_FALSE(errors.empty());
        // Only the last error is compared, since refusing the single files may log errors of its
        // own before the load's closing message.
        EXPECT_EQ(errors.back(),
            "The AssetBundle 'web.bundle' can't be loaded because it was not built with the right version or build target.");
        load->Release();
        EXPECT_EQ(ListMemoryBundleFolders(), std::vector<std::string>());
    }
}

TEST_F(AssetBundleLoadTest, AnAsynchronousFileLoadOpensOnTheBackgroundWorker)
{
    const std::string path = WriteScratchFile("heroes.bundle", WriteHeroBundle(BundleArchiveKind::kLz4Chunks));
    AssetBundleLoadFromFileOperation* load = CreateAsyncOperation<AssetBundleLoadFromFileOperation>(kMemDefault);
    load->SetPath(core::string(path.c_str()));
    // The path must be set before the start, because from here on the background worker may
    // already be opening the file.
    load->StartAsync();
    ASSERT_TRUE(StepUntilDone(*load));
    ASSERT_NE(load->GetAssetBundle(), nullptr);
    EXPECT_EQ(TextOfAsset(*load->GetAssetBundle(), kHeroKey), kHeroText);
    load->Release();
}

TEST_F(AssetBundleLoadTest, ACancelledFileLoadIsQueuedAndEndsWithoutABundleOrAMessage)
{
    const std::string path = WriteScratchFile("heroes.bundle", WriteHeroBundle(BundleArchiveKind::kUncompressed));
    LogCapture capture;
    AssetBundleLoadFromFileOperation* load = CreateAsyncOperation<AssetBundleLoadFromFileOperation>(kMemDefault);
    load->SetPath(core::string(path.c_str()));
    // The cancel comes before the start, so the result is settled before any work is queued. The
    // load still has to pass through the queue to finish, hence the stepping below.
    load->Cancel();
    load->StartAsync();
    ASSERT_TRUE(StepUntilDone(*load));
    EXPECT_EQ(load->GetResult(), kAssetBundleLoadCancelled);
    EXPECT_EQ(load->GetAssetBundle(), nullptr);
    // Unlike a failure, a cancelled load logs no error, although its code does have a message
    // text.
    EXPECT_EQ(ErrorsOf(capture), std::vector<std::string>());
    load->Release();
}

// Damaged or foreign input ends each load with a clear message and no bundle, never a crash.
TEST_F(AssetBundleLoadTest, BadArchivesEndWithoutABundleAndWithTheirMessage)
{
    const std::vector<uint8_t> good = WriteHeroBundle(BundleArchiveKind::kLz4Chunks);
    const std::vector<uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
    std::vector<uint8_t> corrupt = good;
    // XOR with a nonzero value changes every byte it touches, so the whole second half is damaged.
    // The length and the first half stay as they were, which sets this case apart from the
    // truncated one.
    for (size_t i = good.size() / 2; i < good.size(); ++i)
        corrupt[i] ^= 0xa5;
    // The node's flags are 0 instead of kArchiveNodeSerializedFile: the archive itself is well
    // formed, but no node in it is marked as a serialized file.
    const std::vector<uint8_t> noSerializedFile =
        WriteBundleArchive(ScratchPath("plain.archive"), {{"CAB-plain", 0, std::vector<uint8_t>(64, 1)}},
            BundleArchiveKind::kUncompressed);
    struct Row
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool fromFile;
        int32_t code;
        const char* error;
    };
    // The same archive without a serialized file appears twice because the code depends on the
    // source: a memory load reports that it is not an AssetBundle, a file load that it has no
    // serialized data. Input that is no archive, is cut short or is empty fails as a decompression
    // error when it comes from memory.
    const Row rows[] = {
        {"text, from memory", std::vector<uint8_t>(300, 'x'), false, kAssetBundleLoadDecompressFailed,
            "Failed to decompress data for the AssetBundle 'Memory'."},
        {"truncated, from memory", truncated, false, kAssetBundleLoadDecompressFailed,
            "Failed to decompress data for the AssetBundle 'Memory'."},
        {"corrupt blocks, from memory", corrupt, false, kAssetBundleLoadDecompressFailed,
            "Failed to decompress data for the AssetBundle 'Memory'."},
        {"no serialized file, from memory", noSerializedFile, false, kAssetBundleLoadNotAnAssetBundle,
            "The 'Memory' file is not a valid AssetBundle."},
        {"no serialized file, from a file", noSerializedFile, true, kAssetBundleLoadNoSerializedData,
            "The AssetBundle 'bad.bundle' can't be loaded because it doesn't have serialized data."},
        {"empty, from memory", {}, false, kAssetBundleLoadDecompressFailed,
            "Failed to decompress data for the AssetBundle 'Memory'."},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        LogCapture capture;
        AssetBundleLoadOperation* load = nullptr;
        if (row.fromFile)
            load = LoadFromFile(WriteScratchFile("bad.bundle", row.bytes));
        else
            load = LoadFromMemory(row.bytes);
        EXPECT_EQ(load->GetResult(), row.code);
        EXPECT_EQ(load->GetAssetBundle(), nullptr);
        const std::vector<std::string> errors = ErrorsOf(capture);
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back(), row.error);
        load->Release();
        // Failed loads must not leave a converted or half-written folder behind once they are
        // released.
        EXPECT_EQ(ListMemoryBundleFolders(), std::vector<std::string>());
    }
}

TEST_F(AssetBundleLoadTest, AMissingFileEndsWithoutABundleAndWithoutAResultCode)
{
    LogCapture capture;
    const std::string path = ScratchPath("missing.bundle");
    AssetBundleLoadFromFileOperation* load = LoadFromFile(path);
    // The result stays at success although nothing was loaded. A caller has to test the bundle for
    // null and cannot go by the code alone.
    EXPECT_EQ(load->GetResult(), kAssetBundleLoadSuccess);
    EXPECT_EQ(load->GetAssetBundle(), nullptr);
    EXPECT_EQ(ErrorsOf(capture), std::vector<std::string>{"Unable to open archive file: " + path});
    load->Release();
}

TEST_F(AssetBundleLoadTest, ABundleWithoutConfirmedCompatibilityLoadsOnlyWithTheChecksOff)
{
    BundleFixtureBuilder builder("old");
    const int64_t hero = builder.AddTextAsset("Hero", kHeroText);
    builder.AddEntry(kHeroKey, hero, {builder.Local(hero)});
    // Zero marks the bundle as having no confirmed compatibility; text asset and container entry
    // are the same as in the bundles that load.
    builder.SetRuntimeCompatibility(0);
    const std::string path = WriteScratchFile("old.bundle", builder.WriteArchive(BundleArchiveKind::kUncompressed));

    LogCapture capture;
    AssetBundleLoadFromFileOperation* refused = LoadFromFile(path);
    EXPECT_EQ(refused->GetResult(), kAssetBundleLoadIncompatibleBuild);
    // The result code is the one for an incompatible build, yet the text is not that code's
    // standard message, so code and message have to be checked separately.
    const std::string message = "The AssetBundle 'old.bundle' could not be loaded because it is not compatible with this "
                                "newer version of the Quelt runtime. Rebuild the AssetBundle to fix this error.";
    EXPECT_EQ(ErrorsOf(capture), std::vector<std::string>{message});
    EXPECT_EQ(refused->GetAssetBundle(), nullptr);
    refused->Release();

    // Everything the refused load opened is closed again: the bundle loads once the checks are off.
    AssetBundleLoadFromFileOperation* accepted = CreateAsyncOperation<AssetBundleLoadFromFileOperation>(kMemTempAlloc);
    accepted->SetPath(core::string(path.c_str()));
    accepted->m_CompatibilityChecks = false;
    accepted->RunSynchronously();
    ASSERT_NE(accepted->GetAssetBundle(), nullptr);
    EXPECT_EQ(TextOfAsset(*accepted->GetAssetBundle(), kHeroKey), kHeroText);
    accepted->Release();
}

TEST_F(AssetBundleLoadTest, AnArchiveWhoseFileHoldsNoBundleObjectGetsAnEmptyOne)
{
    // A serialized file whose objects hold no AssetBundle: the bundle object is created empty.
    SerializedFileFixture fixture;
    const std::vector<uint8_t> file = WriteSerializedFile(fixture);
    const std::string path = WriteScratchFile("loose.bundle",
        WriteBundleArchive(ScratchPath("loose.archive"), {{"CAB-loose", kArchiveNodeSerializedFile, file}},
            BundleArchiveKind::kUncompressed));
    AssetBundleLoadFromFileOperation* refused = LoadFromFile(path);
    // With the checks on, the archive is refused just like an old bundle, since an empty bundle
    // object has no compatibility value to show.
    EXPECT_EQ(refused->GetResult(), kAssetBundleLoadIncompatibleBuild);
    refused->Release();

    AssetBundleLoadFromFileOperation* accepted = CreateAsyncOperation<AssetBundleLoadFromFileOperation>(kMemTempAlloc);
    accepted->SetPath(core::string(path.c_str()));
    accepted->m_CompatibilityChecks = false;
    accepted->RunSynchronously();
    AssetBundle* bundle = accepted->GetAssetBundle();
    ASSERT_NE(bundle, nullptr);
    // This zero, the value an object created empty carries, is what the refusal above was about.
    EXPECT_EQ(bundle->m_RuntimeCompatibility, 0u);
    EXPECT_TRUE(bundle->m_Container.empty());
    accepted->Release();
}
TEST_F(AssetBundleLoadTest, ABundleObjectThatCannotBeCreatedLeavesTheFilesClosedForTheNextLoad)
{
    SerializedFileFixture fixture;
    const std::vector<uint8_t> file = WriteSerializedFile(fixture);
    const std::string path = WriteScratchFile("uncreatable.bundle",
        WriteBundleArchive(ScratchPath("uncreatable.archive"), {{"CAB-uncreatable", kArchiveNodeSerializedFile, file}},
            BundleArchiveKind::kUncompressed));
    // Used for both the failing and the repeated load, so the two differ only in the factory that
    // is installed.
    auto loadWithoutChecks = [&] {
        AssetBundleLoadFromFileOperation* load = CreateAsyncOperation<AssetBundleLoadFromFileOperation>(kMemTempAlloc);
        load->SetPath(core::string(path.c_str()));
        load->m_CompatibilityChecks = false;
        load->RunSynchronously();
        return load;
    };

    // The empty bundle object this archive needs cannot be made (out of memory, say).
    auto* bundleType = const_cast<TypeRecord*>(AssetBundle::GetClassTypeRecord());
    const ObjectFactory factory = bundleType->factory;
    // Returning null makes the creation fail at exactly this step, when the archive and its
    // serialized file are already open.
    bundleType->factory = [](MemLabelIdentifier, ObjectCreationMode) -> Object* { return nullptr; };
    AssetBundleLoadFromFileOperation* failed = nullptr;
    {
        LogCapture capture;
        failed = loadWithoutChecks();
    }
    bundleType->factory = factory;
    EXPECT_EQ(failed->GetResult(), kAssetBundleLoadInternalError);
    EXPECT_EQ(failed->GetAssetBundle(), nullptr);
    failed->Release();

    // Had the failed load kept its files open, this one would be refused as already loaded.
    AssetBundleLoadFromFileOperation* retried = loadWithoutChecks();
    // The operation's own message is added to the output, so a refusal as already loaded is
    // visible at once if the files did stay open.
    EXPECT_EQ(retried->GetResult(), kAssetBundleLoadSuccess) << retried->GetErrorMessage().c_str();
    EXPECT_NE(retried->GetAssetBundle(), nullptr);
    retried->Release();
}

TEST_F(AssetBundleLoadTest, ACachedDataFolderNoBundleTookIsUnlockedWhenTheLoadGoes)
{
    // The callback lambda captures nothing and can use this list only because it is static. For
    // the same reason the list outlives a run and is cleared first, so that repeated runs start
    // empty.
    static std::vector<std::string> unlocked;
    unlocked.clear();
    AssetBundleUnloadServices services;
    services.m_UnlockCachedVersion = [](const char* path) { unlocked.emplace_back(path); };
    // The services object lives on this function's stack, so the pointer is reset to null before
    // the test ends.
    SetAssetBundleUnloadServices(&services);

    const std::vector<uint8_t> garbage(64, 7);
    AssetBundleLoadFromMemoryOperation* load = nullptr;
    {
        LogCapture capture;
        load = LoadFromMemory(garbage);
    }
    EXPECT_EQ(load->GetAssetBundle(), nullptr);
    // The failed load must have no folder of its own left, or the path assigned next would
    // overwrite it and it would never be cleaned up.
    ASSERT_TRUE(load->m_DataPath.empty());
    // As a cache-backed load leaves it when it fails after the version folder was locked.
    load->m_DataPath = "cache/heroes/0123";
    load->m_DataInCache = true;
    // The last reference goes here, and with it the operation. No bundle took the folder over, so
    // the operation must unlock it itself, which requires the services to be still installed.
    load->Release();
    SetAssetBundleUnloadServices(nullptr);
    // Exactly one entry is expected: the folder is unlocked once, under the path the load held.
    EXPECT_EQ(unlocked, std::vector<std::string>{"cache/heroes/0123"});
}
} // namespace
