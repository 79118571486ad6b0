/*
 * Drives vertex layouts through their lookup, element building, declaration caching and stream
 * validation. A layout turns a request (channels the device can default, channels asked for,
 * optional extra layout, float-defaults flag) into a 64-bit key and a set of elements, and keeps
 * the declaration a device made for that key. The recording device stands in for a real one: it
 * hands out its own records as declarations, so a test can read back which elements were asked for
 * and which device made them. The concurrent tests share one layout between threads and check what
 * it returned and how many entries it holds.
 */
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Geometry/VertexDeclarationCache.h"
#include "Runtime/Player/Startup/EngineGraphicsServices.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"

namespace
{
// Declarations that remember the elements the device was asked for.
class ElementRecordingDeclarations : public VertexDeclarationCache
{
public:
    // Has to happen here: once the base destructor runs, virtual calls no longer reach this
    // class's DestroyVertexDeclaration.
    ~ElementRecordingDeclarations() override { DestroyAll(); }

    // The declaration must come from this class and still be alive, because the pointer is really
    // a Made. The returned reference points into that record and dies with it.
    static const VertexChannelLayout& Elements(VertexDeclaration* declaration)
    {
        return reinterpret_cast<const Made*>(declaration)->elements;
    }
    static const ElementRecordingDeclarations* Maker(VertexDeclaration* declaration)
    {
        return reinterpret_cast<const Made*>(declaration)->maker;
    }
    // Atomic because several threads may create at once. Destroying a declaration does not lower
    // it, so it counts creations, not live declarations.
    std::atomic<int> created{0};

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelLayout& layout) override
    {
        ++created;
        // The layout is copied into the record, so the caller's reference need not outlive the
        // call.
        return reinterpret_cast<VertexDeclaration*>(new Made{layout, this});
    }
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override
    {
        // The cast back to Made gives delete the type that was allocated.
        delete reinterpret_cast<Made*>(declaration);
    }

private:
    struct Made
    {
        VertexChannelLayout elements;
        const ElementRecordingDeclarations* maker;
    };
};

VertexChannelsInfo LayoutOf(std::initializer_list<std::pair<int, ChannelInfo>> channels)
{
    // Channels not listed stay all zero, the same record as kUnbound.
    VertexChannelsInfo info = {};
    for (const auto& [channel, record] : channels)
        info.channels[channel] = record;
    return info;
}

// Compares whole records bytewise, so a difference in stream, offset, format or dimension alone is
// enough to fail.
bool SameElement(const ChannelInfo& a, const ChannelInfo& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// Three floats from offset 0 fill bytes 0 to 11, which is why kUv0 starts at 12 in the same
// stream.
const ChannelInfo kPosition{0, 0, kVertexFormatFloat, 3};
const ChannelInfo kUv0{0, 12, kVertexFormatFloat, 2};
const ChannelInfo kUnbound{0, 0, 0, 0};
}

TEST(VertexLayouts, EqualRecordsShareALayoutAndAnyByteMakesANewOne)
{
    VertexLayoutCache cache;
    const VertexChannelsInfo a = LayoutOf({{0, kPosition}, {3, kUv0}});
    VertexChannelsInfo b = a;
    // One field of one channel differs; everything else in the two records is equal.
    b.channels[3].offset = 16;
    VertexLayout& first = cache.GetLayout(a);
    EXPECT_EQ(&cache.GetLayout(a), &first);
    VertexLayout& second = cache.GetLayout(b);
    EXPECT_NE(&second, &first);
    // The repeated lookup of a used up no id, so the next distinct record gets the next number.
    // The reference to first must also survive this second insertion.
    EXPECT_EQ(second.GetId(), first.GetId() + 1);
    // Channels 0 and 3 are present: 1 << 0 | 1 << 3 = 0x09.
    EXPECT_EQ(first.GetChannelMask(), 0x09u);
}

