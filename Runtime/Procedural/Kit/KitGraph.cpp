/*
 * Converts a procedural graph to and from its byte form, and answers the questions about node
 * kinds, value types and image formats that the reader's checks rest on. A cursor over the input
 * bytes feeds one record reader each for inputs, nodes and outputs, and a record joins the graph
 * only after its checks pass. Inputs must come first, then nodes, then outputs, because each
 * record is checked against those already read. The writer emits the fields in the same order, so
 * a change to a record's layout has to be made on both sides and in the size constants. The two
 * forms differ only in their magic and their output records.
 */
#include "Runtime/Procedural/Kit/KitGraph.h"

#include <cstring>

namespace
{
constexpr char kPackageMagic[4] = {'Q', 'P', 'K', '1'};
constexpr char kLinkedMagic[4] = {'Q', 'L', 'B', '1'};
// The magic and four 32-bit fields: version, input count, node count and output count.
constexpr size_t kHeaderBytes = 20;
// The smallest record of each kind, so a count is checked against the bytes left before anything
// is reserved for it.
constexpr size_t kInputMinimumBytes = 4 + 4 + 1 + 48;
// The UID, then one byte each for kind, link count, parameter count and a reserved byte; a node
// without links or parameters ends there.
constexpr size_t kNodeMinimumBytes = 8;
// Value, input UID, component byte and three bytes of padding: 4 + 4 + 1 + 3.
constexpr size_t kParameterBytes = 12;
constexpr size_t kPackageOutputBytes = 12;
// UID, usage and three option bytes make 8; each of the four channels then adds node, source, low
// and high level at 4 bytes each, 72 in all.
constexpr size_t kLinkedOutputBytes = 8 + 4 * 16;

// A forward-only cursor over bytes it does not own, so the data must outlive it. The offset never
// passes the size, which keeps the subtraction in Left from wrapping.
class KitByteReader
{
public:
    KitByteReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}

