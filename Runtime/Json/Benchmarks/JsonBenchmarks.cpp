// The JSON transfers over a graph of about 1 MB of text (records of every scalar kind, a string, a
// nested array of points and an engine value) against RapidJSON's DOM parse and writer of the same
// text alone and simdjson's parse of it; the file streams over 64 MiB against plain read and write
// loops of 64 KiB blocks. Compare the pairs' times as ratios.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <simdjson.h>

#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Json/BuiltinTypes/JsonBuiltinForms.h"
#include "Runtime/Json/Streams/JsonFileReadStream.h"
#include "Runtime/Json/Streams/JsonFileWriteStream.h"
#include "Runtime/Json/Transfer/JsonReadTransfer.h"
#include "Runtime/Json/Transfer/JsonWriteTransfer.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/FieldTypes/VectorTransfer.h"

namespace
{
// One element of the benchmark graph. The same Transfer template runs for writing and reading, so
// member names and their order agree in both directions.
struct Record
{
    bool flag = false;
    int8_t tiny = 0;
    uint8_t byte = 0;
    int16_t shortValue = 0;
    uint16_t unsignedShort = 0;
    int32_t integer = 0;
    uint32_t unsignedInteger = 0;
    int64_t wide = 0;
    uint64_t unsignedWide = 0;
    float single = 0.0f;
    double precise = 0.0;
    core::string name;
    dynamic_array<Vector3f> points{kMemTempAlloc};
    Rectf area;