// Each row asks a layout that has nothing but a position for more channels, then checks both the
// key and the elements built from the same arguments.
TEST(VertexLayouts, MissingChannelsReadFromTexcoordsOrDefaultStreams)
{
    struct Case
    {
        const char* name;
        // Bit n set means the device can supply channel n when the mesh lacks it: 0x86 is channels
        // 1, 2 and 7, and 0x8E adds channel 3.
        uint32_t defaults;
        uint32_t requested;
        bool floatNormals;
        // The low bits are the channels that count for the declaration, and bit 24 marks float
        // defaults in use. A missing texcoord0 keeps its bit even when unbound, while a normal
        // that cannot be defaulted loses its bit: 0x03 becomes 0x01.
        uint64_t key;
        // Lists just the channels worth checking in this row; the others are not compared.
        std::vector<std::pair<int, ChannelInfo>> elements;
    };
    // The position occupies stream 0, so the first default stream is 1. Colour sits at its offset
    // 0, and texcoord0 follows at offset 4.
    const ChannelInfo kind0Color{1, 0, kVertexFormatColor, 4};
    const Case cases[] = {
        {"texcoord0 without defaults stays unbound", 0x86, 0x09, false, 0x09, {{0, kPosition}, {3, kUnbound}}},
        {"texcoord0 from the kind-0 stream", 0x8E, 0x09, false, 0x09, {{0, kPosition}, {3, {1, 4, kVertexFormatColor, 4}}}},
        {"colour from the kind-0 stream", 0x04, 0x05, false, 0x05, {{0, kPosition}, {2, kind0Color}}},
        {"a normal the device cannot default leaves the key", 0x04, 0x03, false, 0x01, {{1, kUnbound}}},
        {"normal and tangent share kind 1, colour takes kind 0 after it", 0x86, 0x87, false, 0x87,
            {{1, {1, 0, kVertexFormatColor, 4}}, {2, {2, 0, kVertexFormatColor, 4}}, {7, {1, 4, kVertexFormatColor, 4}}}},
        {"float defaults put normal and tangent in a kind-2 stream", 0x86, 0x87, true, (1ull << 24) | 0x87,
            {{1, {1, 0, kVertexFormatFloat, 3}}, {7, {1, 12, kVertexFormatFloat, 4}}}},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        VertexLayout layout(1, LayoutOf({{0, kPosition}}));
        EXPECT_EQ(layout.GetDeclarationKey(row.defaults, row.requested, nullptr, row.floatNormals), row.key);
        const VertexChannelLayout elements = layout.BuildDeclarationElements(row.defaults, row.requested, nullptr, row.floatNormals);
        for (const auto& [channel, expected] : row.elements)
            EXPECT_TRUE(SameElement(elements.channels[channel], expected)) << channel;
    }
}

TEST(VertexLayouts, TexcoordOneFallsBackToTexcoordZeroAndTheExtraLayoutOverrides)
{
    VertexLayout layout(1, LayoutOf({{0, kPosition}, {3, kUv0}}));
    // 0x11 asks for channels 0 and 4. Channel 4 is absent, so it takes the record of channel 3,
    // with no defaults offered.
    const VertexChannelLayout elements = layout.BuildDeclarationElements(0, 0x11, nullptr, false);
    EXPECT_TRUE(SameElement(elements.channels[4], kUv0));

    // L: position in stream 0, its own normal in stream 1; X: one Float3 normal in its stream 0.
    VertexLayout twoStreams(1, LayoutOf({{0, kPosition}, {1, {1, 0, kVertexFormatFloat, 3}}}));
    VertexLayout extra(7, LayoutOf({{1, {0, 0, kVertexFormatFloat, 3}}}));
    const VertexChannelLayout withExtra = twoStreams.BuildDeclarationElements(0, 0x03, &extra, false);
    // The layout itself uses streams 0 and 1, so the extra layout's stream 0 is renumbered to 2,
    // and its normal replaces the layout's own.
    EXPECT_TRUE(SameElement(withExtra.channels[1], ChannelInfo{2, 0, kVertexFormatFloat, 3}));
    // The extra layout's id, 7, goes into the key from bit 32 up, so the same channels with
    // another extra layout get a different entry.
    EXPECT_EQ(twoStreams.GetDeclarationKey(0, 0x03, &extra, false), (7ull << 32) | 0x03);
}

