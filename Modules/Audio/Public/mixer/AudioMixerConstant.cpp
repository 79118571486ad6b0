/*
 * Checks, frees and queries a mixer constant whose records refer to one another by index rather
 * than by pointer. ValidateAudioMixerConstant comes first after a read, because the lookups trust
 * the counts and arrays it has checked. Names are found in two ways: snapshots and exposed
 * parameters by comparing CRC hashes, group names by walking a buffer of consecutive terminated
 * strings. Releasing resets the record to its default state, so later lookups find nothing. The
 * transition curves at the end are plain arithmetic and use no constant.
 */
#include "Modules/Audio/Public/mixer/AudioMixerConstant.h"

#include <cmath>
#include <cstring>

#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Memory/Hashing/Crc32.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
// The number of terminated strings at the start of `size` bytes, at most `wanted`.
uint32_t CountNames(const char* buffer, uint32_t size, uint32_t wanted)
{
    uint32_t found = 0;
    // Bytes after the last terminator are not counted, so "A\0B" with size 3 holds one name. A
    // size of 0 reads nothing, which makes a null buffer acceptable then.
    for (uint32_t at = 0; at < size && found < wanted; ++at)
    {
        if (buffer[at] == '\0')
            ++found;
    }
    return found;
}

// String `index` of a name buffer, or null when the buffer holds fewer.
const char* NameAt(const char* buffer, uint32_t size, uint32_t index)
{
    uint32_t at = 0;
    // Each pass moves `at` just past one terminator. In "Echo\0Duck\0" (10 bytes), index 1 finds
    // the terminator at 4 and starts at 5, "Duck"; index 2 leaves `at` at 10, which the test after
    // the loop rejects.
    for (uint32_t skipped = 0; skipped < index; ++skipped)
    {
        // `at < size` is tested before the subtraction, since `size - at` is unsigned and would
        // wrap to a huge length.
        const void* end = buffer != nullptr && at < size ? memchr(buffer + at, '\0', size - at) : nullptr;
        if (end == nullptr)
            return nullptr;
        at = static_cast<uint32_t>(static_cast<const char*>(end) - buffer) + 1;
    }
    // The string must also end inside the buffer, so callers can treat the result as an ordinary C
    // string.
    if (buffer == nullptr || at >= size || memchr(buffer + at, '\0', size - at) == nullptr)
        return nullptr;
    return buffer + at;
}

// Carries the caller's optional text through the checks. Fail returns false in every case, so one
// return statement both records the reason and rejects the constant.
struct Problem
{
    core::string* text;
    bool Fail(const core::string& what)
    {
        if (text != nullptr)
            *text = what;
        return false;
    }
};

// An empty array may have a null pointer or not; a null pointer is refused when the count says
// there are elements.
bool ArrayPresent(uint32_t count, bool isNull)
{
    return count == 0 || !isNull;
}

// A limit of 0 refuses every index. kAudioMixerNoIndex is the largest uint32_t and so is never
// below a limit, which is why optional fields are compared with it separately.
bool IndexBelow(uint32_t index, uint32_t limit)
{
    return index < limit;
}
} // namespace

