#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Clips/ClipClassIDs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Animation/Avatar/AvatarConstantTransfer.h"
#include "Runtime/Animation/Blobs/ClipMuscleConstant.h"
#include "Runtime/Animation/StateMachine/ControllerConstant.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Math/Curves/RotationCurveConversions.h"
#include "Runtime/Memory/Hashing/PropertyNameId.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"

// The animation module's registration registers the class, in the module's class order.
QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(AnimationClip, 74)

void AnimationClip::RegisterClass()
{
    RegisterCatalogueClass(74, &AnimationClip::CreateInstance, int32_t(sizeof(AnimationClip)), ClassCallbacks{&AnimationClip::InitializeClass, nullptr, nullptr});
}

namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kMinimumFrameRate = 0.00001f;
constexpr uint8_t kAnimatorAttributeBinding = 8;
// A call walks at most this many loop passes. A tiny length read from a file, or a large time,
// would otherwise give passes beyond counting within one frame.
constexpr int64_t kMostEventPasses = 1000;

AnimationClipModifiedHook s_ModifiedHook = nullptr;
AnimationClipBuiltinAttributeLookup s_BuiltinAttributeLookup = nullptr;

template<class T>
void FreeArray(dynamic_array<T>& array)
{
    array.clear();
    array.shrink_to_fit();
}

void Widen(float& start, float& stop, std::pair<float, float> range)
{
    start = std::min(start, range.first);
    stop = std::max(stop, range.second);
}
} // namespace

AnimationClip::AnimationClip(MemLabelIdentifier label, ObjectCreationMode mode)
    : Motion(label, mode), m_Blobs(label)
{
    m_States.previous = &m_States;
    m_States.next = &m_States;
}

AnimationClip::~AnimationClip()
{
    ClearCaches();
}

void AnimationClip::InitializeClass()
{
    RegisterFieldRename("AnimationClip", "m_UseCompression", "m_Compressed");
    RegisterFieldRename("AnimationClip", "m_MuscleClipInfo", "m_AnimationClipSettings");
    // The module's only class starts it: the avatar records' and the controller constant's old
    // names are registered with it.
    RegisterAvatarConstantFieldRenames();
    RegisterControllerConstantRenames();
}

void AnimationClip::SetModifiedHook(AnimationClipModifiedHook hook)
{
    s_ModifiedHook = hook;
}

AnimationClipModifiedHook AnimationClip::GetModifiedHook()
{
    return s_ModifiedHook;
}

void AnimationClip::SetBuiltinAttributeLookup(AnimationClipBuiltinAttributeLookup lookup)
{
    s_BuiltinAttributeLookup = lookup;
}

void AnimationClip::CallModifiedHook(AnimationClip* clip)
{
    if (s_ModifiedHook != nullptr)
        s_ModifiedHook(clip, m_States);
}

void AnimationClip::ReleaseBeforeDestroy()
{
    CallModifiedHook(nullptr);
    AnimationClipStateNode* node = m_States.next;
    while (node != &m_States && node != nullptr)
    {
        AnimationClipStateNode* next = node->next;
        node->previous = nullptr;
        node->next = nullptr;
        node = next;
    }
    m_States.previous = &m_States;
    m_States.next = &m_States;
    NotifyUsers(g_OnDidDeleteMotionMessage);
    Super::ReleaseBeforeDestroy();
}

void AnimationClip::ApplyLoadedState(int32_t mode)
{
    (void)mode;
    NotifyModified(false);
}

void AnimationClip::SetName(const char* name)
{
    const core::string old(GetName());
    Super::SetName(name);
    const char* now = GetName();
    const size_t length = std::strlen(now);
    if (length != old.size() || std::memcmp(now, old.c_str(), length) != 0)
        NotifyUsers(g_OnDidModifyMotionMessage);
}

const ClipMuscleConstant* AnimationClip::GetMuscleClip() const
{
    if (m_MuscleClip == nullptr || m_MuscleClipSize == 0)
        return nullptr;
    return m_MuscleClip;
}