TEST(VertexLayouts, AHitReturnsTheCachedDeclarationWithoutTheDevice)
{
    ElementRecordingDeclarations device;
    VertexLayout layout(1, LayoutOf({{0, kPosition}, {3, kUv0}}));
    VertexDeclaration* first = layout.GetDeclaration(device, 0x86, 0x09);
    VertexDeclaration* second = layout.GetDeclaration(device, 0x86, 0x09);
    EXPECT_EQ(first, second);
    EXPECT_EQ(device.created.load(), 1);
    EXPECT_TRUE(SameElement(ElementRecordingDeclarations::Elements(first).channels[3], kUv0));
    // Same defaults but fewer channels: key 0x01 instead of 0x09, hence a second entry.
    layout.GetDeclaration(device, 0x86, 0x01);
    EXPECT_EQ(layout.GetDeclarationCount(), 2u);
}

// A process that moves from one device to another (or destroys a device's declarations) keeps its
// layouts: what a layout kept must never reach a device that did not make it.
TEST(VertexLayouts, AKeptDeclarationGoesOnlyToTheDeviceAndGenerationThatMadeIt)
{
    ElementRecordingDeclarations firstDevice;
    ElementRecordingDeclarations secondDevice;
    EXPECT_NE(firstDevice.GetGeneration(), secondDevice.GetGeneration());
    VertexLayout layout(1, LayoutOf({{0, kPosition}, {3, kUv0}}));
    VertexDeclaration* fromFirst = layout.GetDeclaration(firstDevice, 0x86, 0x09);
    VertexDeclaration* fromSecond = layout.GetDeclaration(secondDevice, 0x86, 0x09);
    EXPECT_NE(fromFirst, fromSecond);
    EXPECT_EQ(secondDevice.created.load(), 1);
    EXPECT_EQ(layout.GetDeclaration(secondDevice, 0x86, 0x09), fromSecond);
    EXPECT_EQ(secondDevice.created.load(), 1);
    // The second device's declaration replaced the first's under the same key; entries are not
    // kept per device.
    EXPECT_EQ(layout.GetDeclarationCount(), 1u);

    const uint64_t before = secondDevice.GetGeneration();
    secondDevice.DestroyAll();
    // The new generation is what makes the kept pointer stale. The checks below use creation
    // counts because a new declaration could land at the freed address and compare equal.
    EXPECT_NE(secondDevice.GetGeneration(), before);
    layout.GetDeclaration(secondDevice, 0x86, 0x09);
    EXPECT_EQ(secondDevice.created.load(), 2);
    EXPECT_EQ(firstDevice.created.load(), 1);
    // The entry now answers for the new generation without the device.
    layout.GetDeclaration(secondDevice, 0x86, 0x09);
    EXPECT_EQ(secondDevice.created.load(), 2);
    EXPECT_EQ(layout.GetDeclarationCount(), 1u);
}

