/*
 * Records the messages that controller users hear in one function-local list, and implements an
 * override controller whose clip queries are computed from a plain controller resolved at call
 * time. The free functions take the base controller type and cast it down;
 * TestOverrideControllerOperations hands them out as one table of function pointers. Setters
 * change m_Controller or m_Overrides first and notify the object's users afterwards, with the
 * messages the two handlers are registered for. Registration and the build of the message table
 * must come first, which SetUpControllerObjectModel takes care of.
 */
#include "Runtime/Animation/Controllers/Tests/TestAnimatorController.h"

#include <cstring>

#include "Runtime/Animation/Controllers/AnimatorOverrideControllerOperations.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_OBJECT_CLASS(TestAnimatorController, 9179001, false)
QUELT_IMPLEMENT_OBJECT_CLASS(TestControllerUser, 9179002, false)

namespace
{
// The cast is unchecked and relies on the handlers being registered for the TestControllerUser
// type alone. The entry is written before the optional unlink, so a user that drops its link is
// still on record; user 42 hearing a clip change adds "OnDidModifyOverrideClip:42".
void Heard(Object* receiver, const char* message)
{
    ControllerUsersHeard().push_back(std::string(message) + ":" + std::to_string(receiver->GetInstanceID()));
    TestControllerUser* user = static_cast<TestControllerUser*>(receiver);
    if (user->m_UnlinkOnMessage)
        user->m_ControllerLink.Unlink();
}
void OnModifiedController(Object* receiver, int32_t, MessageData*)
{
    Heard(receiver, "OnDidModifyAnimatorController");
}
void OnModifiedOverrideClip(Object* receiver, int32_t, MessageData*)
{
    Heard(receiver, "OnDidModifyOverrideClip");
}
} // namespace

std::vector<std::string>& ControllerUsersHeard()
{
    // Created on the first call and shared by every caller, so entries outlive a test until
    // someone clears them.
    static std::vector<std::string> heard;
    return heard;
}

void SetUpControllerObjectModel()
{
    SetUpObjectModelForTest();
    RegisterControllerUserHandlers();
    // Must follow the registration above, because handlers are added to a table that is not built
    // yet. The list is cleared last so that nothing left from an earlier test remains.
    GetMessageHandlerTable().Build();
    ControllerUsersHeard().clear();
}

void RegisterControllerUserHandlers()
{
    MessageHandlerTable& table = GetMessageHandlerTable();
    const TypeRecord& user = *TestControllerUser::GetClassTypeRecord();
    table.RegisterHandler(user, g_OnDidModifyAnimatorControllerMessage, &OnModifiedController, nullptr);
    table.RegisterHandler(user, g_OnDidModifyOverrideClipMessage, &OnModifiedOverrideClip, nullptr);
}

QUELT_IMPLEMENT_OBJECT_CLASS(TestOverrideController, 9179003, false)