// Stops at the first problem, and the order matters: arrays are proved present before they are
// read, and snapshot lengths are settled before other records' parameter indices are compared with
// them.
bool ValidateAudioMixerConstant(const AudioMixerConstant& c, core::string* problemText)
{
    Problem problem{problemText};
    if (!ArrayPresent(c.groupCount, c.groups.IsNull() || c.groupGUIDs.IsNull()) ||
        !ArrayPresent(c.effectCount, c.effects.IsNull() || c.effectGUIDs.IsNull()) ||
        !ArrayPresent(c.snapshotCount, c.snapshots.IsNull() || c.snapshotGUIDs.IsNull()) ||
        !ArrayPresent(c.groupNameBufferSize, c.groupNameBuffer.IsNull()) ||
        !ArrayPresent(c.snapshotNameBufferSize, c.snapshotNameBuffer.IsNull()) ||
        !ArrayPresent(c.pluginEffectNameBufferSize, c.pluginEffectNameBuffer.IsNull()) ||
        !ArrayPresent(c.exposedParameterCount, c.exposedParameterNames.IsNull() || c.exposedParameterIndices.IsNull()))
        return problem.Fail("an array's count has no elements behind it");

    const uint32_t parameters = c.ParameterCount();
    // With no snapshots the parameter count is 0 and every group's volume index would fail below;
    // testing here reports the real cause.
    if (c.groupCount != 0 && c.snapshotCount == 0)
        return problem.Fail("groups without a snapshot to give them values");
    for (uint32_t s = 0; s < c.snapshotCount; ++s)
    {
        const AudioMixerSnapshotConstant& snapshot = c.snapshots[s];
        // Equal lengths let one parameter index address the values of any snapshot.
        if (snapshot.valueCount != parameters || !ArrayPresent(snapshot.valueCount, snapshot.values.IsNull()))
            return problem.Fail(FormatString("snapshot %u holds %u values for %u parameters", s, snapshot.valueCount,
                parameters));
        if (!ArrayPresent(snapshot.transitionCount,
                snapshot.transitionTypes.IsNull() || snapshot.transitionIndices.IsNull()))
            return problem.Fail(FormatString("snapshot %u's transition lists are missing", s));
        for (uint32_t k = 0; k < snapshot.transitionCount; ++k)
        {
            if (!IndexBelow(snapshot.transitionIndices[k], parameters))
                return problem.Fail(FormatString("snapshot %u's transition %u names parameter %u", s, k,
                    snapshot.transitionIndices[k]));
        }
    }

    for (uint32_t g = 0; g < c.groupCount; ++g)
    {
        const AudioMixerGroupConstant& group = c.groups[g];
        // Parents before their children: the tree has no cycle and the master is its one root.
        const bool parentValid = g == 0 ? group.parentConstantIndex == -1
                                        : group.parentConstantIndex >= 0 && static_cast<uint32_t>(group.parentConstantIndex) < g;
        if (!parentValid)
            return problem.Fail(FormatString("group %u has parent %d", g, group.parentConstantIndex));
        if (!IndexBelow(group.volumeIndex, parameters) || !IndexBelow(group.pitchIndex, parameters))
            return problem.Fail(FormatString("group %u's volume or pitch is past the %u parameters", g, parameters));
    }
    // Surplus names pass, because counting stops at the number wanted. An empty name still counts,
    // as it has its own terminator.
    if (CountNames(c.groupNameBuffer.Get(), c.groupNameBufferSize, c.groupCount) < c.groupCount)
        return problem.Fail("the group names end before the groups");
    if (CountNames(c.snapshotNameBuffer.Get(), c.snapshotNameBufferSize, c.snapshotCount) < c.snapshotCount)
        return problem.Fail("the snapshot names end before the snapshots");

    uint32_t sideChainOwners = 0;
    for (uint32_t e = 0; e < c.effectCount; ++e)
    {
        const AudioMixerEffectConstant& effect = c.effects[e];
        if (!IndexBelow(effect.groupConstantIndex, c.groupCount))
            return problem.Fail(FormatString("effect %u is on group %u", e, effect.groupConstantIndex));
        if (effect.sendTargetEffectIndex != kAudioMixerNoIndex && !IndexBelow(effect.sendTargetEffectIndex, c.effectCount))
            return problem.Fail(FormatString("effect %u sends to effect %u", e, effect.sendTargetEffectIndex));
        if (effect.wetMixLevelIndex != kAudioMixerNoIndex && !IndexBelow(effect.wetMixLevelIndex, parameters))
            return problem.Fail(FormatString("effect %u's wet level is parameter %u", e, effect.wetMixLevelIndex));
        // An effect may not follow itself, but its predecessor may have the higher index, so code
        // walking a chain cannot rely on array order as it can with group parents.
        if (effect.prevEffectIndex != kAudioMixerNoIndex &&
            (!IndexBelow(effect.prevEffectIndex, c.effectCount) || effect.prevEffectIndex == e))
            return problem.Fail(FormatString("effect %u follows effect %u", e, effect.prevEffectIndex));
        if (!ArrayPresent(effect.parameterIndexCount, effect.parameterIndices.IsNull()))
            return problem.Fail(FormatString("effect %u's parameter list is missing", e));
        for (uint32_t k = 0; k < effect.parameterIndexCount; ++k)
        {
            if (!IndexBelow(effect.parameterIndices[k], parameters))
                return problem.Fail(FormatString("effect %u's parameter %u is parameter %u", e, k,
                    effect.parameterIndices[k]));
        }
        if (effect.type >= kAudioMixerEffectFirstPlugin)
        {
            // Type 1000 is plug-in name 0 and type 1002 is the third string in the buffer.
            const uint32_t name = static_cast<uint32_t>(effect.type - kAudioMixerEffectFirstPlugin);
            if (NameAt(c.pluginEffectNameBuffer.Get(), c.pluginEffectNameBufferSize, name) == nullptr)
                return problem.Fail(FormatString("effect %u names plug-in %u, past the plug-in names", e, name));
        }
        if (effect.type == kAudioMixerEffectReceive || effect.type == kAudioMixerEffectDuckVolume)
            ++sideChainOwners;
    }
    // Plug-ins that read a side-chain are known only once their definitions are found: the run
    // time counts those against the buffers when it hands them out.
    if (sideChainOwners > c.numSideChainBuffers)
        return problem.Fail(FormatString("%u effects own side-chain buffers, %u are allocated", sideChainOwners,
            c.numSideChainBuffers));

    for (uint32_t x = 0; x < c.exposedParameterCount; ++x)
    {
        if (!IndexBelow(c.exposedParameterIndices[x], parameters))
            return problem.Fail(FormatString("exposed parameter %u drives parameter %u", x, c.exposedParameterIndices[x]));
    }
    return true;
}