// Render jobs on every core ask per draw: a hit must leave the layout's memory untouched, or the
// cores take turns owning its cache line. Checked by making the layout read-only after warming.
TEST(VertexLayouts, AHitWritesNothingTheLayoutHolds)
{
    ElementRecordingDeclarations device;
    // Rounds up to whole 4096-byte pages, since protection works by page: 100 bytes give 4096, and
    // 4097 give 8192. Pages of its own keep unrelated data from being made read-only with the
    // layout.
    const size_t bytes = (sizeof(VertexLayout) + 4095) & ~size_t(4095);
    void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    VertexLayout* layout = new (pages) VertexLayout(1, LayoutOf({{0, kPosition}, {3, kUv0}}));
    // Eight keys: the entries moved into a larger block twice on the way.
    for (uint32_t requested = 1; requested <= 8; ++requested)
        layout->GetDeclaration(device, 0xFF, requested);
    // The statement runs in a child process. A write to the protected pages kills it with a signal
    // instead of exit code 0, and the parent's pages stay writable for the destructor below.
    EXPECT_EXIT(
        {
            mprotect(pages, bytes, PROT_READ);
            bool same = true;
            for (uint32_t requested = 1; requested <= 8; ++requested)
                same = same && ElementRecordingDeclarations::Maker(layout->GetDeclaration(device, 0xFF, requested)) == &device;
            // The child holds the parent's copy of every allocation: no leak check at its end.
            _exit(same ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(device.created.load(), 8);
    // Placement new needs an explicit destructor call, and it must come before the pages holding
    // the object are unmapped.
    layout->~VertexLayout();
    munmap(pages, bytes);
}

TEST(VertexStreamDescriptions, ValidationNamesTheFaultyChannel)
{
    struct Case
    {
        const char* name;
        // One inner list per stream with one byte per channel; zero means the channel is absent,
        // and short lists are filled up with zeros.
        std::vector<std::vector<uint8_t>> streams;
        const char* message;
    };
    const Case cases[] = {
        {"valid", {{3, 3, 7, 2, 0, 0, 0, 0}}, nullptr},
        {"normal in two streams", {{3, 3, 0, 0, 0, 0, 0, 0}, {0, 3, 0, 0, 0, 0, 0, 0}},
            "Channel was already defined in another vertex stream: normal"},
        {"half positions", {{5, 0, 0, 0, 0, 0, 0, 0}}, "Vertex layout requires Float3 or Float4 positions"},
        {"five streams", {{3}, {0}, {0}, {0}, {0}}, "Invalid number of vertex streams"},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        // Five rows, so that the row with too many streams still passes real memory for each
        // stream it announces.
        uint8_t types[5][kVertexChannelCount] = {};
        for (size_t s = 0; s < row.streams.size(); ++s)
            for (size_t c = 0; c < row.streams[s].size(); ++c)
                types[s][c] = row.streams[s][c];
        uint32_t masks[kMaxVertexStreams] = {};
        VertexChannelFormats formats = {};
        // A fresh capture per row keeps an earlier row's messages out of this count.
        LogCapture capture;
        EXPECT_EQ(ValidateVertexStreams(types, int(row.streams.size()), masks, formats), row.message == nullptr);
        if (row.message != nullptr)
            EXPECT_EQ(capture.CountContaining(row.message), 1u);
        else
            EXPECT_EQ(masks[0], 0x0Fu);
    }
    LogCapture capture;
    EXPECT_EQ(FormatToVertexDataType(0x301), kVertexDataTypeNone);
    EXPECT_EQ(capture.CountContaining("Format does not match a VertexDataType"), 1u);
    EXPECT_EQ(FormatToVertexDataType(0x000), kVertexDataTypeNone);
    // Still one entry in total: format 0 also gives no type, but without a message.
    EXPECT_EQ(capture.Entries().size(), 1u);
}

// Each round uses a new layout, so the key is missing again and both threads race to add it.
TEST(MeshLayoutConcurrency, TwoThreadsAskingForOneNewKeyGetOneEntry)
{
    for (int round = 0; round < 50; ++round)
    {
        ElementRecordingDeclarations device;
        VertexLayout layout(1, LayoutOf({{0, kPosition}, {3, kUv0}}));
        std::atomic<int> ready{0};
        VertexDeclaration* results[2] = {};
        std::vector<std::thread> threads;
        for (int t = 0; t < 2; ++t)
            threads.emplace_back([&, t] {
                ready.fetch_add(1);
                // Both threads spin until the other has arrived, so their calls start as close
                // together as possible.
                while (ready.load() < 2)
                {
                }
                results[t] = layout.GetDeclaration(device, 0x86, 0x09);
            });
        for (std::thread& thread : threads)
            thread.join();
        ASSERT_EQ(layout.GetDeclarationCount(), 1u);
        EXPECT_NE(results[0], nullptr);
        EXPECT_EQ(results[0], results[1]);
    }
}

TEST(MeshLayoutConcurrency, ReadersAndAWriterOfManyKeysKeepTheListSorted)
{
    ElementRecordingDeclarations device;
    VertexLayout layout(1, LayoutOf({{0, kPosition}, {3, kUv0}}));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // The factor makes each thread insert in a different order. Thread 1 asks for 2, 4, 6
            // and so on, and reaches mask 0 at 0x80 * 2 = 0x100.
            for (uint32_t requested = 1; requested < 0x100; ++requested)
                layout.GetDeclaration(device, 0xFF, (requested * (t + 1)) & 0xFF);
        });
    for (std::thread& thread : threads)
        thread.join();
    // Every key once: the masks 0 .. 255 (products wrap to 0), all channels defaultable.
    EXPECT_EQ(layout.GetDeclarationCount(), 256u);
    for (uint32_t requested = 1; requested < 0x100; ++requested)
        EXPECT_EQ(layout.GetDeclaration(device, 0xFF, requested), layout.GetDeclaration(device, 0xFF, requested));
}

// Readers on several threads while a writer appends keys past the inline entries and two devices
// take turns replacing what one key holds: every answer has the elements of its own request and
// comes from the device that was asked.
TEST(MeshLayoutConcurrency, ReadersGetTheirOwnRequestsDeclarationWhileWritersAppendAndReplace)
{
    ElementRecordingDeclarations devices[2];
    // Declared after the devices and so destroyed before them.
    VertexLayout layout(1, LayoutOf({{0, kPosition}, {3, kUv0}}));
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // Two threads alternate devices on the key 0x09 (each switch replaces the entry in place).
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20000; ++round)
            {
                // In the same round the two threads pick opposite devices: in round 0 thread 0
                // takes device 0 and thread 1 takes device 1.
                ElementRecordingDeclarations& device = devices[(round + t) & 1];
                VertexDeclaration* declaration = layout.GetDeclaration(device, 0x86, 0x09);
                // The other thread may already have replaced this entry, so a declaration must
                // outlive its place in the layout.
                if (ElementRecordingDeclarations::Maker(declaration) != &device)
                    ++wrong;
            }
        });
    // Readers of keys the writer may be appending.
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            uint32_t requested = 1 + uint32_t(t);
            while (!stop.load(std::memory_order_relaxed))
            {
                VertexDeclaration* declaration = layout.GetDeclaration(devices[0], 0xFF, requested);
                // Built afresh from the same arguments, bypassing the kept entries, so a
                // declaration belonging to another key shows up as a difference.
                const VertexChannelLayout expected = layout.BuildDeclarationElements(0xFF, requested, nullptr, false);
                if (ElementRecordingDeclarations::Maker(declaration) != &devices[0] ||
                    std::memcmp(&ElementRecordingDeclarations::Elements(declaration), &expected, sizeof(expected)) != 0)
                    ++wrong;
                // Cycles through 1 to 0x60, with 0x60 going back to 1. That passes over 0x09,
                // which the alternating threads keep replacing, and meets the writer at its first
                // key.
                requested = requested % 0x60 + 1;
            }
        });
    std::thread writer([&] {
        for (uint32_t requested = 0x60; requested < 0x100; ++requested)
            layout.GetDeclaration(devices[0], 0xFF, requested);
    });
    // The writer and the two alternating threads end by themselves; the readers loop until stop is
    // set. Joining a reader before that would hang, and stopping earlier would end the reads while
    // entries still change.
    writer.join();
    threads[0].join();
    threads[1].join();
    stop = true;
    for (size_t i = 2; i < threads.size(); ++i)
        threads[i].join();
    EXPECT_EQ(wrong.load(), 0);
    // The masks 0x01 .. 0xFF; 0x09 is one key under either defaults (both channels are present).
    EXPECT_EQ(layout.GetDeclarationCount(), 255u);
}

namespace
{
// The engine's graphics initialisation gives the meshes' static layouts their shared layouts.
TEST(StaticVertexLayouts, TheEngineMeshGraphicsStepResolvesThem)
{
    // Clears what an earlier initialisation in this process may have set, so a non-null pointer
    // below must come from this step.
    g_MeshNormalStreamLayout.layout = nullptr;
    GetEngineGraphicsServices().InitializeMeshGraphics();
    ASSERT_NE(g_MeshNormalStreamLayout.layout, nullptr);
    EXPECT_EQ(g_MeshNormalStreamLayout.layout->GetChannelMask(), VertexChannelBit(kVertexChannelNormal));
    // Equal addresses show that the static layout refers to the shared cache's own object, not an
    // equal copy.
    EXPECT_EQ(g_MeshNormalStreamLayout.layout, &GetVertexLayoutCache().GetLayoutForChannels(VertexChannelBit(kVertexChannelNormal)));
}
} // namespace
