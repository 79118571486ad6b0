// The TagManager's stored form from untrusted bytes: the binary read in either byte order, and the
// type-checked read under the current layout, the version-1 layout (a field per layer, sorting
// layers without IDs) or a stored tree taken from the input. Before each read the manager holds a
// registry of its own, which the read must forget. Checked on every input:
// - the binary read and the read under the current layout accept exactly the records that decode
//   whole (counts and lengths inside the bytes), and register what they hold: stored tag i as
//   20000 + i, stored layers 8 to 31 under their numbers, the stored sorting layers in order;
// - a read the reader refuses as corrupt leaves exactly the built-in names;
// - an accepted read keeps the built-in tags and layers, answers every name with its first
//   registration, and has a default sorting layer of ID 0 through which every index, value, ID and
//   name converts consistently;
// - an accepted registry written back reads again, in both byte orders and type-checked, to the
//   same bytes and names; its serialized-file form, which drops unnamed tags, keeps the named ones
//   in order and is written the same after another read.
//
// Input: byte 0 picks the read (bit 0 the other byte order, bits 1-2 the kind: binary, current
// layout, version-1 layout, stored tree); for a stored tree, bytes 1-2 (little-endian) give the
// length of the tree blob that follows. The rest is the object's bytes.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Tags/TagManager.h"
#include "Runtime/Objects/Types/RegisterAllClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheReader.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheWriter.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/FieldTypes/VectorTransfer.h"
#include "Runtime/Serialization/TransferOptions.h"
#include "Runtime/Serialization/TypeChecked/BuiltinTypeConverters.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeStorage.h"

namespace
{
enum FuzzedRead : uint8_t
{
    kReadBinary = 0,
    kReadCurrentLayout = 1,
    kReadVersionOneLayout = 2,
    kReadStoredTree = 3,
};

// The version-1 stored layout: the layers in fields of their own, sorting layers by name only.
struct VersionOneSortingLayer
{
    VersionOneSortingLayer() = default;

    core::string name;

    static const char* GetTypeString() { return "SortingLayerEntry"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
    }
};

struct VersionOneTagManager
{
    std::vector<core::string> tags;
    core::string layers[TagManager::kLayerCount];
    std::vector<VersionOneSortingLayer> sortingLayers;