namespace
{
// The pointer is cleared after the block is freed, so a second call on the same field frees
// nothing.
template<typename T>
void FreeArray(OffsetPtr<T>& pointer, BlobAllocator& allocator)
{
    if (!pointer.IsNull())
        allocator.Deallocate(pointer.Get());
    pointer.Set(nullptr);
}
} // namespace

void ReleaseAudioMixerConstantArrays(AudioMixerConstant& c, BlobAllocator& allocator)
{
    // The inner arrays go first because their pointers live inside the effect and snapshot blocks,
    // which are freed further down.
    if (!c.effects.IsNull())
    {
        for (uint32_t e = 0; e < c.effectCount; ++e)
            FreeArray(c.effects[e].parameterIndices, allocator);
    }
    if (!c.snapshots.IsNull())
    {
        for (uint32_t s = 0; s < c.snapshotCount; ++s)
        {
            FreeArray(c.snapshots[s].values, allocator);
            FreeArray(c.snapshots[s].transitionTypes, allocator);
            FreeArray(c.snapshots[s].transitionIndices, allocator);
        }
    }
    FreeArray(c.groups, allocator);
    FreeArray(c.groupGUIDs, allocator);
    FreeArray(c.effects, allocator);
    FreeArray(c.effectGUIDs, allocator);
    FreeArray(c.snapshots, allocator);
    FreeArray(c.snapshotGUIDs, allocator);
    FreeArray(c.groupNameBuffer, allocator);
    FreeArray(c.snapshotNameBuffer, allocator);
    FreeArray(c.pluginEffectNameBuffer, allocator);
    FreeArray(c.exposedParameterNames, allocator);
    FreeArray(c.exposedParameterIndices, allocator);
    // Clears the counts as well, so no count is left describing a freed array.
    c = AudioMixerConstant();
}

uint32_t AudioMixerNameHash(const char* name)
{
    return Crc32End(Crc32Update(Crc32Begin(), name, strlen(name)));
}

// Compares hashes and never reads the snapshot name buffer. If two snapshots share a hash, the
// lower index is returned.
int32_t FindAudioMixerSnapshot(const AudioMixerConstant& c, const char* name)
{
    const uint32_t hash = AudioMixerNameHash(name);
    for (uint32_t s = 0; s < c.snapshotCount; ++s)
    {
        if (c.snapshots[s].nameHash == hash)
            return static_cast<int32_t>(s);
    }
    return -1;
}

bool SetAudioMixerSnapshotValue(AudioMixerConstant& c, uint32_t snapshot, uint32_t valueIndex, float value)
{
    // The snapshot index is checked before its record is read. A -1 from FindAudioMixerSnapshot,
    // converted to unsigned, becomes 4294967295 and is refused here.
    if (snapshot >= c.snapshotCount || valueIndex >= c.snapshots[snapshot].valueCount)
        return false;
    c.snapshots[snapshot].values[valueIndex] = value;
    return true;
}

// The result is a position in the exposed list, not a parameter index; exposedParameterIndices at
// that position gives the parameter.
int32_t FindAudioMixerExposedParameter(const AudioMixerConstant& c, const char* name)
{
    const uint32_t hash = AudioMixerNameHash(name);
    for (uint32_t x = 0; x < c.exposedParameterCount; ++x)
    {
        if (c.exposedParameterNames[x] == hash)
            return static_cast<int32_t>(x);
    }
    return -1;
}

namespace
{
// `count` must be the one the GUID array shares with its records, so that the returned index is
// valid in both.
int32_t FindGUID(const OffsetPtr<GUID>& guids, uint32_t count, const GUID& guid)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        if (memcmp(guids[i].data, guid.data, sizeof(guid.data)) == 0)
            return static_cast<int32_t>(i);
    }
    return -1;
}
} // namespace

