/*
 * Keeps the list of sub-emitters as stored or as scripts edit it, and turns it into the systems
 * that take part in an update. Loading accepts two stored forms, the older one being rewritten
 * into list entries. Editing works on the raw list, where unset and repeated entries may stand;
 * CollectSubEmitters resolves the entries, drops those that cannot take part, then sorts, removes
 * repeats and counts per type. A lone entry that names no live system counts as an empty list.
 */
#include "Runtime/Particles/Modules/SubModule.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/LogOnce.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"
#include "Runtime/Particles/Modules/SubEmitterScratch.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"

namespace
{
ParticleSystem* ResolveSubEmitter(int32_t instanceID)
{
    return static_cast<ParticleSystem*>(ResolveReferenceOfClass(instanceID, ParticleSystem::GetClassTypeRecord()));
}

// A lone entry naming no live system is what a new module, old data without sub-emitters and a
// destroyed sub-emitter leave: it stands for an empty list.
bool IsPlaceholder(const dynamic_array<ParticleSubEmitterEntry>& list)
{
    // An emitter of 0 is answered without a lookup. Two or more dead entries are not a placeholder
    // and still count towards the list's size.
    return list.size() == 1 && (list[0].emitter == 0 || ResolveSubEmitter(list[0].emitter) == nullptr);
}

// The first form named at most two systems of each type in fields of their own.
void ReadFirstForm(TypeCheckedReadTransfer& transfer, dynamic_array<ParticleSubEmitterEntry>& list)
{
    // The row number becomes the entry's type, so the rows must follow the values of
    // SubEmitterType: 0 birth, 1 collision, 2 death.
    static const char* const kPairs[3][2] = {
        {"subEmitterBirth", "subEmitterBirth1"},
        {"subEmitterCollision", "subEmitterCollision1"},
        {"subEmitterDeath", "subEmitterDeath1"},
    };
    list.clear();
    for (int32_t type = 0; type < 3; ++type)
    {
        for (const char* name : kPairs[type])
        {
            int32_t emitter = 0;
            TransferParticleReference<ParticleSystemReferenceNames>(transfer, emitter, name);
            if (emitter != 0)
                list.push_back(ParticleSubEmitterEntry{emitter, type, 0});
        }
    }
    // With no reference set, the list gets the placeholder entry, which GetSubEmittersCount
    // reports as 0.
    if (list.empty())
        list.push_back(ParticleSubEmitterEntry{0, kSubEmitterBirth, 0});
}
} // namespace

template<class TransferFunction>
void ParticleSubEmitterEntry::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TransferParticleReference<ParticleSystemReferenceNames>(transfer, emitter, "emitter");
    transfer.Transfer(type, "type");
    transfer.Transfer(properties, "properties");
    if constexpr (TransferFunction::kKind == TransferKind::TypeCheckedRead)
    {
        // The lifetime bit came with the second form; in the first it meant nothing.
        if (transfer.IsVersionAtMost(1))
            properties &= ~int32_t(kSubEmitterInheritLifetime);
    }
}

SubModule::SubModule() : ParticleSystemModule(kParticleModuleSub)
{
    Reset();
}

void SubModule::Reset()
{
    SetEnabled(false);
    subEmitters.clear();
    NotifyReset();
}

template<class TransferFunction>
void SubModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(subEmitters, "subEmitters");
    // The branch has to be resolved at compile time: ReadFirstForm takes a
    // TypeCheckedReadTransfer, so the other instantiations would not compile with the call in
    // them.
    if constexpr (TransferFunction::kKind == TransferKind::TypeCheckedRead)
    {
        if (transfer.IsVersionAtMost(1))
            ReadFirstForm(transfer, subEmitters);
    }
}
QUELT_INSTANTIATE_PARTICLE_MODULE_TRANSFERS(SubModule)

uint32_t SubModule::GetSubEmittersCount() const
{
    if (IsPlaceholder(subEmitters))
        return 0;
    return uint32_t(std::min<size_t>(subEmitters.size(), size_t(INT32_MAX)));
}

ParticleSubEmitterEntry& SubModule::AddSubEmitter(int32_t emitter, int32_t type, int32_t properties)
{
    if (IsPlaceholder(subEmitters))
        subEmitters.clear();
    // The returned reference points into the list's storage, so it must not be kept across a later
    // change to the list.
    subEmitters.push_back(ParticleSubEmitterEntry{emitter, type, properties});
    return subEmitters.back();
}

void SubModule::RemoveSubEmitter(size_t index)
{
    if (index < subEmitters.size())
        subEmitters.erase_at(index);
}