    size_t Left() const { return m_Size - m_Offset; }
    // Compares the count with what is left instead of adding it to the offset, so a huge count
    // cannot overflow. A refused read copies nothing and leaves the offset where it was.
    bool Bytes(void* out, size_t count)
    {
        if (count > Left())
            return false;
        std::memcpy(out, m_Data + m_Offset, count);
        m_Offset += count;
        return true;
    }
    bool U8(uint8_t& value) { return Bytes(&value, 1); }
    // Assembles the value lowest byte first whatever the host's byte order: the bytes 01 02 00 00
    // give 513.
    bool U32(uint32_t& value)
    {
        uint8_t b[4];
        if (!Bytes(b, 4))
            return false;
        value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        return true;
    }
    // Takes the bit pattern as it is, so NaN and infinity come through; a caller that needs a
    // range has to test for it.
    bool F32(float& value)
    {
        uint32_t bits;
        if (!U32(bits))
            return false;
        std::memcpy(&value, &bits, 4);
        return true;
    }
    // Fills the integer view of the union with raw bits. Float inputs take the same path, since
    // their bits are kept unchanged and the input's type decides later how they are read.
    bool Value(KitValue& value)
    {
        for (int c = 0; c < 4; ++c)
        {
            uint32_t bits;
            if (!U32(bits))
                return false;
            std::memcpy(&value.i[c], &bits, 4);
        }
        return true;
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Offset = 0;
};

void PutU8(dynamic_array<uint8_t>& bytes, uint8_t value)
{
    bytes.push_back(value);
}

// The counterpart of KitByteReader::U32: lowest byte first on any host.
void PutU32(dynamic_array<uint8_t>& bytes, uint32_t value)
{
    const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    for (uint8_t byte : b)
        bytes.push_back(byte);
}

void PutF32(dynamic_array<uint8_t>& bytes, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    PutU32(bytes, bits);
}

void PutValue(dynamic_array<uint8_t>& bytes, const KitValue& value)
{
    for (int c = 0; c < 4; ++c)
        PutU32(bytes, uint32_t(value.i[c]));
}

// UIDs share one name space: inputs, nodes and outputs are all looked up by UID.
bool HasKitUid(const KitGraph& graph, uint32_t uid)
{
    for (const KitInput& input : graph.inputs)
        if (input.uid == uid)
            return true;
    for (const KitNode& node : graph.nodes)
        if (node.uid == uid)
            return true;
    for (const KitOutput& output : graph.outputs)
        if (output.uid == uid)
            return true;
    return false;
}

// During a read the list holds only the nodes finished so far, which is what lets a link check
// also prove the order.
bool HasKitNode(const KitGraph& graph, uint32_t uid)
{
    for (const KitNode& node : graph.nodes)
        if (node.uid == uid)
            return true;
    return false;
}

bool HasKitInput(const KitGraph& graph, uint32_t uid)
{
    for (const KitInput& input : graph.inputs)
        if (input.uid == uid)
            return true;
    return false;
}

// Also false when no input has this UID, so the caller checks that the input exists first.
bool IsKitImageInput(const KitGraph& graph, uint32_t uid)
{
    for (const KitInput& input : graph.inputs)
        if (input.uid == uid)
            return input.type == kKitValueImage;
    return false;
}

// Reads one input record and appends it once all checks pass. The refusals here and below use a
// comma expression: it stores the reason in `error`, then yields false.
bool ReadKitInput(KitByteReader& reader, KitGraph& graph, const char*& error)
{
    KitInput input;
    uint8_t nameLength = 0;
    if (!reader.U32(input.uid) || !reader.U8(input.type) || !reader.U8(input.widget) || !reader.U8(input.flags)
        || !reader.U8(nameLength))
        return (error = "input record past the end of the data"), false;
    // UID 0 is refused because a parameter uses 0 to say that it is bound to no input.
    if (input.uid == 0 || HasKitUid(graph, input.uid))
        return (error = "input UID is 0 or used twice"), false;
    if (!IsKitValueType(input.type))
        return (error = "input of an unknown value type"), false;
    if (input.widget > kKitWidgetColour)
        return (error = "input of an unknown widget"), false;
    // This test also guarantees that the unchecked Bytes call below succeeds.
    if (nameLength == 0 || nameLength > reader.Left())
        return (error = "input name empty or past the end of the data"), false;
    // The length is a single byte, so 255 characters hold the longest name. The buffer has no
    // terminator; the length goes to assign instead.
    char name[kKitMaxNameLength];
    reader.Bytes(name, nameLength);
    input.name.assign(name, nameLength);
    if (!reader.Value(input.defaultValue) || !reader.Value(input.minimum) || !reader.Value(input.maximum))
        return (error = "input values past the end of the data"), false;
    if (!graph.inputs.push_back(std::move(input)))
        return (error = "out of memory"), false;
    return true;
}

// Reads one node record with its links and parameters. It needs all inputs to be in the graph
// already, since parameters are bound to them by UID.
bool ReadKitNode(KitByteReader& reader, KitGraph& graph, const char*& error)
{
    KitNode node;
    uint8_t reserved = 0;
    if (!reader.U32(node.uid) || !reader.U8(node.kind) || !reader.U8(node.linkCount) || !reader.U8(node.parameterCount)
        || !reader.U8(reserved))
        return (error = "node record past the end of the data"), false;
    if (node.uid == 0 || HasKitUid(graph, node.uid))
        return (error = "node UID is 0 or used twice"), false;
    uint8_t links = 0, parameters = 0, minimumLinks = 0;
    if (!GetKitNodeShape(node.kind, links, parameters, minimumLinks))
        return (error = "node of an unknown kind"), false;
    // Must come before the loops below, which index fixed arrays by these counts: the shape table
    // allows at most 3 links and 4 parameters, within the arrays' 3 and 8. A blend, for example,
    // passes with 2 or 3 links but only with exactly 2 parameters.
    if (node.linkCount < minimumLinks || node.linkCount > links || node.parameterCount != parameters)
        return (error = "node with the wrong number of links or parameters"), false;
    for (uint8_t l = 0; l < node.linkCount; ++l)
    {
        if (!reader.U32(node.links[l]))
            return (error = "node links past the end of the data"), false;
        // Links name earlier nodes only: the list is in evaluation order and has no cycle.
        if (!HasKitNode(graph, node.links[l]))
            return (error = "node link to no earlier node"), false;
    }
    for (uint8_t p = 0; p < node.parameterCount; ++p)
    {
        KitParameter& parameter = node.parameters[p];
        uint8_t pad[3];
        if (!reader.F32(parameter.value) || !reader.U32(parameter.inputUid) || !reader.U8(parameter.component)
            || !reader.Bytes(pad, 3))
            return (error = "node parameters past the end of the data"), false;
        if (parameter.inputUid != 0 && !HasKitInput(graph, parameter.inputUid))
            return (error = "node parameter bound to no input"), false;
        if (parameter.component > 3)
            return (error = "node parameter of a component past w"), false;
        // An image has no components: only an image node's first parameter names one, and that
        // parameter names nothing else.
        const bool imageBinding = node.kind == kKitNodeImage && p == 0;
        // Refuses a mismatch in either direction: a blend's opacity bound to an image input (true
        // against false), and an image node's first parameter bound to a float input (false
        // against true).
        if (parameter.inputUid != 0 && IsKitImageInput(graph, parameter.inputUid) != imageBinding)
            return (error = "node parameter bound to an image, or an image node without its image"), false;
        if (imageBinding && parameter.inputUid == 0)
            return (error = "node parameter bound to an image, or an image node without its image"), false;
        // The pixel format must be a fixed whole number. The range is tested first, in a form NaN
        // fails, so the casts after it only see values from 0 to 28. A value of 8.5 truncates to
        // the known format 8, but 8 is not equal to 8.5, so it is refused.
        if (node.kind == kKitNodeImage && p == 1 && (parameter.inputUid != 0 || !(parameter.value >= 0.0f && parameter.value <= 28.0f)
                                                        || !IsKitImageFormat(uint32_t(parameter.value))
                                                        || float(uint32_t(parameter.value)) != parameter.value))
            return (error = "image node of a pixel format the kit does not read"), false;
    }
    // Appended only now, so a node that links to its own UID has already been refused.
    if (!graph.nodes.push_back(node))
        return (error = "out of memory"), false;
    return true;
}

// Reads one output record. Both forms begin with UID and usage followed by three bytes, which are
// padding in a package and options in a linked graph.
bool ReadKitOutput(KitByteReader& reader, KitGraphForm form, KitGraph& graph, const char*& error)
{
    KitOutput output;
    if (!reader.U32(output.uid) || !reader.U8(output.usage))
        return (error = "output record past the end of the data"), false;
    if (output.uid == 0 || HasKitUid(graph, output.uid))
        return (error = "output UID is 0 or used twice"), false;
    if (form == KitGraphForm::kPackage)
    {
        uint8_t pad[3];
        if (!reader.Bytes(pad, 3) || !reader.U32(output.nodeUid))
            return (error = "output record past the end of the data"), false;
        if (!HasKitNode(graph, output.nodeUid))
            return (error = "output of no node"), false;
    }
    else
    {
        if (!reader.U8(output.pixelFormat) || !reader.U8(output.mipmaps) || !reader.U8(output.useLevels))
            return (error = "output record past the end of the data"), false;
        if (output.pixelFormat != 0 && output.pixelFormat != 64 && output.pixelFormat != 80)
            return (error = "output of a pixel format the kit does not write"), false;
        for (int c = 0; c < 4; ++c)
        {
            if (!reader.U32(output.channelNode[c]) || !reader.U32(output.channelSource[c])
                || !reader.F32(output.levelMin[c]) || !reader.F32(output.levelMax[c]))
                return (error = "output channels past the end of the data"), false;
            if (!HasKitNode(graph, output.channelNode[c]) || output.channelSource[c] > 3)
                return (error = "output channel of no node or past alpha"), false;
        }
        // The linked form stores no single node, so the first channel's node stands in; the other
        // channels may name different nodes.
        output.nodeUid = output.channelNode[0];
    }
    if (!graph.outputs.push_back(output))
        return (error = "out of memory"), false;
    return true;
}
}

