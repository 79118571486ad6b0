/*
 * Reads, writes and answers questions about the build's scenes, plug-ins, switches and type
 * hashes. One Transfer runs for every transfer kind; a read also judges the engine version in the
 * data and, when it is too old, stops before the hash tables. ApplyLoadedState then derives the
 * level file names from the scene list, so the lookups by level file depend on it having run. The
 * class callbacks install and withdraw the player loop's mouse-event hook, and the first
 * constructor registers the plug-in preload. Both of those callbacks find the settings through the
 * global manager table when they run and accept that there may be none.
 */
#include "Runtime/Player/Settings/BuildSettings.h"

#include <algorithm>
#include <functional>
#include <type_traits>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Memory/Text/TextComparison.h"
#include "Runtime/Memory/Values/EngineVersionRecord.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Player/Loop/FrameHooks.h"
#include "Runtime/Player/Plugins/NativePluginLoader.h"
#include "Runtime/Serialization/CacheIO/BlockCacheReader.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/GUIDTransfer.h"
#include "Runtime/Serialization/FieldTypes/Hash128Transfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(BuildSettings, 141, &BuildSettings::InitializeClass, nullptr,
    &BuildSettings::CleanupClass)

// The field types of the build settings. Each lists its fields once; the structure transfer of
// SerializeTraits runs the list for every kind.

template<>
struct SerializeTraits<StoredClassReference>
{
    static const char* GetTypeString() { return "Type*"; }
    template<class TransferFunction>
    static void Transfer(StoredClassReference& data, TransferFunction& transfer)
    {
        // Stored as the persistent class ID; a read of an ID that no class has keeps the entry
        // with no class, so it never matches a lookup.
        int32_t id = data.type != nullptr ? data.type->persistentTypeID : -1;
        // No class is written as -1. An entry whose ID was unknown on reading therefore goes out
        // again as -1, and the ID it came with is not kept.
        transfer.TransferBasicData(id);
        if constexpr (TransferFunction::kIsReading)
            data.type = id != -1 ? FindTypeByPersistentID(id) : nullptr;
    }
};
// The four bytes are the int32 class ID, which is all that is stored of the reference.
template<>
inline constexpr size_t kTransferMinimumBytes<StoredClassReference> = 4;
template<>
inline constexpr bool kTransferMayHoldReferences<StoredClassReference> = false;

template<>
struct SerializeTraits<RuntimeClassHash>
{
    static const char* GetTypeString() { return "pair"; }
    template<class TransferFunction>
    static void Transfer(RuntimeClassHash& data, TransferFunction& transfer)
    {
        // The stored names are those of a pair, not of the members, so renaming a member leaves
        // the data readable while changing these strings does not.
        transfer.Transfer(data.type, "first");
        transfer.Transfer(data.hash, "second");
    }
};
// 4 bytes of class ID and 16 bytes of hash make 20; a change to the stored fields has to change
// this sum too.
template<>
inline constexpr size_t kTransferMinimumBytes<RuntimeClassHash> = 20;
template<>
inline constexpr bool kTransferMayHoldReferences<RuntimeClassHash> = false;

template<>
struct SerializeTraits<ScriptClassHash>
{
    static const char* GetTypeString() { return "pair"; }
    template<class TransferFunction>
    static void Transfer(ScriptClassHash& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.key, "first");
        transfer.Transfer(data.hash, "second");
    }
};
// Two 16-byte hashes, key and value, make 32.
template<>
inline constexpr size_t kTransferMinimumBytes<ScriptClassHash> = 32;
template<>
inline constexpr bool kTransferMayHoldReferences<ScriptClassHash> = false;

namespace
{
constexpr const char* kIncompatibleBuildSettingsMessage = "Incompatible build settings.";

// The two hash arrays are stored as maps: a "map" of "pair" elements, laid out as an array.
template<class Entry>
struct BuildSettingsHashMapField
{
    // A reference to the settings' own array, so a read through this wrapper fills the member
    // directly and nothing has to be copied back.
    dynamic_array<Entry>& entries;

