#include "Runtime/Animation/Components/AvatarMask.h"

#include <type_traits>
#include <utility>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

static_assert(!std::is_abstract_v<AvatarMask>, "scripts and files create masks");
QUELT_IMPLEMENT_CATALOGUE_CLASS(AvatarMask, 319)

namespace
{
// `transform`'s path below `root` ("" for the root itself).
core::string RelativePath(const Transform& root, const Transform& transform)
{
    core::string path;
    for (const Transform* step = &transform; step != &root && step != nullptr; step = step->GetParent())
        path = path.empty() ? core::string(step->GetName()) : core::string(step->GetName()) + "/" + path;
    return path;
}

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
    for (uint32_t& part : m_BodyParts)
        part = 1;
}

AvatarMask::~AvatarMask() = default;

void AvatarMask::Reset()
{
    Super::Reset();
    for (uint32_t& part : m_BodyParts)
        part = 1;
    m_Transforms.clear();
}

void AvatarMask::ReleaseBeforeDestroy()
{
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
    const size_t wanted = count > 0 ? static_cast<size_t>(count) : 0;
    if (wanted < m_Transforms.size())
    {
        while (m_Transforms.size() > wanted)
            m_Transforms.pop_back();
        return;
    }
    m_Transforms.resize_initialized(wanted);
}

void AvatarMask::AddTransformPath(Transform& transform, bool recursive)
{
    dynamic_array<core::string> paths(kMemTempAlloc);
    CollectPaths(transform, transform, recursive, paths);
    for (const core::string& path : paths)
    {
        bool present = false;
        for (const AvatarMaskTransformEntry& entry : m_Transforms)
            present = present || entry.path == path;
        if (!present)
            m_Transforms.push_back(AvatarMaskTransformEntry{path, 1.0f});
    }
    NotifyUsers();
}

void AvatarMask::RemoveTransformPath(Transform& transform, bool recursive)
{
    dynamic_array<core::string> paths(kMemTempAlloc);
    CollectPaths(transform, transform, recursive, paths);
    dynamic_array<AvatarMaskTransformEntry> kept;
    for (AvatarMaskTransformEntry& entry : m_Transforms)
    {
        bool removed = false;
        for (const core::string& path : paths)
            removed = removed || entry.path == path;
        if (!removed)
            kept.push_back(std::move(entry));
    }
    m_Transforms = std::move(kept);
    NotifyUsers();
}

bool AvatarMask::ValidTransformIndex(int32_t index) const
{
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
    if (ValidTransformIndex(index))
        m_Transforms[index].path = path;
}

float AvatarMask::GetTransformWeight(int32_t index) const
{
    return ValidTransformIndex(index) ? m_Transforms[index].weight : 0.0f;
}

void AvatarMask::SetTransformWeight(int32_t index, float weight)
{
    if (!ValidTransformIndex(index) || m_Transforms[index].weight == weight)
        return;
    m_Transforms[index].weight = weight;
    NotifyUsers();
}
