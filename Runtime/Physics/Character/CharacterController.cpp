#include "Runtime/Physics/Character/CharacterController.h"

#include <cmath>
#include <type_traits>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Messages/ModuleMessages.h"
#include "Runtime/Objects/Messages/RootMotionData.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/FlaggedNodeTransfer.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(CharacterController, 143, &CharacterController::InitializeClass, nullptr, nullptr)

namespace
{
constexpr float kControllerSmallestSize = 1e-5f;
constexpr float kControllerPi = 3.1415927f;

void HandleControllerRootMotion(Object* receiver, int32_t, MessageData* data)
{
    if (auto* motion = data != nullptr ? data->GetValue<RootMotionData*>() : nullptr)
        static_cast<CharacterController*>(receiver)->ApplyRootMotion(*motion);
}

float ControllerFrameDelta()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}

float ControllerGravity()
{
    const PhysicsManager* manager = GetPhysicsManagerIfExists();
    return manager != nullptr ? manager->GetGravity().y : 0.0f;
}
} // namespace

CharacterController::CharacterController(MemLabelIdentifier label, ObjectCreationMode mode) : Collider(label, mode) {}

void CharacterController::InitializeClass()
{
    GetMessageHandlerTable().RegisterHandler(*GetClassTypeRecord(), g_OnAnimatorMoveBuiltinMessage, &HandleControllerRootMotion, nullptr);
}

CharacterController::~CharacterController() = default;

void CharacterController::Reset()
{
    Super::Reset();
    m_MinMoveDistance = 0.001f;
    m_SkinWidth = 0.08f;
    m_SlopeLimit = 45.0f;
    m_StepOffset = 0.3f;
    m_Height = 2.0f;
    m_Radius = 0.3f;
    m_Center = Vector3f();
}

void CharacterController::PostReset()
{
    Super::PostReset();
    Vector3f centre, extent;
    bool staticBatched = false;
    if (GetRendererBounds(centre, extent, staticBatched))
    {
        m_Radius = std::fmax(centre.x + extent.x, centre.z + extent.z);
        m_Height = 2.0f * (centre.y + extent.y);
    }
    else
    {
        m_Radius = 0.5f;
        m_Height = 2.0f;
    }
}

template<class TransferFunction>
void CharacterController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Height, "m_Height");
        transfer.Transfer(m_Radius, "m_Radius");
        transfer.Transfer(m_SlopeLimit, "m_SlopeLimit");
        transfer.Transfer(m_StepOffset, "m_StepOffset");
        transfer.Transfer(m_SkinWidth, "m_SkinWidth");
        transfer.Transfer(m_MinMoveDistance, "m_MinMoveDistance");
        TransferWithNodeFlag(transfer, m_Center, "m_Center", 0x200000);
        if constexpr (std::is_same_v<TransferFunction, TypeCheckedReadTransfer>)
            if (transfer.IsVersionAtMost(1) && m_SlopeLimit > 45.0f)
                m_SlopeLimit = 45.0f;
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(CharacterController)

void CharacterController::ComputeScaledSize(float& radius, float& height) const
{
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    const Vector3f s = transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
    const float across = std::fmax(std::fabs(s.x), std::fabs(s.z));
    radius = std::fmax(across * m_Radius, kControllerSmallestSize);
    height = std::fmax(std::fmax(std::fabs(s.y * m_Height), kControllerSmallestSize) - 2.0f * across * m_Radius, kControllerSmallestSize);
}

bool CharacterController::IsDescriptionValid() const
{
    float radius = 0.0f, height = 0.0f;
    ComputeScaledSize(radius, height);
    float slope = std::cos(m_SlopeLimit * kControllerPi / 180.0f);
    if (slope < 0.0f)
        slope = 0.0f;
    // Every comparison fails for NaN: a setting that is not a number refuses the description.
    return slope >= 0.0f && m_StepOffset >= 0.0f && m_SkinWidth > 0.0f && radius > 0.0f && height > 0.0f &&
           m_StepOffset <= height + 2.0f * radius && std::isfinite(radius) && std::isfinite(height);
}