    static const char* GetTypeString() { return "TagManager"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(tags, "tags");
        for (int32_t layer = 0; layer < TagManager::kLayerCount; ++layer)
        {
            const core::string name = layer < TagManager::kFirstUserLayer ? FormatString("Builtin Layer %d", layer)
                                                                          : FormatString("User Layer %d", layer);
            transfer.Transfer(layers[layer], name.c_str());
        }
        transfer.Transfer(sortingLayers, "m_SortingLayers");
    }
};

struct BuiltInName
{
    uint32_t number;
    const char* name;
};
constexpr BuiltInName kBuiltInTags[] = {
    {0, "Untagged"}, {1, "Respawn"}, {2, "Finish"}, {3, "EditorOnly"}, {5, "MainCamera"}, {6, "Player"},
    {7, "GameController"},
};
constexpr const char* kBuiltInLayers[TagManager::kFirstUserLayer] = {
    "Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI", "", ""};

// The managers the inputs reuse, and the trees of the two known layouts.
struct FuzzState
{
    TagManager* read = nullptr;
    TagManager* again = nullptr;
    TagManager* builtIn = nullptr;
    TypeTree currentLayout{kMemTempAlloc};
    TypeTree versionOneLayout{kMemTempAlloc};
    std::vector<uint8_t> earlierRegistry;
};

std::vector<uint8_t> ToVector(const dynamic_array<uint8_t>& bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

template<class WriteKind>
std::vector<uint8_t> WriteManager(TagManager& manager, uint32_t options)
{
    return WriteFuzzRoot<WriteKind>(manager, "TagManager", options);
}

std::vector<uint8_t> WriteNative(TagManager& manager, uint32_t options = 0)
{
    return WriteManager<BinaryStreamWriteTransfer>(manager, options);
}

template<class ReadKind>
bool ReadBinary(const uint8_t* data, size_t size, TagManager& manager)
{
    return ReadFuzzRoot<ReadKind>(manager, "TagManager", data, size);
}

bool ReadBinary(const std::vector<uint8_t>& bytes, TagManager& manager, bool swapped)
{
    return swapped ? ReadBinary<SwappedBinaryStreamReadTransfer>(bytes.data(), bytes.size(), manager)
                   : ReadBinary<BinaryStreamReadTransfer>(bytes.data(), bytes.size(), manager);
}

bool ReadTypeChecked(const TypeTree& tree, const uint8_t* data, size_t size, TagManager& manager, bool swapped)
{
    return ReadTypeCheckedFuzzRoot(tree, manager, "TagManager", data, size, swapped ? uint32_t(kTransferSwapByteOrder) : 0u);
}

// The current stored layout, spelled out to write a record the manager did not make.
struct StoredSortingLayer
{
    StoredSortingLayer() = default;
    StoredSortingLayer(const char* layerName, uint32_t layerID) : name(layerName), uniqueID(layerID) {}

    core::string name;
    uint32_t uniqueID = 0;

    static const char* GetTypeString() { return "SortingLayerEntry"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(uniqueID, "uniqueID");
    }
};

struct StoredTagManager
{
    std::vector<core::string> tags;
    std::vector<core::string> layers;
    std::vector<StoredSortingLayer> sortingLayers;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(tags, "tags");
        transfer.Transfer(layers, "layers");
        transfer.Transfer(sortingLayers, "m_SortingLayers");
    }
};

// A registry with user tags, user layers and sorting layers on both sides of the default.
std::vector<uint8_t> EarlierRegistry()
{
    StoredTagManager record;
    record.tags = {core::string("Earlier"), core::string(), core::string("Player")};
    record.layers.resize(TagManager::kLayerCount);
    record.layers[TagManager::kFirstUserLayer] = "EarlierLayer";
    record.layers[TagManager::kLayerCount - 1] = "TopLayer";
    record.sortingLayers = {{"Back", 7}, {"Default", 0}, {"Front", 9}};
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter target(bytes);
    BinaryStreamWriteTransfer transfer;
    transfer.Init(0, -2, 0).Init(target);
    transfer.TransferRoot(record, "TagManager");
    transfer.GetCache().Finish();
    return ToVector(bytes);
}

template<class T>
void BuildLayout(TypeTree& tree, T& object)
{
    TypeTreeBuildTransfer build;
    build.Init(&tree, 0, &object, static_cast<int32_t>(sizeof(T)));
    build.TransferRoot(object, "TagManager");
}

FuzzState& State()
{
    static FuzzState* state = [] {
        RegisterAllClasses();
        GetTypeRegistry()->InitializeTypeIndices();
        RegisterBuiltinTypeConverters();
        FuzzState* made = new FuzzState;
        const TypeRecord* type = TagManager::GetClassTypeRecord();
        made->read = static_cast<TagManager*>(CreateObjectOfType(type));
        made->again = static_cast<TagManager*>(CreateObjectOfType(type));
        made->builtIn = static_cast<TagManager*>(CreateObjectOfType(type));
        QUELT_FUZZ_CHECK(made->read != nullptr && made->again != nullptr && made->builtIn != nullptr,
            "no TagManager could be made");
        BuildLayout(made->currentLayout, *made->builtIn);
        VersionOneTagManager old;
        BuildLayout(made->versionOneLayout, old);

        made->earlierRegistry = EarlierRegistry();
        return made;
    }();
    return *state;
}

// Names may hold zero bytes: compared whole.
std::string Text(const core::string& name)
{
    return std::string(name.c_str(), name.size());
}

// The binary form decoded on its own: a 32-bit count before each list and each string, the
// characters, then zeros to the next multiple of 4 from the object's start.
struct DecodedSortingLayer
{
    std::string name;
    uint32_t uniqueID;