    static const char* GetTypeString() { return "map"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    // The element count alone: an empty map still stores its four bytes.
    static constexpr size_t kTransferMinimumBytes = 4;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(entries);
    }
};

// Script keys order as two little-endian 64-bit words, bytes 0-7 first.
uint64_t BuildSettingsHashWord(const Hash128& hash, int word)
{
    // The loop runs from the word's last byte to its first, so byte 0 ends up least significant
    // whatever the machine's byte order. Bytes 01 02 followed by six zeros give 0x0201. Word 1
    // covers bytes 8 to 15.
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | hash.hashData.bytes[word * 8 + i];
    return value;
}

// The second word decides only when the first words are equal. GetScriptHash searches with this
// order, so it has to agree with the order the script entries are in.
bool BuildSettingsKeyLess(const Hash128& left, const Hash128& right)
{
    const uint64_t leftLow = BuildSettingsHashWord(left, 0);
    const uint64_t rightLow = BuildSettingsHashWord(right, 0);
    if (leftLow != rightLow)
        return leftLow < rightLow;
    return BuildSettingsHashWord(left, 1) < BuildSettingsHashWord(right, 1);
}

// Classes order by their records' addresses (any fixed total order serves the search), ties by
// the hash's bytes.
bool BuildSettingsClassHashLess(const RuntimeClassHash& left, const RuntimeClassHash& right)
{
    // std::less gives a total order even for pointers into unrelated objects, which the built-in <
    // does not promise. Addresses can differ from one run to the next, so an order taken from
    // stored data would be useless here and the array is sorted again after each read.
    if (left.type.type != right.type.type)
        return std::less<const TypeRecord*>()(left.type.type, right.type.type);
    return left.hash < right.hash;
}

// Equal byte lengths, then equal but for ASCII letter case.
bool BuildSettingsNamesMatch(const core::string& left, const core::string& right)
{
    return left.size() == right.size() && StrICmp(left.c_str(), right.c_str()) == 0;
}

bool BuildSettingsStartsWithAssets(const core::string& text)
{
    return BeginsWithCaseInsensitive(text.c_str(), "assets/");
}

// The last path component without its extension: "Assets/Levels/Intro.quelt" gives "Intro".
core::string BuildSettingsSceneFileName(const core::string& path)
{
    return DeletePathNameExtension(GetLastPathNameComponent(path));
}

// The preload is registered by the first build settings made: the list runs it once per start-up
// whichever object the table holds then.
void RegisterBuildSettingsPluginPreload()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    // Keeps the result of the registration, so if Register reports failure the next BuildSettings
    // constructed tries again.
    s_Registered = GetCallbackRegistry().globalManagersLoaded.Register(&LoadBuildSettingsPreloadedPlugins);
}

// The hook looks the settings up on each call instead of holding a pointer, so it follows
// whichever object the table holds and gives false when there is none.
bool BuildSettingsUsesOnMouseEvents()
{
    const BuildSettings* settings = GetBuildSettingsForReading();
    return settings != nullptr && settings->UsesOnMouseEvents();
}
} // namespace

// The version starts as "1.6.0", which is below kOldestSupportedVersion. Data that carries no
// version leaves that value in a new object, and the read then counts it as incompatible instead
// of taking it for current.
BuildSettings::BuildSettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
    , m_Scenes(label)
    , m_PreloadedPlugins(label)
    , m_EnabledVRDevices(label)
    , m_BuildTags(label)
    , m_Version("1.6.0")
    , m_RuntimeClassHashes(label)
    , m_ScriptHashes(label)
    , m_GraphicsAPIs(label)
    , m_LevelFileNames(label)
{
    RegisterBuildSettingsPluginPreload();
}

BuildSettings::~BuildSettings() = default;

void BuildSettings::InitializeClass()
{
    // The player loop asks the build settings whether scripts hear mouse events; with none loaded
    // the hook answers false, as the loop does without a hook.
    SetUsesOnMouseEventsHook(&BuildSettingsUsesOnMouseEvents);
}