namespace
{
// Gives null for ID 0, for an ID that resolves to nothing and for an object of another type; the
// type check is what makes the cast below valid.
RuntimeAnimatorController* TestControllerOf(int32_t id)
{
    Object* object = id != 0 ? ResolveInstanceID(id) : nullptr;
    if (object == nullptr || !object->IsDerivedFrom(*RuntimeAnimatorController::GetClassTypeRecord()))
        return nullptr;
    return static_cast<RuntimeAnimatorController*>(object);
}

// Unchecked: the caller must pass a controller for which IsTestOverride holds.
TestOverrideController& AsOverride(RuntimeAnimatorController& controller)
{
    return static_cast<TestOverrideController&>(controller);
}

// Rejects 0 up front because 0 means "no clip" throughout these functions. The clip setters and
// getters rely on this to ignore a name that was not found.
bool IsOriginal(const TestOverrideController& self, int32_t clip)
{
    if (clip == 0)
        return false;
    for (int32_t original : self.GetOriginalClips())
        if (original == clip)
            return true;
    return false;
}

// The result 0 covers both a missing pair and a pair that stores 0, so storing 0 is enough to
// remove an override.
int32_t OverrideOf(const TestOverrideController& self, int32_t original)
{
    for (const AnimationClipOverridePair& pair : self.m_Overrides)
        if (pair.originalClip == original)
            return pair.overrideClip;
    return 0;
}

// Clips that no longer resolve are skipped, and the first one in list order wins when two share a
// name. `name` must not be null, as it goes straight to strcmp.
int32_t OriginalNamed(const TestOverrideController& self, const char* name)
{
    for (int32_t original : self.GetOriginalClips())
    {
        Object* clip = ResolveInstanceID(original);
        if (clip != nullptr && std::strcmp(clip->GetName(), name) == 0)
            return original;
    }
    return 0;
}

RuntimeAnimatorController* CreateTestOverride(MemLabelIdentifier)
{
    return static_cast<RuntimeAnimatorController*>(CreateObjectOfType(TestOverrideController::GetClassTypeRecord()));
}

bool IsTestOverride(const RuntimeAnimatorController& controller)
{
    return controller.IsDerivedFrom(*TestOverrideController::GetClassTypeRecord());
}

int32_t GetTestController(const RuntimeAnimatorController& self)
{
    return static_cast<const TestOverrideController&>(self).m_Controller;
}

// An override controller as target is refused with a logged error, before anything is changed or
// sent. An ID that is not a controller is stored as 0 and still counts as a change.
void SetTestController(RuntimeAnimatorController& self, int32_t id)
{
    RuntimeAnimatorController* target = TestControllerOf(id);
    if (target != nullptr && IsTestOverride(*target))
    {
        const core::string message =
            FormatString("Cannot nest AnimatorOverrideController '%s' with '%s'.", self.GetName(), target->GetName());
        ReportLogEntry(message.c_str(), 0, "", 0, kLogModeError, self.GetInstanceID());
        return;
    }
    AsOverride(self).m_Controller = target != nullptr ? id : 0;
    // The pairs are keyed by the clips of the previous controller, so they are dropped, even when
    // the same ID is set again. Users are told only after both fields hold their new values.
    AsOverride(self).m_Overrides.clear();
    self.NotifyObjectUsers(g_OnDidModifyAnimatorControllerMessage);
}

// With 10 overridden by 20, asking for 10 gives 20. Without an override it gives 10 if
// `returnEffectiveClip` is set and 0 if not; a clip that is not an original gives 0 either way.
int32_t GetTestClip(RuntimeAnimatorController& self, int32_t original, bool returnEffectiveClip)
{
    const TestOverrideController& controller = AsOverride(self);
    if (!IsOriginal(controller, original))
        return 0;
    const int32_t overridden = OverrideOf(controller, original);
    return overridden != 0 ? overridden : (returnEffectiveClip ? original : 0);
}

void SendTestNotification(RuntimeAnimatorController& self)
{
    self.NotifyObjectUsers(g_OnDidModifyOverrideClipMessage);
}

// Passing `notify` as false lets a caller change several clips and then send one notification
// itself. With `notify` set, the message goes out even if the stored value stays the same.
void SetTestClip(RuntimeAnimatorController& self, int32_t original, int32_t overrideClip, bool notify)
{
    TestOverrideController& controller = AsOverride(self);
    if (!IsOriginal(controller, original))
        return;
    bool found = false;
    // Runs on after a hit, so duplicate pairs for one original are kept equal; a new pair is
    // appended only when none matched.
    for (AnimationClipOverridePair& pair : controller.m_Overrides)
        if (pair.originalClip == original)
        {
            pair.overrideClip = overrideClip;
            found = true;
        }
    if (!found)
        controller.m_Overrides.push_back(AnimationClipOverridePair{original, overrideClip});
    if (notify)
        SendTestNotification(self);
}

int32_t GetTestClipByName(RuntimeAnimatorController& self, const char* name, bool returnEffectiveClip)
{
    return GetTestClip(self, OriginalNamed(AsOverride(self), name), returnEffectiveClip);
}

void SetTestClipByName(RuntimeAnimatorController& self, const char* name, int32_t clip)
{
    SetTestClip(self, OriginalNamed(AsOverride(self), name), clip, true);
}

int32_t GetTestOriginalClip(RuntimeAnimatorController& self, int32_t index)
{
    const dynamic_array<int32_t> originals = AsOverride(self).GetOriginalClips();
    return index >= 0 && size_t(index) < originals.size() ? originals[size_t(index)] : 0;
}

// Unlike GetTestClip, this does not check that the clip is still an original, so it reports a
// stored pair even when the plain controller no longer lists its clip.
int32_t GetTestOverrideClip(RuntimeAnimatorController& self, int32_t original)
{
    return OverrideOf(AsOverride(self), original);
}

int32_t GetTestOriginalClipCount(RuntimeAnimatorController& self)
{
    return int32_t(AsOverride(self).GetOriginalClips().size());
}
} // namespace

const ControllerConstant* TestOverrideController::GetControllerConstant(bool prepare)
{
    RuntimeAnimatorController* plain = ResolvePlainController(this);
    return plain != nullptr ? plain->GetControllerConstant(prepare) : nullptr;
}

dynamic_array<int32_t> TestOverrideController::GetOriginalClips() const
{
    // The cast is needed because the resolver takes a non-const controller. A null result turns
    // into an empty list, which makes IsOriginal reject every clip.
    RuntimeAnimatorController* plain = ResolvePlainController(const_cast<TestOverrideController*>(this));
    return plain != nullptr ? plain->GetAnimationClips() : dynamic_array<int32_t>();
}

// Keeps the length and order of the originals. With originals {10, 11} and 10 overridden by 20 the
// result is {20, 11}, where CollectReferencedClips gives {20, 0}.
dynamic_array<int32_t> TestOverrideController::GetAnimationClips() const
{
    dynamic_array<int32_t> clips = GetOriginalClips();
    for (int32_t& clip : clips)
        if (const int32_t overridden = OverrideOf(*this, clip))
            clip = overridden;
    return clips;
}

dynamic_array<int32_t> TestOverrideController::CollectReferencedClips() const
{
    dynamic_array<int32_t> clips = GetOriginalClips();
    for (int32_t& clip : clips)
        clip = OverrideOf(*this, clip);
    return clips;
}

const AnimatorOverrideControllerOperations& TestOverrideControllerOperations()
{
    // The initialisers are positional, so their order must match the members of the struct. Being
    // static, the table stays valid after the return.
    static const AnimatorOverrideControllerOperations operations{&CreateTestOverride, &IsTestOverride, &GetTestController,
        &SetTestController, &GetTestClipByName, &SetTestClipByName, &GetTestClip, &SetTestClip, &SendTestNotification,
        &GetTestOriginalClip, &GetTestOverrideClip, &GetTestOriginalClipCount};
    return operations;
}