    bool operator==(const DecodedSortingLayer& other) const { return name == other.name && uniqueID == other.uniqueID; }
};
struct DecodedRecord
{
    std::vector<std::string> tags;
    std::vector<std::string> layers;
    std::vector<DecodedSortingLayer> sortingLayers;
};

class RecordDecoder
{
public:
    RecordDecoder(const uint8_t* data, size_t size, bool swapped) : m_Data(data), m_Size(size), m_Swapped(swapped) {}

    bool Decode(DecodedRecord& record)
    {
        return Texts(record.tags) && Texts(record.layers) && SortingLayers(record.sortingLayers);
    }

private:
    bool Word(uint32_t& value)
    {
        if (m_Size - m_Position < 4)
            return false;
        std::memcpy(&value, m_Data + m_Position, 4);
        if (m_Swapped)
            value = (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
        m_Position += 4;
        return true;
    }
    // A count the bytes left hold at `elementBytes` each.
    bool Count(size_t& count, size_t elementBytes)
    {
        uint32_t word = 0;
        if (!Word(word) || static_cast<int32_t>(word) < 0 || word > (m_Size - m_Position) / elementBytes)
            return false;
        count = word;
        return true;
    }
    bool Text(std::string& text)
    {
        size_t length = 0;
        if (!Count(length, 1))
            return false;
        text.assign(reinterpret_cast<const char*>(m_Data + m_Position), length);
        // Padding past the end leaves nothing for the count or ID that always follows.
        const size_t padded = (m_Position + length + 3) & ~size_t(3);
        m_Position = padded < m_Size ? padded : m_Size;
        return true;
    }
    bool Texts(std::vector<std::string>& texts)
    {
        size_t count = 0;
        if (!Count(count, 4))
            return false;
        texts.resize(count);
        for (std::string& text : texts)
        {
            if (!Text(text))
                return false;
        }
        return true;
    }
    bool SortingLayers(std::vector<DecodedSortingLayer>& layers)
    {
        size_t count = 0;
        if (!Count(count, 8))
            return false;
        layers.resize(count);
        for (DecodedSortingLayer& layer : layers)
        {
            if (!Text(layer.name) || !Word(layer.uniqueID))
                return false;
        }
        return true;
    }

    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
    bool m_Swapped;
};

// The registry an accepted record must give: tag 20000 + i for stored name i (no user tag when
// the list outgrows the user range), the stored names of layers 8 to 31 with unstored ones
// unnamed, and the stored sorting layers behind an added "Default" when none has ID 0.
void CheckReadAsDecoded(const TagManager& manager, const DecodedRecord& record)
{
    const size_t userTags = TagManager::kLastUserTag - TagManager::kFirstUserTag + 1;
    const size_t tagCount = record.tags.size() <= userTags ? record.tags.size() : 0;
    for (size_t i = 0; i < tagCount; ++i)
    {
        const uint32_t tag = TagManager::kFirstUserTag + static_cast<uint32_t>(i);
        QUELT_FUZZ_CHECK(Text(manager.TagToString(tag)) == record.tags[i], "a stored tag is not in its place");
    }
    QUELT_FUZZ_CHECK(manager.TagToString(TagManager::kFirstUserTag + static_cast<uint32_t>(tagCount)).empty(),
        "a user tag was registered past the stored list");
    for (size_t layer = TagManager::kFirstUserLayer; layer < TagManager::kLayerCount; ++layer)
    {
        const std::string expected = layer < record.layers.size() ? record.layers[layer] : std::string();
        QUELT_FUZZ_CHECK(Text(manager.LayerToName(static_cast<int32_t>(layer))) == expected,
            "a user layer does not have its stored name");
    }
    std::vector<DecodedSortingLayer> expected = record.sortingLayers;
    bool hasDefault = false;
    for (const DecodedSortingLayer& layer : expected)
        hasDefault = hasDefault || layer.uniqueID == 0;
    if (!hasDefault)
        expected.insert(expected.begin(), DecodedSortingLayer{"Default", 0});
    std::vector<DecodedSortingLayer> read;
    for (const SortingLayerEntry& entry : manager.GetSortingLayers())
        read.push_back(DecodedSortingLayer{Text(entry.name), entry.uniqueID});
    QUELT_FUZZ_CHECK(read == expected, "the sorting layers are not the stored ones");
}

using TagNames = std::vector<std::string>;

// The names of the named user tags, in tag order.
TagNames NamedUserTags(const TagManager& manager)
{
    TagNames names;
    for (const auto& [tag, name] : manager.GetNamedTags())
    {
        if (tag >= TagManager::kFirstUserTag)
            names.push_back(Text(name));
    }
    return names;
}

void CheckTags(const TagManager& manager)
{
    for (const BuiltInName& tag : kBuiltInTags)
    {
        QUELT_FUZZ_CHECK(manager.StringToTag(core::string(tag.name)) == tag.number, "a built-in tag name moved");
        QUELT_FUZZ_CHECK(manager.TagToString(tag.number) == tag.name, "a built-in tag number was renamed");
    }
    for (const auto& [tag, name] : manager.GetNamedTags())
    {
        QUELT_FUZZ_CHECK(tag <= 7 || (tag >= TagManager::kFirstUserTag && tag <= TagManager::kLastUserTag),
            "a tag outside the built-in and user ranges");
        QUELT_FUZZ_CHECK(!name.empty() && manager.TagToString(tag) == name, "the named tags and TagToString disagree");
        // Built-in tags register first and user tags in increasing order: a name answers its first tag.
        const uint32_t first = manager.StringToTag(name);
        QUELT_FUZZ_CHECK(first != TagManager::kUndefinedTag && first <= tag && manager.TagToString(first) == name,
            "a tag name does not answer its first tag");
    }
}

void CheckLayers(const TagManager& manager)
{
    for (int32_t layer = 0; layer < TagManager::kFirstUserLayer; ++layer)
    {
        QUELT_FUZZ_CHECK(manager.LayerToName(layer) == kBuiltInLayers[layer], "a built-in layer was renamed");
        if (kBuiltInLayers[layer][0] != '\0')
            QUELT_FUZZ_CHECK(manager.NameToLayer(core::string(kBuiltInLayers[layer])) == layer,
                "a built-in layer name moved");
    }
    core::string names[TagManager::kLayerCount];
    for (int32_t layer = 0; layer < TagManager::kLayerCount; ++layer)
        names[layer] = manager.LayerToName(layer);
    for (int32_t layer = 0; layer < TagManager::kLayerCount; ++layer)
    {
        if (names[layer].empty())
            continue;
        // Layers register in increasing order after the built-in ones: a name answers its lowest layer.
        int32_t lowest = 0;
        while (names[lowest] != names[layer])
            ++lowest;
        QUELT_FUZZ_CHECK(manager.NameToLayer(names[layer]) == lowest, "a layer name does not answer its lowest layer");
    }
    const int32_t unnamed = manager.NameToLayer(core::string());
    QUELT_FUZZ_CHECK(unnamed == -1 || (unnamed >= TagManager::kFirstUserLayer && unnamed < TagManager::kLayerCount &&
                                          names[unnamed].empty()),
        "the empty name answers a named or built-in layer");
}

void CheckSortingLayers(const TagManager& manager)
{
    const TagManager::SortingLayers& layers = manager.GetSortingLayers();
    const int32_t count = static_cast<int32_t>(layers.size());
    const int32_t defaultIndex = manager.GetDefaultSortingLayerIndex();
    const auto at = [&](int32_t index) -> const SortingLayerEntry& { return layers[static_cast<size_t>(index)]; };
    QUELT_FUZZ_CHECK(count >= 1 && defaultIndex >= 0 && defaultIndex < count, "the default layer is outside the list");
    QUELT_FUZZ_CHECK(at(defaultIndex).uniqueID == 0, "the default sorting layer's ID is not 0");
    for (int32_t i = 0; i < defaultIndex; ++i)
        QUELT_FUZZ_CHECK(at(i).uniqueID != 0, "the default is not the first layer of ID 0");
    QUELT_FUZZ_CHECK(manager.SortingLayerIDToName(0) == "Default" && manager.IsValidSortingLayerID(0) &&
                         manager.SortingLayerIDToValue(0) == 0 && manager.SortingLayerValueToID(0) == 0,
        "ID 0 is not the default sorting layer");

    for (int32_t index = 0; index < count; ++index)
    {
        const SortingLayerEntry& entry = at(index);
        const int32_t value = index - defaultIndex;
        QUELT_FUZZ_CHECK(manager.SortingLayerValueToIndex(value) == index &&
                             manager.SortingLayerValueToID(value) == entry.uniqueID &&
                             manager.SortingLayerValueToName(value) == entry.name,
            "a sorting layer's value does not lead back to it");
        QUELT_FUZZ_CHECK(SortingLayerIndexToName(layers, index) == entry.name &&
                             manager.GetSortingLayerUniqueID(static_cast<size_t>(index)) == entry.uniqueID,
            "a sorting layer's index does not lead back to it");
        QUELT_FUZZ_CHECK(manager.IsValidSortingLayerID(entry.uniqueID), "a listed sorting layer ID is not valid");
        // Lookups by ID and by name answer the first layer that has it.
        int32_t firstWithID = 0;
        while (at(firstWithID).uniqueID != entry.uniqueID)
            ++firstWithID;
        if (entry.uniqueID != 0)
        {
            QUELT_FUZZ_CHECK(manager.SortingLayerIDToValue(entry.uniqueID) == firstWithID - defaultIndex &&
                                 manager.SortingLayerIDToName(entry.uniqueID) == at(firstWithID).name,
                "a sorting layer ID does not answer its first layer");
        }
        if (!entry.name.empty())
        {
            int32_t firstWithName = 0;
            while (at(firstWithName).name != entry.name)
                ++firstWithName;
            QUELT_FUZZ_CHECK(manager.SortingLayerNameToID(entry.name) == at(firstWithName).uniqueID &&
                                 manager.SortingLayerNameToValue(entry.name) == firstWithName - defaultIndex,
                "a sorting layer name does not answer its first layer");
        }
    }
    for (const int32_t outside : {-defaultIndex - 1, count - defaultIndex})
    {
        QUELT_FUZZ_CHECK(manager.SortingLayerValueToID(outside) == 0 &&
                             manager.SortingLayerValueToIndex(outside) == 0 &&
                             manager.SortingLayerValueToName(outside) == "<unknown layer>",
            "a value outside the sorting layers answers one");
    }
}

void CheckRegistry(const TagManager& manager)
{
    CheckTags(manager);
    CheckLayers(manager);
    CheckSortingLayers(manager);
}

void CheckOnlyBuiltInNames(FuzzState& state)
{
    TagManager& manager = *state.read;
    CheckRegistry(manager);
    QUELT_FUZZ_CHECK(WriteNative(manager) == WriteNative(*state.builtIn) &&
                         manager.GetNamedTags() == state.builtIn->GetNamedTags() &&
                         manager.NameToLayer(core::string()) == -1,
        "a refused read left names besides the built-in ones");
}

// The registry written back must read to the same bytes and names whatever the reader.
void CheckWrittenBack(FuzzState& state)
{
    TagManager& manager = *state.read;
    TagManager& again = *state.again;
    const std::vector<uint8_t> native = WriteNative(manager);
    const std::vector<uint8_t> swapped = WriteManager<SwappedBinaryStreamWriteTransfer>(manager, 0);
    const TagNames named = NamedUserTags(manager);

    for (const bool swap : {false, true})
    {
        const std::vector<uint8_t>& bytes = swap ? swapped : native;
        QUELT_FUZZ_CHECK(ReadBinary(bytes, again, swap), "a written registry was refused");
        QUELT_FUZZ_CHECK(WriteNative(again) == native && NamedUserTags(again) == named &&
                             again.GetNamedTags() == manager.GetNamedTags(),
            "a written registry read back as another");
        CheckRegistry(again);
        QUELT_FUZZ_CHECK(ReadTypeChecked(state.currentLayout, bytes.data(), bytes.size(), again, swap),
            "a written registry was refused under its own layout");
        QUELT_FUZZ_CHECK(WriteNative(again) == native && again.GetNamedTags() == manager.GetNamedTags(),
            "a written registry read back as another under its own layout");
    }

    const std::vector<uint8_t> file = WriteNative(manager, kTransferFileReferences);
    QUELT_FUZZ_CHECK(ReadBinary(file, again, false), "a registry written for a file was refused");
    QUELT_FUZZ_CHECK(NamedUserTags(again) == named && WriteNative(again, kTransferFileReferences) == file,
        "a registry written for a file lost or moved its named tags");
    CheckRegistry(again);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzState& state = State();
    if (size == 0)
        return 0;
    const bool swapped = (data[0] & 1) != 0;
    const uint8_t kind = static_cast<uint8_t>((data[0] >> 1) & 3);
    const uint8_t* bytes = data + 1;
    size_t byteCount = size - 1;

    TypeTree storedTree(kMemTempAlloc);
    if (kind == kReadStoredTree)
    {
        if (byteCount < 2)
            return 0;
        const size_t blobSize = static_cast<size_t>(bytes[0]) | static_cast<size_t>(bytes[1]) << 8;
        bytes += 2;
        byteCount -= 2;
        if (blobSize > byteCount)
            return 0;
        const uint8_t* position = bytes;
        if (!ReadTypeTreeBlob(storedTree, position, bytes + blobSize, swapped))
            return 0;
        bytes += blobSize;
        byteCount -= blobSize;
    }

    QUELT_FUZZ_CHECK(ReadBinary(state.earlierRegistry, *state.read, false), "the earlier registry was refused");
    bool accepted = false;
    switch (kind)
    {
        case kReadBinary:
            accepted = swapped ? ReadBinary<SwappedBinaryStreamReadTransfer>(bytes, byteCount, *state.read)
                               : ReadBinary<BinaryStreamReadTransfer>(bytes, byteCount, *state.read);
            break;
        case kReadCurrentLayout:
            accepted = ReadTypeChecked(state.currentLayout, bytes, byteCount, *state.read, swapped);
            break;
        case kReadVersionOneLayout:
            accepted = ReadTypeChecked(state.versionOneLayout, bytes, byteCount, *state.read, swapped);
            break;
        default:
            accepted = ReadTypeChecked(storedTree, bytes, byteCount, *state.read, swapped);
            break;
    }

    // The binary read and the read under the current layout take the same bytes the same way.
    if (kind == kReadBinary || kind == kReadCurrentLayout)
    {
        DecodedRecord record;
        const bool decodable = RecordDecoder(bytes, byteCount, swapped).Decode(record);
        QUELT_FUZZ_CHECK(decodable || !accepted, "a broken record was accepted");
        QUELT_FUZZ_CHECK(accepted || !decodable, "a sound record was refused");
        if (accepted)
            CheckReadAsDecoded(*state.read, record);
    }
    if (!accepted)
    {
        CheckOnlyBuiltInNames(state);
        return 0;
    }
    CheckRegistry(*state.read);
    CheckWrittenBack(state);
    return 0;
}