// Withdraws the hook only while it is still this class's own, so one that another owner installed
// in the meantime stays in place.
void BuildSettings::CleanupClass()
{
    if (GetUsesOnMouseEventsHook() == &BuildSettingsUsesOnMouseEvents)
        SetUsesOnMouseEventsHook(nullptr);
}

// The names come from the position alone: three scenes give "level0", "level1" and "level2",
// whatever their paths. Resizing first also drops names left from a longer list. SetContents does
// not do this step, so code that calls it and then asks for level files has to call this as well.
void BuildSettings::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    m_LevelFileNames.resize_initialized(m_Scenes.size());
    for (size_t i = 0; i < m_Scenes.size(); ++i)
        m_LevelFileNames[i] = FormatString("level%d", static_cast<int>(i));
}

// The order of the calls is the stored layout. Moving, adding or removing a field changes what a
// binary read finds at each position, and the type version is there to tell such layouts apart.
template<class TransferFunction>
void BuildSettings::Transfer(TransferFunction& transfer)
{
    // No object references: the remap kind has nothing to visit.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        return;
    Super::Transfer(transfer);
    transfer.SetVersion(kStoredVersion);
    transfer.Transfer(m_Scenes, "scenes");
    transfer.Transfer(m_PreloadedPlugins, "preloadedPlugins");
    transfer.Transfer(m_EnabledVRDevices, "enabledVRDevices");
    transfer.Transfer(m_BuildTags, "buildTags");
    transfer.Transfer(m_BuildGUID, "buildGUID");
    transfer.Transfer(m_IsEmbedded, "isEmbedded");
    transfer.Transfer(m_HasShadows, "hasShadows");
    transfer.Transfer(m_HasSoftShadows, "hasSoftShadows");
    transfer.Transfer(m_HasLocalLightShadows, "hasLocalLightShadows");
    transfer.Transfer(m_EnableDynamicBatching, "enableDynamicBatching");
    transfer.Transfer(m_IsDebugBuild, "isDebugBuild");
    transfer.Transfer(m_UsesOnMouseEvents, "usesOnMouseEvents");
    transfer.Transfer(m_HasClusterRendering, "hasClusterRendering");
    // Restores the alignment after the run of bools, before the strings that follow.
    transfer.Align();
    transfer.Transfer(m_Version, "m_Version");
    transfer.Transfer(m_AuthToken, "m_AuthToken");

    if constexpr (TransferFunction::kIsReading)
    {
        // Older data has another layout after this point: nothing more is read, and start-up
        // refuses to go on (CheckBuildSettingsCompatibility).
        EngineVersionRecord stored;
        EngineVersionRecord oldest;
        // The parse has to come after m_Version was transferred and before the hash tables are
        // touched, because it decides whether they can be read at all. "4.7.2" is below "5.0.0a1"
        // and stops the read; "5.0.0a1" itself is not below it and passes.
        ParseEngineVersion(stored, m_Version.c_str());
        ParseEngineVersion(oldest, kOldestSupportedVersion);
        m_Incompatible = stored < oldest;
        if (m_Incompatible)
        {
            // The rest of the record is another layout, left unread on purpose: the binary read
            // skips it, so that the refusal is the only message and no size mismatch is reported.
            if constexpr (requires { transfer.GetCache(); })
            {
                // Only transfer kinds that expose a cache get here. The skip runs from the current
                // position to the end of the object's range, and is left out when the reader is
                // already there.
                BlockCacheReader& reader = transfer.GetCache();
                if (reader.GetPosition() < reader.GetRangeEnd())
                    reader.Skip(reader.GetRangeEnd() - reader.GetPosition());
            }
            // The hash arrays and the graphics APIs keep what they held before the read.
            return;
        }
    }

    BuildSettingsHashMapField<RuntimeClassHash> classHashes{m_RuntimeClassHashes};
    transfer.Transfer(classHashes, "runtimeClassHashes");
    // GetRuntimeClassHash does a binary search, so the array has to be in order before the read
    // ends.
    if constexpr (TransferFunction::kIsReading)
        SortRuntimeClassHashes();
    BuildSettingsHashMapField<ScriptClassHash> scriptHashes{m_ScriptHashes};
    transfer.Transfer(scriptHashes, "scriptHashes");
    transfer.Transfer(m_GraphicsAPIs, "m_GraphicsAPIs");
    transfer.Align();
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(BuildSettings)

void BuildSettings::SortRuntimeClassHashes()
{
    std::sort(m_RuntimeClassHashes.begin(), m_RuntimeClassHashes.end(), &BuildSettingsClassHashLess);
}

// Replaces the stored fields and restores the order of the class hashes. The level file names and
// the incompatible flag are not stored fields and stay as they were. The script hashes are taken
// in the order given.
void BuildSettings::SetContents(const Contents& contents)
{
    m_Scenes = contents.scenes;
    m_PreloadedPlugins = contents.preloadedPlugins;
    m_EnabledVRDevices = contents.enabledVRDevices;
    m_BuildTags = contents.buildTags;
    m_BuildGUID = contents.buildGUID;
    m_IsEmbedded = contents.isEmbedded;
    m_HasShadows = contents.hasShadows;
    m_HasSoftShadows = contents.hasSoftShadows;
    m_HasLocalLightShadows = contents.hasLocalLightShadows;
    m_EnableDynamicBatching = contents.enableDynamicBatching;
    m_IsDebugBuild = contents.isDebugBuild;
    m_UsesOnMouseEvents = contents.usesOnMouseEvents;
    m_HasClusterRendering = contents.hasClusterRendering;
    m_Version = contents.version;
    m_AuthToken = contents.authToken;
    m_RuntimeClassHashes = contents.runtimeClassHashes;
    m_ScriptHashes = contents.scriptHashes;
    m_GraphicsAPIs = contents.graphicsAPIs;
    SortRuntimeClassHashes();
}

core::string BuildSettings::GetScenePathAt(int32_t index) const
{
    if (index < 0 || index >= GetSceneCount())
        return core::string();
    return m_Scenes[static_cast<size_t>(index)];
}

core::string BuildSettings::GetSceneNameAt(int32_t index) const
{
    if (index < 0 || index >= GetSceneCount())
        return core::string();
    return BuildSettingsSceneFileName(m_Scenes[static_cast<size_t>(index)]);
}

// Checked against the list of derived names and not against the scene count, since the two can
// differ until ApplyLoadedState has run. An index of -1 gives an empty name, which
// GetLevelFileNameForScene relies on.
core::string BuildSettings::GetLevelFileNameAt(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_LevelFileNames.size())
        return core::string();
    return m_LevelFileNames[static_cast<size_t>(index)];
}