// Leaves the results untouched for an unknown kind. Note that the link maximum and minimum are not
// neighbours in the argument list.
bool GetKitNodeShape(uint8_t kind, uint8_t& linkCount, uint8_t& parameterCount, uint8_t& minimumLinks)
{
    struct Shape
    {
        uint8_t links, minimumLinks, parameters;
    };
    // Indexed by kind, so the rows must follow the order of KitNodeKind. A kind added there
    // without a row here would get zeros: no links and no parameters.
    static constexpr Shape kShapes[kKitNodeKindCount] = {
        {0, 0, 4}, // constant: r, g, b, a
        {0, 0, 2}, // linear gradient: dx, dy
        {0, 0, 3}, // radial gradient: centre x, centre y, radius
        {0, 0, 3}, // value noise: cells, octaves, persistence
        {3, 2, 2}, // blend: a, b, [mask]; mode, opacity
        {1, 1, 4}, // levels: in low, in high, out low, out high
        {1, 1, 1}, // normal from height: scale
        {0, 0, 2}, // image: the image input, the pixel format asked for
    };
    if (kind >= kKitNodeKindCount)
        return false;
    linkCount = kShapes[kind].links;
    minimumLinks = kShapes[kind].minimumLinks;
    parameterCount = kShapes[kind].parameters;
    return true;
}

