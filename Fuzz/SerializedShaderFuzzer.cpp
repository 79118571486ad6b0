// The serialized shader records (the parsed form with its properties, sub-shaders, passes, render
// states, tags and programs with their parameter tables, then the slice arrays, dependencies and
// baked flag) read from untrusted bytes as a Shader object's data in a serialized file: the binary
// read, or the type-checked read under the class's own layout in either byte order. The platform
// table and slices (ShaderBlobFuzzer) and blob entries (SubProgramBlobFuzzer) have targets of
// their own; here they are only passed through.
// Checked on every input: the read is refused as corrupt, or the records it gave write back to
// bytes that read again to the same records (written once more, the same bytes).
//
// Input: byte 0 picks the read (bit 1 the type-checked kind, with bit 0 the other byte order); the
// rest is the object's bytes.
#include <cstdint>

#include "Fuzz/FuzzObjectTarget.h"
#include "Runtime/Serialization/TransferOptions.h"
#include "Runtime/Rendering/Shaders/Shader.h"

namespace
{
struct ShaderFuzzState
{
    FuzzObjectTarget<Shader> target{"Shader", FuzzObjectReset::kBeforeEachRead};
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    ShaderFuzzState& state = FuzzObjectState<ShaderFuzzState>();
    const bool typeChecked = (data[0] & 2) != 0;
    const bool swapped = (data[0] & 1) != 0;
    if (typeChecked && swapped)
    {
        // The other byte order has no binary write to check a round trip with: read only.
        ReadTypeCheckedFuzzRoot(state.target.layout, *state.target.read, "Shader", data + 1, size - 1,
            uint32_t(kTransferSwapByteOrder));
        return 0;
    }
    state.target.RoundTrip(typeChecked, data + 1, size - 1);
    return 0;
}