// Matches without regard to ASCII letter case, and the lowest build index wins when several scenes
// match. Without a slash the name is compared with bare file names, so "intro" finds
// "Assets/Levels/Intro.quelt" but "Intro.quelt" does not.
int32_t BuildSettings::FindSceneIndexByName(const core::string& name) const
{
    const int32_t count = GetSceneCount();
    if (name.find('/') != core::string::npos)
    {
        // Full stored paths are tried for all scenes first, so a full match late in the list wins
        // over a relative match earlier in it.
        for (int32_t i = 0; i < count; ++i)
        {
            if (BuildSettingsNamesMatch(name, m_Scenes[static_cast<size_t>(i)]))
                return i;
        }
        // The second pass compares with the path less "Assets/" and extension: "levels/intro"
        // finds "Assets/Levels/Intro.quelt". "Assets/Levels/Intro" matches in neither pass,
        // because it is neither the whole path nor the relative one.
        for (int32_t i = 0; i < count; ++i)
        {
            if (BuildSettingsNamesMatch(name, ScenePathToRelativeName(m_Scenes[static_cast<size_t>(i)])))
                return i;
        }
        return -1;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        if (BuildSettingsNamesMatch(name, BuildSettingsSceneFileName(m_Scenes[static_cast<size_t>(i)])))
            return i;
    }
    return -1;
}