uint32_t GetKitValueComponents(uint8_t type)
{
    switch (type)
    {
        case kKitValueFloat: return 1;
        case kKitValueFloat2: return 2;
        case kKitValueFloat3: return 3;
        case kKitValueFloat4: return 4;
        case kKitValueInt: return 1;
        case kKitValueInt2: return 2;
        case kKitValueInt3: return 3;
        case kKitValueInt4: return 4;
        default: return 0;
    }
}

bool IsKitValueType(uint8_t type)
{
    // An image has no components, so it has to be accepted separately from the types that have
    // some.
    return type == kKitValueImage || GetKitValueComponents(type) != 0;
}

bool IsKitImageFormat(uint32_t format)
{
    return GetKitImageFormatBytes(format) != 0;
}

// Channels times bytes per channel: format 24 is 8 + 16, three channels of 2 bytes, hence 6. Since
// no known format takes 0 bytes, 0 can mark an unknown one.
uint32_t GetKitImageFormatBytes(uint32_t format)
{
    switch (format)
    {
        case 0: return 4;
        case 8: return 3;
        case 12: return 1;
        case 16: return 8;
        case 24: return 6;
        case 28: return 2;
        default: return 0;
    }
}

bool IsKitIntegerType(uint8_t type)
{
    return type == kKitValueInt || type == kKitValueInt2 || type == kKitValueInt3 || type == kKitValueInt4;
}

// Checks the header, then the counts, then each record, and stops at the first refusal. `error` is
// not written on success.
bool ReadKitGraph(const void* data, size_t size, KitGraphForm form, KitGraph& graph, const char*& error)
{
    graph.inputs.clear();
    graph.nodes.clear();
    graph.outputs.clear();
    if (data == nullptr || size < kHeaderBytes)
        return (error = "shorter than the header"), false;
    KitByteReader reader(static_cast<const uint8_t*>(data), size);
    char magic[4];
    uint32_t version = 0, inputCount = 0, nodeCount = 0, outputCount = 0;
    // The results of these five reads can be ignored because the size test above ensures that the
    // 20 header bytes are there.
    reader.Bytes(magic, 4);
    reader.U32(version);
    reader.U32(inputCount);
    reader.U32(nodeCount);
    reader.U32(outputCount);
    if (std::memcmp(magic, form == KitGraphForm::kPackage ? kPackageMagic : kLinkedMagic, 4) != 0)
        return (error = "not a package of this kit"), false;
    if (version != kKitFormatVersion)
        return (error = "unknown format version"), false;
    // The divisions below avoid multiplying an unchecked count. With 1000 bytes left, at most 17
    // inputs (1000 / 57) or 125 nodes (1000 / 8) pass.
    const size_t outputBytes = form == KitGraphForm::kPackage ? kPackageOutputBytes : kLinkedOutputBytes;
    // Counts first, against what the bytes left could hold at the least.
    if (inputCount > reader.Left() / kInputMinimumBytes || nodeCount > reader.Left() / kNodeMinimumBytes
        || outputCount > reader.Left() / outputBytes)
        return (error = "counts larger than the data"), false;
    // Look-ups are by UID over the records, so a bound on their number keeps a hostile count from
    // turning the read into quadratic work.
    if (uint64_t(inputCount) + nodeCount + outputCount > kKitMaxRecords)
        return (error = "more records than a graph may hold"), false;
    if (!graph.inputs.reserve(inputCount, kAllocateOptionReturnNullIfOutOfMemory)
        || !graph.nodes.reserve(nodeCount, kAllocateOptionReturnNullIfOutOfMemory)
        || !graph.outputs.reserve(outputCount, kAllocateOptionReturnNullIfOutOfMemory))
        return (error = "out of memory"), false;
    for (uint32_t i = 0; i < inputCount; ++i)
        if (!ReadKitInput(reader, graph, error))
            return false;
    for (uint32_t n = 0; n < nodeCount; ++n)
        if (!ReadKitNode(reader, graph, error))
            return false;
    for (uint32_t o = 0; o < outputCount; ++o)
        if (!ReadKitOutput(reader, form, graph, error))
            return false;
    // The records must use up the data exactly, so a wrong count or trailing bytes are not passed
    // over silently.
    if (reader.Left() != 0)
        return (error = "bytes after the last output"), false;
    return true;
}

