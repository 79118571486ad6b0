/*
 * Holds one on/off value for each body part and a list of path and weight entries, and converts
 * them on request into pose mask bits and a skeleton mask of hashed paths. The setters compare
 * first and tell the linked users only of a real change, while adding or removing paths tells them
 * once at the end of each call. Loading writes the same fields silently through Transfer, so the
 * message for it comes later, from ApplyLoadedState. Neither mask is cached: each request builds
 * it from the fields as they stand.
 */
#include "Runtime/Animation/Components/AvatarMask.h"

#include <cstring>
#include <type_traits>
#include <utility>

#include "Runtime/Animation/Skeleton/SkeletonMask.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Hashing/Crc32.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"

static_assert(!std::is_abstract_v<AvatarMask>, "scripts and files create masks");
// The animation module's registration registers the class, in the module's class order.
QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(AvatarMask, 319)

void AvatarMask::RegisterClass()
{
    RegisterCatalogueClass(319, &AvatarMask::CreateInstance, int32_t(sizeof(AvatarMask)), ClassCallbacks{&AvatarMask::InitializeClass, nullptr, nullptr});
}

// Lets the entry list go through the transfer as an array of structs. The type string here is the
// key that InitializeClass registers the old "path" and "weight" names under, so the two texts
// must stay equal.
template<>
struct SerializeTraits<AvatarMaskTransformEntry>
{
    static const char* GetTypeString() { return "TransformMaskElement"; }
    template<class TransferFunction>
    static void Transfer(AvatarMaskTransformEntry& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.path, "m_Path");
        transfer.Transfer(data.weight, "m_Weight");
    }
};
template<>
inline constexpr size_t kTransferMinimumBytes<AvatarMaskTransformEntry> = 8;
// An entry is a text and a number and refers to no object, which agrees with AvatarMask::Transfer
// leaving before the list when references are remapped.
template<>
inline constexpr bool kTransferMayHoldReferences<AvatarMaskTransformEntry> = false;

namespace
{
// The pose mask bits of each body part, as three words.
constexpr HumanPoseMask kBodyPartBits[kAvatarMaskBodyPartCount] = {
    {0x00000001u, 0, 0},                    // root
    {0x000003FEu, 0xC0000000u, 0x00000001u}, // body
    {0x003FFC00u, 0, 0x00000002u},          // head
    {0x3FC00000u, 0, 0x00000004u},          // left leg
    {0xC0000000u, 0x0000003Fu, 0x00000008u}, // right leg
    {0, 0x00007FC0u, 0x00000010u},          // left arm
    {0, 0x00FF8000u, 0x00000020u},          // right arm
    {0, 0x10000000u, 0},                    // left fingers
    {0, 0x20000000u, 0},                    // right fingers
    {0, 0x01000000u, 0},                    // left foot goal
    {0, 0x02000000u, 0},                    // right foot goal
    {0, 0x04000000u, 0},                    // left hand goal
    {0, 0x08000000u, 0},                    // right hand goal
};

// `transform`'s path below `root` ("" for the root itself).
core::string RelativePath(const Transform& root, const Transform& transform)
{
    core::string path;
    // Builds the path from the leaf upward by putting each parent's name in front: for Hand below
    // Arm below the root it goes "Hand", then "Arm/Hand". The root's own name is never included.
    // The null test ends the walk if `root` is not an ancestor.
    for (const Transform* step = &transform; step != &root && step != nullptr; step = step->GetParent())
        path = path.empty() ? core::string(step->GetName()) : core::string(step->GetName()) + "/" + path;
    return path;
}

// `root` stays the same through the recursion, because every path is measured from it and built
// anew rather than extended from the parent's path.
void CollectPaths(const Transform& root, const Transform& transform, bool recursive, dynamic_array<core::string>& paths)
{
    paths.push_back(RelativePath(root, transform));
    if (!recursive)
        return;
    for (const Transform* child : transform.GetChildren())
        CollectPaths(root, *child, true, paths);
}

void ReportInvalidTransformIndex()
{
    ReportLogEntry("Invalid Transform Index", 0, "", 0, kLogModeError);
}
} // namespace

AvatarMask::AvatarMask(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    // The array has no initializer in the class, so the constructor must fill it; a new mask
    // starts with every part active.
    for (uint32_t& part : m_BodyParts)
        part = 1;
}

AvatarMask::~AvatarMask() = default;