    static const char* GetTypeString() { return "Record"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(flag, "flag");
        transfer.Transfer(tiny, "tiny");
        transfer.Transfer(byte, "byte");
        transfer.Transfer(shortValue, "shortValue");
        transfer.Transfer(unsignedShort, "unsignedShort");
        transfer.Transfer(integer, "integer");
        transfer.Transfer(unsignedInteger, "unsignedInteger");
        transfer.Transfer(wide, "wide");
        transfer.Transfer(unsignedWide, "unsignedWide");
        transfer.Transfer(single, "single");
        transfer.Transfer(precise, "precise");
        transfer.Transfer(name, "name");
        JsonTransferArray(transfer, points, "points");
        JsonTransferValue(transfer, area, "area");
    }
};

// Records until the text reaches about 1 MB.
std::vector<Record>& Graph()
{
    // Built on the first call and never deleted, so the reference stays good until the process
    // ends. The benchmarks that write share this one graph and must not change it.
    static std::vector<Record>* graph = [] {
        auto* made = new std::vector<Record>();
        for (int i = 0; i < 2600; ++i)
        {
            Record record;
            record.flag = (i & 1) != 0;
            // The narrow fields wrap on purpose of range: at i = 100, i * 7 is 700 and is stored
            // in the byte as 188. The 32-bit signed field does not overflow, since 2599 * 100003
            // is about 260 million.
            record.tiny = int8_t(i);
            record.byte = uint8_t(i * 7);
            record.shortValue = int16_t(i * 31);
            record.unsignedShort = uint16_t(i * 17);
            record.integer = i * 100003;
            // The factor is unsigned, so the product wraps modulo 2^32 with defined behaviour,
            // spreading values over the whole range. The 64-bit unsigned field below works the
            // same way.
            record.unsignedInteger = uint32_t(i) * 2654435761u;
            record.wide = int64_t(i) * 1000000007LL;
            record.unsignedWide = uint64_t(i) * 11400714819323198485ull;
            // Dividing by 7, and by 3 below, gives mostly fractions that do not end, so number
            // formatting and parsing have long digits to handle.
            record.single = float(i) / 7.0f;
            record.precise = double(i) / 3.0;
            record.name = core::string("record number ") + core::string(std::to_string(i).c_str());
            for (int p = 0; p < 4; ++p)
                record.points.push_back(Vector3f(float(p) * 0.5f, float(i), -float(p)));
            record.area = Rectf(float(i), 1.5f, 2.25f, float(i) * 0.125f);
            made->push_back(record);
        }
        return made;
    }();
    return *graph;
}

// Gives the text its outer object with a single "records" member. It holds a reference, so writing
// walks the shared graph without a copy and reading fills the caller's vector.
struct Root
{
    std::vector<Record>& records;
    static const char* GetTypeString() { return "Root"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(records, "records"); }
};

// The text is made once by the engine's own writer, and the parsing benchmarks here all take it
// from this function, so both sides of a pair work on identical bytes.
const std::string& GraphText()
{
    static const std::string text = [] {
        JsonWriteTransfer transfer(0);
        Root root{Graph()};
        root.Transfer(transfer);
        core::string out;
        transfer.OutputToString(out, false);
        return std::string(out.c_str(), out.size());
    }();
    return text;
}

void TransferWrite(benchmark::State& state)
{
    // The transfer and the output string are made anew in each iteration, so their construction
    // and release are part of the time.
    for (auto _ : state)
    {
        JsonWriteTransfer transfer(0);
        Root root{Graph()};
        root.Transfer(transfer);
        core::string out;
        transfer.OutputToString(out, false);
        benchmark::DoNotOptimize(out.data());
    }
    // The text is asked for after the loop, so if this is the first call, making it is not timed.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(GraphText().size()));
}
BENCHMARK(TransferWrite)->Unit(benchmark::kMillisecond);

void TransferRead(benchmark::State& state)
{
    const std::string& text = GraphText();
    // Lives across iterations: the first one reads into an empty vector, the later ones into the
    // records left by the pass before.
    std::vector<Record> records;
    for (auto _ : state)
    {
        JsonReadTransfer transfer(text.c_str(), 0);
        Root root{records};
        root.Transfer(transfer);
        benchmark::DoNotOptimize(records.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(TransferRead)->Unit(benchmark::kMillisecond);

// The peer of the pair: the library's DOM parse and its writer of the same document alone.
void RapidJsonParseAndWrite(benchmark::State& state)
{
    const std::string& text = GraphText();
    for (auto _ : state)
    {
        // Parse with a plain const pointer copies the strings into the document and leaves the
        // shared text unchanged. A fresh document and buffer each time make allocation part of the
        // measurement, as in the transfer benchmarks.
        rapidjson::Document document;
        document.Parse(text.c_str());
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        document.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(RapidJsonParseAndWrite)->Unit(benchmark::kMillisecond);

void SimdJsonParse(benchmark::State& state)
{
    // simdjson reads a little past the end of its input, so the text is copied once, outside the
    // timing, into a string with the padding it needs.
    const simdjson::padded_string text(GraphText());
    // Reused by all iterations, so its buffers are kept after the first parse. An element is valid
    // only until the parser's next parse, which is why the root stays local to the loop.
    simdjson::dom::parser parser;
    for (auto _ : state)
    {
        simdjson::dom::element root;
        const auto error = parser.parse(text).get(root);
        benchmark::DoNotOptimize(error);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(SimdJsonParse)->Unit(benchmark::kMillisecond);

// The streams: 64 MiB of JSON-looking bytes.
constexpr size_t kStreamBytes = 64u << 20;
// Divides the stream size exactly, into 1024 blocks, so the plain write loop has no partial block
// at the end.
constexpr size_t kBlockBytes = 64u << 10;

// Gives the byte at any offset of an endlessly repeated 23-character pattern, so offset 23 is
// again the opening brace. The subtraction drops the literal's terminating null; with it in the
// stream, StreamRead would take it for the end of the file.
char StreamByte(size_t i)
{
    constexpr char kPattern[] = "{\"key\":[1,2.5,\"text\"]}\n";
    return kPattern[i % (sizeof(kPattern) - 1)];
}

// The file holds the stream's bytes from the start: the benchmarks run in random order, so a read
// may come before any write.
const std::string& StreamPath()
{
    static const std::string path = [] {
        if (!FileSystemExists())
            CreateFileSystem();
        // mkdtemp replaces the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char folder[] = "/tmp/quelt-json-bench-XXXXXX";
        if (mkdtemp(folder) == nullptr)
            std::abort();
        const std::string file = std::string(folder) + "/stream.json";
        std::string bytes(kStreamBytes, ' ');
        for (size_t i = 0; i < kStreamBytes; ++i)
            bytes[i] = StreamByte(i);
        const int handle = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // A short write counts as failure too, because the read benchmarks depend on the full
        // length.
        if (handle < 0 || write(handle, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
            std::abort();
        close(handle);
        return file;
    }();
    return path;
}

void StreamWrite(benchmark::State& state)
{
    for (auto _ : state)
    {
        JsonFileWriteStream stream(StreamPath().c_str(), kMemTempAlloc);
        for (size_t i = 0; i < kStreamBytes; ++i)
            stream.Put(StreamByte(i));
        // Finish is called inside the timed loop, so its cost counts as part of writing, and its
        // result tells whether the stream succeeded.
        if (!stream.Finish())
            state.SkipWithError("the stream was not written");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStreamBytes));
}
BENCHMARK(StreamWrite)->Unit(benchmark::kMillisecond);

void PlainWrite(benchmark::State& state)
{
    std::string block(kBlockBytes, ' ');
    for (auto _ : state)
    {
        // Truncates and rewrites the same file with the same bytes, so a read benchmark that runs
        // later still finds the full 64 MiB.
        const int file = open(StreamPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The offset passed to StreamByte counts from the start of the file, so the pattern runs
        // on across blocks: 65536 % 23 is 9, so the second block starts with the pattern's tenth
        // character.
        for (size_t done = 0; done < kStreamBytes; done += kBlockBytes)
        {
            // The same bytes, made as the stream's loop makes them.
            for (size_t i = 0; i < kBlockBytes; ++i)
                block[i] = StreamByte(done + i);
            if (write(file, block.data(), kBlockBytes) != ssize_t(kBlockBytes))
                state.SkipWithError("write failed");
        }
        close(file);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStreamBytes));
}
BENCHMARK(PlainWrite)->Unit(benchmark::kMillisecond);

void StreamRead(benchmark::State& state)
{
    for (auto _ : state)
    {
        JsonFileReadStream stream(StreamPath().c_str(), kMemTempAlloc);
        uint64_t sum = 0;
        // Peek gives a null character at the end, which works as a stop sign only because the data
        // contains none.
        while (stream.Peek() != '\0')
            sum += uint8_t(stream.Take());
        benchmark::DoNotOptimize(sum);
        // Reports a stream that stopped early, which would otherwise look like a fast run.
        if (stream.Tell() != kStreamBytes)
            state.SkipWithError("the stream did not read the whole file");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStreamBytes));
}
BENCHMARK(StreamRead)->Unit(benchmark::kMillisecond);

void PlainRead(benchmark::State& state)
{
    std::string block(kBlockBytes, ' ');
    for (auto _ : state)
    {
        const int file = open(StreamPath().c_str(), O_RDONLY);
        uint64_t sum = 0;
        size_t total = 0;
        // A read may return less than a block, so the inner loop uses the returned count. Both end
        // of file (0) and an error (-1) end the loop; the total checked below tells them apart.
        for (ssize_t got; (got = read(file, block.data(), kBlockBytes)) > 0;)
        {
            // Adds up byte by byte, like the stream's loop, so that the two benchmarks differ in
            // how the bytes arrive and not in what is done with them.
            for (ssize_t i = 0; i < got; ++i)
                sum += uint8_t(block[size_t(i)]);
            total += size_t(got);
        }
        close(file);
        benchmark::DoNotOptimize(sum);
        if (total != kStreamBytes)
            state.SkipWithError("the loop did not read the whole file");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStreamBytes));
}
BENCHMARK(PlainRead)->Unit(benchmark::kMillisecond);
} // namespace
