// Command stream reader: for any bytes read as a command stream from a fixed block, reading
// command after command ends (the stream runs out, an id has no entry, or a payload cannot be in
// the stream) without reading outside the bytes, each read stays within the block, and a failed
// reader reads nothing more. Two commands take a size from the client record their payload
// names, memory a stream of outside bytes cannot name; reading stops before them.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/GfxDevice/threaded/GfxCommandFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    // A copy of exactly the input's size, so that a read past its end is caught.
    std::vector<uint8_t> bytes(data, data + size);
    BlockingRingBuffer view(bytes.data(), uint32_t(bytes.size()));
    GfxCommandReader reader(view);
    for (int commands = 0;; ++commands)
    {
        QUELT_FUZZ_CHECK(commands <= int(size / 4) + 1, "a command was read without consuming bytes");
        const int32_t id = reader.ReadCommandId();
        if (reader.HasFailed() || !GfxCommandHasEntry(id))
            break;
        if (id == kGfxCommandCreateBuffer || id == kGfxCommandUpdateBuffer)
            break;
        if (!ReadAndDropGfxPayload(id, reader))
        {
            QUELT_FUZZ_CHECK(reader.HasFailed(), "a payload read failed without failing the reader");
            break;
        }
    }
    if (reader.HasFailed())
    {
        QUELT_FUZZ_CHECK(reader.GetFailure() != nullptr, "a failed reader has no reason");
        QUELT_FUZZ_CHECK(reader.ReadCommandId() == 0, "a failed reader read on");
    }
    return 0;
}