int32_t FindAudioMixerGroup(const AudioMixerConstant& c, const GUID& guid)
{
    return FindGUID(c.groupGUIDs, c.groupCount, guid);
}

int32_t FindAudioMixerEffect(const AudioMixerConstant& c, const GUID& guid)
{
    return FindGUID(c.effectGUIDs, c.effectCount, guid);
}

const char* GetAudioMixerGroupName(const AudioMixerConstant& c, int32_t group)
{
    // The sign is tested before the cast, so the -1 of a failed lookup gives an empty name.
    if (group < 0 || static_cast<uint32_t>(group) >= c.groupCount)
        return "";
    // The pointer leads into the constant's own buffer and is valid until the arrays are released.
    const char* name = NameAt(c.groupNameBuffer.Get(), c.groupNameBufferSize, static_cast<uint32_t>(group));
    return name != nullptr ? name : "";
}

core::string GetAudioMixerGroupPath(const AudioMixerConstant& c, int32_t group)
{
    core::string path;
    if (group < 0 || static_cast<uint32_t>(group) >= c.groupCount)
        return path;
    // Up to the master; the walk stops after as many steps as there are groups whatever the data
    // holds (a validated constant's parents come before their children).
    dynamic_array<int32_t> chain(kMemTempAlloc);
    // Collects indices from the group up to the master, whose parent of -1 ends the walk. For
    // Music under Master the chain is Music, Master, and the loop below reads it backwards to give
    // "/Master/Music".
    for (int32_t at = group; at >= 0 && static_cast<uint32_t>(at) < c.groupCount && chain.size() <= c.groupCount;
         at = c.groups[at].parentConstantIndex)
        chain.push_back(at);
    // The test happens before the decrement, so the unsigned index visits size - 1 down to 0
    // without wrapping.
    for (size_t i = chain.size(); i-- > 0;)
    {
        path += "/";
        path += GetAudioMixerGroupName(c, chain[i]);
    }
    return path;
}

namespace
{
// A child's path begins with its parent's, so when a group matches, all its descendants match too:
// "Music" finds "/Master/Music" and also "/Master/Music/Drums".
void CollectMatching(const AudioMixerConstant& c, uint32_t group, const core::string& path, const char* text,
    dynamic_array<GUID>& found)
{
    if (strstr(path.c_str(), text) != nullptr)
        found.push_back(c.groupGUIDs[group]);
    // Children come after their parent in index order.
    for (uint32_t child = group + 1; child < c.groupCount; ++child)
    {
        if (c.groups[child].parentConstantIndex == static_cast<int32_t>(group))
        {
            // Each child extends its own copy, which keeps one sibling's name out of the next
            // one's path.
            core::string childPath = path;
            childPath += "/";
            childPath += GetAudioMixerGroupName(c, static_cast<int32_t>(child));
            CollectMatching(c, child, childPath, text, found);
        }
    }
}
} // namespace

// Matches are appended; whatever `found` already holds stays in place.
void FindAudioMixerGroupsMatching(const AudioMixerConstant& c, const char* text, dynamic_array<GUID>& found)
{
    if (c.groupCount == 0)
        return;
    core::string path = "/";
    path += GetAudioMixerGroupName(c, 0);
    CollectMatching(c, 0, path, text, found);
}

float EvaluateAudioMixerTransition(uint32_t type, float start, float target, float t)
{
    // Equal ends return the exact value for any curve type and any `t`, with no rounding.
    if (start == target)
        return target;
    const float delta = target - start;
    switch (type)
    {
        // Linear, and not clamped: from 0 to 10, a `t` of 1.5 gives 15.
        case 0:
            return start + delta * t;
        case 1:
        {
            // This curve clamps its progress. From 0 to 10 at 0.25 it gives 10 * 0.0625 * 2.5 =
            // 1.5625, a slow start that is mirrored at the end.
            const float u = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
            return start + delta * u * u * (3.0f - 2.0f * u);
        }
        // Starts slowly: halfway through, a quarter of the change is done.
        case 2:
            return start + delta * t * t;
        // Starts fast: at a quarter of the time, half the change is done. `t` must not be
        // negative, as the square root would be NaN.
        case 3:
            return start + delta * std::sqrt(t);
        // Jumps to the target as soon as progress leaves zero, while the next curve holds the
        // start until progress reaches 1.
        case 4:
            return t > 1e-9f ? target : start;
        case 5:
            return t >= 1.0f ? target : start;
        default:
            return 0.0f;
    }
}