bool WriteKitGraph(const KitGraph& graph, KitGraphForm form, dynamic_array<uint8_t>& bytes)
{
    bytes.clear();
    // A starting capacity, not a limit. Nodes are counted at their largest, 8 + 12 + 96 = 116
    // bytes, inputs at 89, and outputs at the linked 72 bytes even when a package is written.
    size_t estimate = kHeaderBytes + graph.inputs.size() * (kInputMinimumBytes + 32)
        + graph.nodes.size() * (kNodeMinimumBytes + kKitMaxLinks * 4 + kKitMaxParameters * kParameterBytes)
        + graph.outputs.size() * kLinkedOutputBytes;
    if (!bytes.reserve(estimate, kAllocateOptionReturnNullIfOutOfMemory))
        return false;
    const char* magic = form == KitGraphForm::kPackage ? kPackageMagic : kLinkedMagic;
    for (int c = 0; c < 4; ++c)
        PutU8(bytes, uint8_t(magic[c]));
    PutU32(bytes, kKitFormatVersion);
    PutU32(bytes, uint32_t(graph.inputs.size()));
    PutU32(bytes, uint32_t(graph.nodes.size()));
    PutU32(bytes, uint32_t(graph.outputs.size()));
    for (const KitInput& input : graph.inputs)
    {
        // Cuts the name to 255 characters so that its length fits the one byte written for it.
        const size_t length = input.name.size() < kKitMaxNameLength ? input.name.size() : kKitMaxNameLength;
        PutU32(bytes, input.uid);
        PutU8(bytes, input.type);
        PutU8(bytes, input.widget);
        PutU8(bytes, input.flags);
        PutU8(bytes, uint8_t(length));
        for (size_t c = 0; c < length; ++c)
            PutU8(bytes, uint8_t(input.name[c]));
        PutValue(bytes, input.defaultValue);
        PutValue(bytes, input.minimum);
        PutValue(bytes, input.maximum);
    }
    for (const KitNode& node : graph.nodes)
    {
        PutU32(bytes, node.uid);
        PutU8(bytes, node.kind);
        PutU8(bytes, node.linkCount);
        PutU8(bytes, node.parameterCount);
        // The reserved byte that ReadKitNode reads and ignores.
        PutU8(bytes, 0);
        for (uint8_t l = 0; l < node.linkCount && l < kKitMaxLinks; ++l)
            PutU32(bytes, node.links[l]);
        for (uint8_t p = 0; p < node.parameterCount && p < kKitMaxParameters; ++p)
        {
            PutF32(bytes, node.parameters[p].value);
            PutU32(bytes, node.parameters[p].inputUid);
            PutU8(bytes, node.parameters[p].component);
            PutU8(bytes, 0);
            PutU8(bytes, 0);
            PutU8(bytes, 0);
        }
    }
    for (const KitOutput& output : graph.outputs)
    {
        PutU32(bytes, output.uid);
        PutU8(bytes, output.usage);
        // A package keeps only the node's UID; pixel format, mipmaps, channels and levels are not
        // written and are at their defaults when read back.
        if (form == KitGraphForm::kPackage)
        {
            PutU8(bytes, 0);
            PutU8(bytes, 0);
            PutU8(bytes, 0);
            PutU32(bytes, output.nodeUid);
            continue;
        }
        PutU8(bytes, output.pixelFormat);
        PutU8(bytes, output.mipmaps);
        PutU8(bytes, output.useLevels);
        // The output's own node UID is left out here, as ReadKitOutput takes it from channel 0.
        for (int c = 0; c < 4; ++c)
        {
            PutU32(bytes, output.channelNode[c]);
            PutU32(bytes, output.channelSource[c]);
            PutF32(bytes, output.levelMin[c]);
            PutF32(bytes, output.levelMax[c]);
        }
    }
    return true;
}