namespace
{
template<typename List>
auto* FindOfType(List& list, int32_t type, int32_t index)
{
    // decltype does not evaluate its operand, so an empty list is not indexed here; it only picks
    // a const or mutable pointer to match the list.
    decltype(&list[0]) found = nullptr;
    if (index < 0)
        return found;
    int32_t seen = 0;
    for (auto& entry : list)
    {
        // Skipped entries do not advance the index. With birth emitters 0, 7 and 9 in the list,
        // index 1 of birth finds 9.
        if (entry.emitter == 0 || entry.type != type)
            continue;
        if (seen++ == index)
            return &entry;
    }
    return found;
}
} // namespace

int32_t SubModule::GetSubEmitterPtr(int32_t type, int32_t index) const
{
    const ParticleSubEmitterEntry* entry = FindOfType(subEmitters, type, index);
    return entry != nullptr ? entry->emitter : 0;
}

void SubModule::SetSubEmitterPtr(int32_t type, int32_t index, int32_t emitter)
{
    // Without a match the entry goes to the end, whatever the index: asking for index 5 in a list
    // with no match still adds just one entry.
    if (ParticleSubEmitterEntry* entry = FindOfType(subEmitters, type, index))
        entry->emitter = emitter;
    else
        subEmitters.push_back(ParticleSubEmitterEntry{emitter, type, 0});
}

bool SubModule::InheritsSize() const
{
    return std::any_of(subEmitters.begin(), subEmitters.end(),
        [](const ParticleSubEmitterEntry& entry) { return (uint32_t(entry.properties) & kSubEmitterInheritSize) != 0; });
}

int32_t SubModule::CollectSubEmitters(const ParticleSystem* owner, ParticleSystem** systems, int32_t* properties, int32_t& birthCount,
    int32_t& collisionCount, int32_t& deathCount) const
{
    // The counts are cleared before the early return, so a module that is off reports three zeros.
    birthCount = collisionCount = deathCount = 0;
    if (!GetEnabled() || subEmitters.empty())
        return 0;
    struct Kept
    {
        const ParticleSubEmitterEntry* entry;
        ParticleSystem* system;
    };
    // Sized for the whole list, which is why the writes below need no bounds check.
    SubEmitterScratch<Kept> kept(subEmitters.size());
    size_t keptCount = 0;
    for (const ParticleSubEmitterEntry& entry : subEmitters)
    {
        if (entry.emitter == 0)
            continue;
        ParticleSystem* system = ResolveSubEmitter(entry.emitter);
        if (system == nullptr)
            continue;
        const GameObject* gameObject = system->GetGameObjectPtr();
        if (gameObject == nullptr || !gameObject->IsSelfActive())
            continue;
        // It would emit into the store its own update walks.
        if (system == owner)
        {
            ReportSubEmitterLoop(system->GetName(), system->GetInstanceID());
            continue;
        }
        kept[keptCount++] = Kept{&entry, system};
    }
    // Equal keys keep their list order, so that the first of a repeated entry gives the properties.
    std::sort(kept.data(), kept.data() + keptCount, [](const Kept& a, const Kept& b) {
        if (a.entry->type != b.entry->type)
            return a.entry->type < b.entry->type;
        if (a.entry->emitter != b.entry->emitter)
            return a.entry->emitter < b.entry->emitter;
        // Both pointers lead into the same list, so comparing them compares positions. std::sort
        // is not stable and would not keep that order by itself.
        return a.entry < b.entry;
    });
    int32_t written = 0;
    for (size_t i = 0; i < keptCount; ++i)
    {
        const ParticleSubEmitterEntry& entry = *kept[i].entry;
        if (i != 0)
        {
            const ParticleSubEmitterEntry& previous = *kept[i - 1].entry;
            // A change of type closes the group before it. Sorted births 5, 5, 9, then collision 5
            // and death 7, give a birth count of 2 and a collision count of 3 - 2 = 1.
            if (entry.type != previous.type)
            {
                if (previous.type == kSubEmitterBirth)
                    birthCount = written;
                else if (previous.type == kSubEmitterCollision)
                    collisionCount = written - birthCount;
            }
            // Sorting has put repeats side by side, so comparing with the entry just before is
            // enough, even when that one was itself skipped.
            if (entry.type == previous.type && entry.emitter == previous.emitter)
                continue;
        }
        if (properties != nullptr)
            properties[written] = entry.properties;
        systems[written++] = kept[i].system;
    }
    // No change of type follows the last group, so it is closed here. In the example above 4
    // systems were written, which leaves 4 - 1 - 2 = 1 death. Something written also means
    // something kept, so the index below is valid.
    if (written > 0)
    {
        const int32_t lastType = kept[keptCount - 1].entry->type;
        if (lastType == kSubEmitterBirth)
            birthCount = written;
        else if (lastType == kSubEmitterCollision)
            collisionCount = written - birthCount;
        else
            deathCount = written - collisionCount - birthCount;
    }
    return written;
}

void ReportSubEmitterLoop(const char* name, int32_t instanceID)
{
    LogOnce(core::string("Sub-emitter loop ignored at ") + (name != nullptr ? name : ""), kLogModeWarning, instanceID);
}