void AvatarMask::InitializeClass()
{
    RegisterFieldRename("AvatarMask", "elements", "m_Elements");
    RegisterFieldRename("TransformMaskElement", "path", "m_Path");
    RegisterFieldRename("TransformMaskElement", "weight", "m_Weight");
}

void AvatarMask::Reset()
{
    Super::Reset();
    for (uint32_t& part : m_BodyParts)
        part = 1;
    m_Transforms.clear();
    m_Transforms.shrink_to_fit();
}

void AvatarMask::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    // Transfer stores straight into the fields, past the setters, so this is where users learn
    // that the contents changed.
    NotifyUsers();
}

template<class TransferFunction>
void AvatarMask::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Neither the parts nor the entries hold references, so a remap has nothing to visit beyond
    // the base class.
    if constexpr (TransferFunction::kKind == TransferKind::ReferenceRemap)
        return;
    // Stored as a list of any length; held as the 13 parts, a shorter list's missing parts
    // active, a longer list's surplus dropped.
    dynamic_array<uint32_t> parts(kMemTempAlloc);
    // A writer fills the temporary list with all 13 parts; the memcpy covers the whole
    // uninitialized storage. A reader starts from an empty list.
    if constexpr (!TransferFunction::kIsReading)
    {
        parts.resize_uninitialized(kAvatarMaskBodyPartCount);
        std::memcpy(parts.data(), m_BodyParts, sizeof(m_BodyParts));
    }
    transfer.Transfer(parts, "m_Mask");
    if constexpr (TransferFunction::kIsReading)
    {
        // A file without the field leaves the current parts alone. A stored list of 10 values sets
        // parts 0 to 9 and makes 10 to 12 active, and a stored empty list makes all 13 active.
        if (WasFieldRead(transfer))
            for (int32_t i = 0; i < kAvatarMaskBodyPartCount; ++i)
                m_BodyParts[i] = size_t(i) < parts.size() ? parts[i] : 1;
    }
    transfer.Transfer(m_Transforms, "m_Elements");
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(AvatarMask)

HumanPoseMask AvatarMask::GetHumanPoseMask() const
{
    HumanPoseMask mask;
    // The bits of the active parts are joined by OR, and any nonzero value counts as active. With
    // only parts 0 and 3 on, word0 is 0x00000001 | 0x3FC00000 = 0x3FC00001, word1 is 0 and word2
    // is 4.
    for (int32_t part = 0; part < kAvatarMaskBodyPartCount; ++part)
        if (m_BodyParts[part] != 0)
        {
            mask.word0 |= kBodyPartBits[part].word0;
            mask.word1 |= kBodyPartBits[part].word1;
            mask.word2 |= kBodyPartBits[part].word2;
        }
    return mask;
}

SkeletonMask* AvatarMask::GetSkeletonMask(BlobAllocator& allocator) const
{
    if (m_Transforms.empty())
        return nullptr;
    dynamic_array<SkeletonMaskElement> elements(kMemTempAlloc);
    elements.resize_uninitialized(m_Transforms.size());
    for (size_t i = 0; i < m_Transforms.size(); ++i)
    {
        // A path with a zero byte inside names what stands before it.
        const char* path = m_Transforms[i].path.c_str();
        // The whole path is hashed as one text, separators included, so an entry must spell it
        // exactly as RelativePath does. Duplicate paths are not merged and give two elements with
        // the same hash.
        elements[i].m_PathHash = Crc32End(Crc32Update(Crc32Begin(), path, std::strlen(path)));
        elements[i].m_Weight = m_Transforms[i].weight;
    }
    return CreateSkeletonMask(static_cast<uint32_t>(elements.size()), elements.data(), allocator);
}

void AvatarMask::ReleaseBeforeDestroy()
{
    // Unlinks the users without sending them a message, before the base class does its own
    // release.
    m_Users.Clear();
    Super::ReleaseBeforeDestroy();
}

void AvatarMask::NotifyUsers()
{
    m_Users.SendToAll(g_OnDidModifyMotionMessage);
}

bool AvatarMask::GetBodyPart(int32_t part) const
{
    if (part < 0 || part >= kAvatarMaskBodyPartCount)
    {
        ReportLogEntry("Invalid BodyPart Index", 0, "", 0, kLogModeError);
        return false;
    }
    return m_BodyParts[part] != 0;
}