// The error is only a report: the caller still gets -1 and has to handle it.
int32_t BuildSettings::FindSceneIndexOrReport(const core::string& name) const
{
    const int32_t index = FindSceneIndexByName(name);
    if (index == -1)
    {
        ReportError(FormatString("Level %s couldn't be found because it has not been added to the build settings.\n"
                                 "To add a level to the build settings use the menu File->Build Settings...",
            name.c_str()).c_str());
    }
    return index;
}

core::string BuildSettings::GetLevelFileNameForScene(const core::string& name) const
{
    return GetLevelFileNameAt(FindSceneIndexByName(name));
}

// "Levels/Intro" becomes "Assets/Levels/Intro.quelt". A prefix or extension already there in
// another letter case is kept as written, so "assets/Intro.QUELT" comes back unchanged.
core::string BuildSettings::SceneNameToPath(const core::string& name)
{
    core::string path = name;
    if (!BuildSettingsStartsWithAssets(name))
        path = core::string("Assets/") + path;
    if (!EndsWithCaseInsensitive(name.c_str(), name.size(), ".quelt", 6))
        path += ".quelt";
    return path;
}

core::string BuildSettings::ScenePathToRelativeName(const core::string& path)
{
    core::string relative = DeletePathNameExtension(path);
    // 7 is the length of "assets/". "Assets/Levels/Intro.quelt" gives "Levels/Intro"; a path
    // outside that folder loses only its extension.
    if (BuildSettingsStartsWithAssets(relative))
        relative = relative.substr(7);
    return relative;
}

Hash128 BuildSettings::GetRuntimeClassHash(const TypeRecord* type) const
{
    // The lower bound of (type, smallest hash): the first entry of that class, when there is one.
    const RuntimeClassHash probe{StoredClassReference{type}, Hash128()};
    const RuntimeClassHash* found =
        std::lower_bound(m_RuntimeClassHashes.begin(), m_RuntimeClassHashes.end(), probe, &BuildSettingsClassHashLess);
    // The lower bound may be the entry of a later class or the end, so the class is compared
    // again. A null type is refused because entries whose stored ID named no class also hold null
    // and would otherwise match.
    if (type == nullptr || found == m_RuntimeClassHashes.end() || found->type.type != type)
        return Hash128();
    return found->hash;
}

// A binary search by key, which needs the entries to be in BuildSettingsKeyLess order already:
// unlike the class hashes, they are not sorted after a read.
Hash128 BuildSettings::GetScriptHash(const Hash128& key) const
{
    const ScriptClassHash* found = std::lower_bound(m_ScriptHashes.begin(), m_ScriptHashes.end(), key,
        [](const ScriptClassHash& entry, const Hash128& wanted) { return BuildSettingsKeyLess(entry.key, wanted); });
    if (found == m_ScriptHashes.end() || !(found->key == key))
        return Hash128();
    return found->hash;
}

core::string BuildSettings::GetBuildGUIDString() const
{
    return GUIDToString(m_BuildGUID);
}

BuildSettings* GetBuildSettings()
{
    return static_cast<BuildSettings*>(GetGlobalManagerByIndex(kGlobalManagerBuildSettings));
}

// Takes the pointer straight from the table's slot. The cast passes null through, so callers have
// to check for it.
const BuildSettings* GetBuildSettingsForReading()
{
    return static_cast<const BuildSettings*>(GetGlobalManagerTable().instances[kGlobalManagerBuildSettings]);
}

// Reports the error each time it is called with incompatible settings. Settings that are not
// loaded count as no objection, so a call made before the managers are loaded proves nothing.
core::string CheckBuildSettingsCompatibility()
{
    const BuildSettings* settings = GetBuildSettingsForReading();
    if (settings == nullptr || !settings->IsIncompatible())
        return core::string();
    ReportError(kIncompatibleBuildSettingsMessage);
    return core::string(kIncompatibleBuildSettingsMessage);
}

void LoadBuildSettingsPreloadedPlugins()
{
    const BuildSettings* settings = GetBuildSettingsForReading();
    if (settings == nullptr)
        return;
    // A reference to the settings' own list, handed on in stored order.
    const BuildSettings::StringList& names = settings->GetPreloadedPlugins();
    LoadPreloadedPlugins(names.data(), names.size());
}