bool CharacterController::ValidateSettings() const
{
    const int32_t context = GetInstanceID();
    bool valid = true;
    if (m_SlopeLimit > 90.0f)
    {
        ReportLogEntry("Slope Limit must be smaller than 90 degrees.", 0, "", 0, kLogModeError, context);
        valid = false;
    }
    if (m_SlopeLimit < 0.0f)
    {
        ReportLogEntry("Slope Limit should be positive or zero, clamping to zero.", 0, "", 0, kLogModeWarning, context);
        valid = false;
    }
    if (m_SkinWidth <= 0.0f)
    {
        ReportLogEntry("Skin Width must be positive.", 0, "", 0, kLogModeError, context);
        valid = false;
    }
    if (m_StepOffset <= 0.0f)
    {
        ReportLogEntry("Step Offset must be positive.", 0, "", 0, kLogModeError, context);
        valid = false;
    }
    float radius = 0.0f, height = 0.0f;
    ComputeScaledSize(radius, height);
    if (m_StepOffset > 2.0f * radius + height)
    {
        const core::string text = FormatString("Step Offset must be less or equal to %g + %g * 2", height, radius);
        ReportLogEntry(text.c_str(), 0, "", 0, kLogModeError, context);
        return false;
    }
    return valid;
}

bool CharacterController::BuildGeometry(KitGeometry&)
{
    if (!IsDescriptionValid() && ValidateSettings())
        ReportLogEntry("Uncaught error", 0, "", 0, kLogModeError, GetInstanceID());
    return false;
}

void CharacterController::SetStepOffset(float offset)
{
    if (offset < 0.0f)
    {
        ReportLogEntry("Step offset can't be negative", 0, "", 0, kLogModeError, GetInstanceID());
        offset = 0.0f;
    }
    if (offset > m_Height)
    {
        ReportLogEntry("Step offset can't be greater than the height of the character controller", 0, "", 0, kLogModeError, GetInstanceID());
        offset = m_Height;
    }
    m_StepOffset = offset;
}

void CharacterController::SetSkinWidth(float width)
{
    if (width < 0.0f)
    {
        ReportLogEntry("Skin width can't be negative", 0, "", 0, kLogModeError, GetInstanceID());
        width = 0.0f;
    }
    m_SkinWidth = width;
}

void CharacterController::SetMinMoveDistance(float distance)
{
    m_MinMoveDistance = std::isnan(distance) ? 0.0f : std::fmax(distance, 0.0f);
}

void CharacterController::SetIsTrigger(bool on)
{
    if (on)
        ReportLogEntry("A Character Controller cannot be a trigger.", 0, "", 0, kLogModeError, GetInstanceID());
    Collider::SetIsTrigger(false);
}

uint8_t CharacterController::Move(const Vector3f& motion)
{
    (void)motion;
    // Without a kit controller nothing moves; the kit controller's sweeps and the hit messages
    // come with it.
    return 0;
}

bool CharacterController::SimpleMove(const Vector3f& speed)
{
    const float dt = ControllerFrameDelta();
    m_VerticalSpeed += ControllerGravity() * dt;
    float x = m_LastGroundedSpeed.x;
    float z = m_LastGroundedSpeed.z;
    if (IsGrounded())
    {
        x = speed.x;
        z = speed.z;
        m_LastGroundedSpeed = Vector3f(speed.x, m_VerticalSpeed, speed.z);
    }
    Move(Vector3f(x * dt, m_VerticalSpeed * dt, z * dt));
    return IsGrounded();
}

void CharacterController::ApplyRootMotion(RootMotionData& motion)
{
    if (!GetEnabled())
        return;
    const float dt = ControllerFrameDelta();
    m_VerticalSpeed += ControllerGravity() * dt;
    const float weight = std::isnan(motion.gravityWeight) ? 0.0f : std::fmin(1.0f, std::fmax(0.0f, motion.gravityWeight));
    Vector3f displacement = motion.deltaPosition;
    displacement.y = m_VerticalSpeed * dt * weight + motion.deltaPosition.y * (1.0f - weight);
    Move(displacement);
    if (Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetTransform() : nullptr)
        transform->SetRotation(motion.targetRotation);
    motion.handled = true;
}