float AnimationClip::GetAverageDuration() const
{
    const ClipMuscleConstant* muscle = GetMuscleClip();
    return muscle != nullptr ? muscle->m_StopTime - muscle->m_StartTime : 0.0f;
}

float AnimationClip::GetAverageAngularSpeed() const
{
    const ClipMuscleConstant* muscle = GetMuscleClip();
    return muscle != nullptr ? muscle->m_AverageAngularSpeed : 0.0f;
}

Vector3f AnimationClip::GetAverageSpeed() const
{
    const ClipMuscleConstant* muscle = GetMuscleClip();
    if (muscle == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return Vector3f(muscle->m_AverageSpeed.x, muscle->m_AverageSpeed.y, muscle->m_AverageSpeed.z);
}

float AnimationClip::GetApparentSpeed() const
{
    const Vector3f speed = GetAverageSpeed();
    const float length = std::sqrt(speed.x * speed.x + speed.y * speed.y + speed.z * speed.z);
    const float halfAngular = GetAverageAngularSpeed() * 0.5f;
    const double factor = 1.0 + double(halfAngular) * double(halfAngular);
    return float(double(length) * factor);
}

bool AnimationClip::IsHumanMotion() const
{
    if (m_MuscleClip != nullptr)
        return m_MuscleClip->HasHumanCurves();
    if (s_BuiltinAttributeLookup == nullptr)
        return false;
    for (const FloatCurve& curve : m_FloatCurves)
    {
        if (curve.classID == nullptr || curve.classID->persistentTypeID != kClipAnimatorClassID)
            continue;
        if (s_BuiltinAttributeLookup(Crc32OfText(curve.attribute.c_str())) > 13)
            return true;
    }
    return false;
}

bool AnimationClip::IsLooping() const
{
    const ClipMuscleConstant* muscle = GetMuscleClip();
    return muscle != nullptr && muscle->m_LoopTime;
}

dynamic_array<int32_t> AnimationClip::GetClipInstanceIDs() const
{
    dynamic_array<int32_t> ids(kMemDynamicArray);
    ids.push_back(GetInstanceID());
    return ids;
}

void AnimationClip::InvalidateRange()
{
    m_CachedStart = kInfinity;
    m_CachedStop = -kInfinity;
}

void AnimationClip::GetRange(float& start, float& stop)
{
    if (!(m_CachedStart == kInfinity && m_CachedStop == -kInfinity))
    {
        start = m_CachedStart;
        stop = m_CachedStop;
        return;
    }
    start = kInfinity;
    stop = -kInfinity;
    if (!IsLegacy() && m_MuscleClip != nullptr)
    {
        start = m_MuscleClip->m_StartTime;
        stop = m_MuscleClip->m_StopTime;
    }
    for (const QuaternionCurve& curve : m_RotationCurves)
        Widen(start, stop, curve.curve.GetRange());
    for (const dynamic_array<Vector3Curve>* curves : {&m_EulerCurves, &m_PositionCurves, &m_ScaleCurves})
    {
        for (const Vector3Curve& curve : *curves)
            Widen(start, stop, curve.curve.GetRange());
    }
    for (const FloatCurve& curve : m_FloatCurves)
        Widen(start, stop, curve.curve.GetRange());
    for (const PPtrCurve& curve : m_PPtrCurves)
    {
        if (curve.curve.empty())
            continue;
        start = std::min(start, curve.curve.front().time);
        stop = std::max(stop, curve.curve.back().time + 1.0f / m_SampleRate);
    }
    if (!m_Events.empty())
    {
        const float first = m_Events.front().time;
        const float last = m_Events.back().time;
        if (std::isfinite(first))
            start = std::min(start, first);
        if (std::isfinite(last))
            stop = std::max(stop, last);
    }
    if (start == kInfinity && stop == -kInfinity)
    {
        start = 0.0f;
        stop = 1.0f;
    }
    m_CachedStart = start;
    m_CachedStop = stop;
}

float AnimationClip::GetLength()
{
    float start = 0.0f;
    float stop = 0.0f;
    GetRange(start, stop);
    return stop;
}

void AnimationClip::SetFrameRate(float rate)
{
    if (!(rate >= kMinimumFrameRate))
    {
        ReportLogEntry("Framerate of 0 or less is not allowed", 0, "", 0, kLogModeLog, GetInstanceID());
        return;
    }
    m_SampleRate = rate;
    NotifyModified(true);
}

void AnimationClip::ClearCaches()
{
    m_MuscleClip = nullptr;
    m_MuscleClipSize = 0;
    m_Blobs.Release();
    m_ClipBindingConstant.Clear();
}

void AnimationClip::NotifyModified(bool discard)
{
    if (discard)
        ClearCaches();
    NotifyUsers(g_OnDidModifyMotionMessage);
    InvalidateRange();
    CallModifiedHook(this);
}

void AnimationClip::EnsureQuaternionContinuity()
{
    // The flipped keys get slopes recomputed from their new neighbours: slopes that were only
    // negated with their key would still point across the old sign change.
    for (QuaternionCurve& curve : m_RotationCurves)
        EnsureQuaternionContinuityAndRecalculateSlopes(curve.curve);
    CallModifiedHook(this);
}

void AnimationClip::ClearAllData()
{
    ClearCaches();
    FreeArray(m_RotationCurves);
    FreeArray(m_EulerCurves);
    FreeArray(m_PositionCurves);
    FreeArray(m_ScaleCurves);
    FreeArray(m_FloatCurves);
    FreeArray(m_PPtrCurves);
    FreeArray(m_Events);
}

void AnimationClip::AddEvent(const AnimationEvent& event)
{
    const float stopBefore = GetLength();
    size_t index = 0;
    while (index < m_Events.size() && m_Events[index].time < event.time)
        ++index;
    m_Events.push_back(event);
    std::rotate(m_Events.begin() + index, m_Events.end() - 1, m_Events.end());
    InvalidateRange();
    if (IsLegacy() || std::fabs(GetLength() - stopBefore) > kMinimumFrameRate)
        NotifyModified(false);
}

void AnimationClip::SetEvents(const AnimationEvent* events, size_t count)
{
    const float stopBefore = GetLength();
    m_Events.clear();
    m_Events.reserve(count);
    for (size_t i = 0; i < count; ++i)
        m_Events.push_back(events[i]);
    std::stable_sort(m_Events.begin(), m_Events.end(),
        [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    InvalidateRange();
    if (IsLegacy() || std::fabs(GetLength() - stopBefore) > kMinimumFrameRate)
        NotifyModified(false);
}

void AnimationClip::ClearEvents()
{
    SetEvents(nullptr, 0);
}

void AnimationClip::FireAnimationEvents(const AnimationEventFireRequest& request, Object* receiver)
{
    if (request.from == request.to || request.fire == nullptr || m_Events.empty())
        return;
    if (request.from > request.to)
        FireBackward(request, receiver);
    else if (!std::signbit(request.speed))
        FireForward(request, receiver);
}

void AnimationClip::FireForward(const AnimationEventFireRequest& request, Object* receiver)
{
    const float from = request.from;
    const float to = request.to;
    const float length = GetAverageDuration();
    if (!(to >= length && IsLooping() && length != 0.0f))
    {
        for (const AnimationEvent& event : m_Events)
        {
            if (event.time > to)
                break;
            if (from < event.time)
                request.fire(event, receiver, request.stateInfo, request.clipInfo);
        }
        return;
    }
    const double passes = std::floor(double(to) / double(length)) + 1.0;
    if (!(passes > 0.0))
        return;
    // Only the passes in which some event lands past `from` and not past `to` can fire anything.
    const double last = double(passes) - 1.0;
    const double firstUseful = std::max(0.0, std::floor((double(from) - double(m_Events.back().time)) / length));
    const double lastUseful = std::min(last, std::floor((double(to) - double(m_Events.front().time)) / length) + 1.0);
    if (!(firstUseful <= lastUseful))
        return;
    const int64_t begin = int64_t(firstUseful);
    const int64_t end = std::min(int64_t(lastUseful), begin + kMostEventPasses - 1);
    for (int64_t i = begin; i <= end; ++i)
    {
        const bool lastPass = double(i) == last;
        for (const AnimationEvent& event : m_Events)
        {
            const float t = event.time + float(i) * length;
            if (t > to)
                break;
            if (lastPass && event.time == 0.0f && !request.fireTimeZeroInLastPass)
                continue;
            if (from < t)
                request.fire(event, receiver, request.stateInfo, request.clipInfo);
        }
    }
}

void AnimationClip::FireBackward(const AnimationEventFireRequest& request, Object* receiver)
{
    const float from = request.from;
    const float to = request.to;
    const float length = GetAverageDuration();
    int64_t passes = 1;
    if (to >= length && IsLooping())
    {
        if (length == 0.0f)
            return;
        const float quotient = to / length;
        if (!(quotient < 9.0e18f))
            passes = std::numeric_limits<int64_t>::max();
        else
            passes = int64_t(quotient) + 1;
        if (passes <= 0)
            return;
    }
    // Passes whose events all lie at or past `from`, or all before `to`, fire nothing.
    int64_t begin = 0;
    int64_t end = passes - 1;
    if (passes > 1)
    {
        const double firstUseful = std::max(0.0, std::floor((double(m_Events.front().time) - double(from)) / length));
        const double lastUseful = std::floor((double(m_Events.back().time) - double(to)) / length) + 1.0;
        if (!(firstUseful <= lastUseful) || lastUseful < 0.0)
            return;
        begin = firstUseful < double(end) ? int64_t(firstUseful) : end;
        end = lastUseful < double(end) ? int64_t(lastUseful) : end;
        end = std::min(end, begin + kMostEventPasses - 1);
    }
    for (int64_t i = begin; i <= end; ++i)
    {
        for (size_t e = m_Events.size(); e-- > 0;)
        {
            const AnimationEvent& event = m_Events[e];
            const float t = event.time - float(i) * length;
            if (to <= t && t < from)
                request.fire(event, receiver, request.stateInfo, request.clipInfo);
            if (t <= to)
                break;
        }
    }
}

void AnimationClip::GetStats(AnimationClipStats& stats) const
{
    stats = AnimationClipStats();
    stats.size = m_MuscleClipSize;
    if (m_MuscleClip == nullptr || m_MuscleClipSize == 0)
        return;
    for (const GenericBinding& binding : m_ClipBindingConstant.genericBindings)
    {
        if (binding.typeID == kClipTransformClassID)
        {
            switch (binding.attribute)
            {
                case 1: ++stats.positionCurves; stats.totalCurves += 3; break;
                case 2: ++stats.rotationCurves; stats.totalCurves += 4; break;
                case 3: ++stats.scaleCurves; stats.totalCurves += 3; break;
                case 4: ++stats.eulerCurves; stats.totalCurves += 3; break;
                default: break;
            }
            continue;
        }
        if (binding.isPPtrCurve != 0)
            ++stats.pptrCurves;
        else if (binding.typeID == kClipAnimatorClassID && binding.customType == kAnimatorAttributeBinding)
            ++stats.muscleCurves;
        else
            ++stats.genericCurves;
        ++stats.totalCurves;
    }
    if (const Clip* clip = m_MuscleClip->m_Clip.Get())
    {
        stats.constantCurves = uint32_t(clip->m_ConstantClip.data.size());
        stats.denseCurves = clip->m_DenseClip.m_CurveCount;
        stats.streamedCurves = clip->m_StreamedClip.curveCount;
    }
}