void AvatarMask::SetBodyPart(int32_t part, bool active)
{
    if (part < 0 || part >= kAvatarMaskBodyPartCount)
    {
        ReportLogEntry("Invalid BodyPart Index", 0, "", 0, kLogModeError);
        return;
    }
    const uint32_t value = active ? 1 : 0;
    // The comparison is with the stored number, not with its truth value: a part loaded as 2 and
    // set active becomes 1 and is announced, although GetBodyPart answered true before as well.
    if (m_BodyParts[part] == value)
        return;
    m_BodyParts[part] = value;
    NotifyUsers();
}

bool AvatarMask::HasFeetIK() const
{
    return m_BodyParts[kAvatarMaskLeftFootIK] != 0 && m_BodyParts[kAvatarMaskRightFootIK] != 0;
}

void AvatarMask::SetTransformCount(int32_t count)
{
    // Clamping before the cast keeps a negative count from turning into a huge unsigned size: -5
    // becomes 0.
    const size_t wanted = count > 0 ? static_cast<size_t>(count) : 0;
    if (wanted == m_Transforms.size())
        return;
    if (wanted < m_Transforms.size())
    {
        // Shrinking drops entries from the end, so the first `wanted` entries keep their paths and
        // weights.
        while (m_Transforms.size() > wanted)
            m_Transforms.pop_back();
    }
    else
        m_Transforms.resize_initialized(wanted);
    NotifyUsers();
}

void AvatarMask::AddTransformPath(Transform& transform, bool recursive)
{
    dynamic_array<core::string> paths(kMemTempAlloc);
    // Paths are measured from the top of the hierarchy, not from `transform`. Adding Arm below
    // Body recursively, with a child Hand, appends "Body/Arm" and then "Body/Arm/Hand".
    CollectPaths(*transform.GetRoot(), transform, recursive, paths);
    for (core::string& path : paths)
        m_Transforms.push_back(AvatarMaskTransformEntry{std::move(path), 1.0f});
    NotifyUsers();
}

void AvatarMask::RemoveTransformPath(Transform& transform, bool recursive)
{
    const core::string path = RelativePath(*transform.GetRoot(), transform);
    // A recursive removal takes every path that starts with the transform's, byte for byte: the
    // children's, and also a sibling's whose name extends it ("Arm" takes "Armor").
    size_t kept = 0;
    // Compacts the list in place, with `kept` as the next write position. Removing "Arm"
    // recursively from "Arm", "Arm/Hand", "Leg" skips the first two, moves "Leg" to slot 0 and
    // leaves `kept` at 1, so two entries are popped afterwards.
    for (size_t i = 0; i < m_Transforms.size(); ++i)
    {
        const core::string& entry = m_Transforms[i].path;
        // The size test must come first, since memcmp would otherwise read past the end of a
        // shorter entry. An empty path compares zero bytes and so matches every entry.
        const bool removed = recursive ? entry.size() >= path.size() && std::memcmp(entry.data(), path.data(), path.size()) == 0
                                       : entry == path;
        if (removed)
            continue;
        // Until something has been removed both indices are equal, and the test avoids moving an
        // entry onto itself.
        if (kept != i)
            m_Transforms[kept] = std::move(m_Transforms[i]);
        ++kept;
    }
    // What is left behind `kept` is removed or moved-from entries, which must go before users look
    // at the list.
    while (m_Transforms.size() > kept)
        m_Transforms.pop_back();
    NotifyUsers();
}

bool AvatarMask::ValidTransformIndex(int32_t index) const
{
    // The last valid index is the count less one: with three entries, 3 is refused and logged.
    if (index >= 0 && index < GetTransformCount())
        return true;
    ReportInvalidTransformIndex();
    return false;
}

core::string AvatarMask::GetTransformPath(int32_t index) const
{
    return ValidTransformIndex(index) ? m_Transforms[index].path : core::string();
}

void AvatarMask::SetTransformPath(int32_t index, const core::string& path)
{
    // The index test has to stand first, because the comparison after it already reads the entry.
    if (!ValidTransformIndex(index) || m_Transforms[index].path == path)
        return;
    m_Transforms[index].path = path;
    NotifyUsers();
}

float AvatarMask::GetTransformWeight(int32_t index) const
{
    return ValidTransformIndex(index) ? m_Transforms[index].weight : 0.0f;
}

void AvatarMask::SetTransformWeight(int32_t index, float weight)
{
    // The weight is stored as given, without clamping. NaN never equals itself, so setting it
    // again over a stored NaN still tells the users.
    if (!ValidTransformIndex(index) || m_Transforms[index].weight == weight)
        return;
    m_Transforms[index].weight = weight;
    NotifyUsers();
}
