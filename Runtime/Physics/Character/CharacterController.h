#pragma once
// The component that moves a character as a kinematic capsule (class 143, base Collider): its
// settings and their checks, the scaled capsule, the fall speed that SimpleMove builds up, and
// the collision flags and velocity of the last move.
//
// The kit controller (the capsule that sweeps and slides) is made from these settings by the
// scene's controller manager; the component takes its capsule as its shape. Without one (inactive,
// disabled, or its creation refused) Move answers 0 and leaves the Transform alone. Main thread.
#include <cstdint>

#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"
#include "Runtime/Physics/Colliders/Collider.h"
#include "Runtime/Physics/Kit/KitSceneQuery.h"

class CharacterController;
class KitController;
class KitControllerManager;
struct KitCapsuleControllerDesc;
struct RootMotionData;

/// What a controller's move may hit: never its own capsule, the layers that do not collide with
/// its own, colliders it ignores, or colliders on its own Transform or below it.
class CharacterControllerQueryFilter final : public KitQueryFilterCallback
{
public:
    explicit CharacterControllerQueryFilter(const CharacterController& owner) : m_Owner(owner) {}
    KitQueryHitType PreFilter(const KitFilterData& queryData, const KitShape& shape, const KitActor& actor) override;
    KitQueryHitType PostFilter(const KitFilterData&, const KitQueryHit&) override { return kKitQueryHitBlock; }

    const KitShape* m_OwnShape = nullptr;

private:
    const CharacterController& m_Owner;
};

/// Collision flags of a move.
enum ControllerCollisionFlags : uint8_t
{
    kControllerCollidedSides = 1,
    kControllerCollidedAbove = 2,
    kControllerCollidedBelow = 4,
};

class CharacterController : public Collider
{
    QUELT_DECLARE_OBJECT_CLASS(CharacterController, Collider)

public:
    CharacterController(MemLabelIdentifier label, ObjectCreationMode mode);
    ~CharacterController() override;

    /// The class-initialise callback: "OnAnimatorMoveBuiltin" runs ApplyRootMotion. Needs the
    /// message table numbered and not yet built (engine start-up).
    static void InitializeClass();

    /// Height 2, radius 0.3, slope 45, step 0.3, skin 0.08, minimum move 0.001, centre 0.
    void Reset() override;
    /// Fits the capsule to the renderer's bounds; without any, radius 0.5 and height 2.
    void PostReset() override;
    /// An active controller makes its kit controller again from the loaded settings.
    void ApplyLoadedState(int32_t mode) override;

    /// The Collider fields, then "m_Height", "m_Radius", "m_SlopeLimit", "m_StepOffset",
    /// "m_SkinWidth", "m_MinMoveDistance", "m_Center"; version 2 (older slopes are at most 45).
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// The controller's flags; 0 without a kit controller (the Transform stays).
    uint8_t Move(const Vector3f& motion);
    /// Moves at `speed` horizontally (the last grounded speed while airborne) and falls under
    /// gravity; whether the move ended grounded.
    bool SimpleMove(const Vector3f& speed);
    /// An enabled controller moves by the animation's delta, its vertical part blended with the
    /// fall speed by the gravity weight, takes the root's rotation and marks the motion handled.
    void ApplyRootMotion(RootMotionData& motion);
    bool IsGrounded() const { return (m_CollisionFlags & kControllerCollidedBelow) != 0; }
    uint8_t GetCollisionFlags() const { return m_CollisionFlags; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    float GetVerticalSpeed() const { return m_VerticalSpeed; }
    bool HasKitController() const { return m_KitController != nullptr; }
    KitController* GetKitController() const { return m_KitController; }

    float GetRadius() const { return m_Radius; }
    float GetHeight() const { return m_Height; }
    const Vector3f& GetCenter() const { return m_Center; }
    float GetSlopeLimit() const { return m_SlopeLimit; }
    float GetStepOffset() const { return m_StepOffset; }
    float GetSkinWidth() const { return m_SkinWidth; }
    float GetMinMoveDistance() const { return m_MinMoveDistance; }
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    bool GetEnableOverlapRecovery() const { return m_EnableOverlapRecovery; }
    /// Any value is stored (a bad size is refused at the next creation); a live kit controller
    /// takes the scaled size.
    void SetRadius(float radius);
    void SetHeight(float height);
    /// A live kit controller moves to the new centre.
    void SetCenter(const Vector3f& center);
    /// A live kit controller is made again.
    void SetSlopeLimit(float degrees);
    /// Negative: "Step offset can't be negative" and 0; above the height: "Step offset can't be
    /// greater than the height of the character controller" and the height.
    void SetStepOffset(float offset);
    /// Negative: an error and 0.
    void SetSkinWidth(float width);
    void SetMinMoveDistance(float distance);
    /// With a kit controller, its capsule pairs with nothing while off.
    void SetDetectCollisions(bool on);
    /// The scene's controller manager takes it: it holds for every controller.
    void SetEnableOverlapRecovery(bool on);

    /// The capsule the kit receives: radius r and cylinder height h (its total height h + 2r).
    void ComputeScaledSize(float& radius, float& height) const;
    /// Logs what makes the settings invalid, in order; true when nothing is wrong.
    bool ValidateSettings() const;
    /// The kit's test of a controller description made from the settings.
    bool IsDescriptionValid() const;

    /// Releases the kit controller, which takes its capsule with it.
    void DestroyShape() override;
    /// A live kit controller takes the scaled radius, then the scaled height.
    void ScaleChanged() override;
    /// A Transform moved away from the kit controller (more than 1e-5 on an axis) places it there
    /// without collision and ends the fall.
    void TransformChanged() override;

protected:
    /// Creation: the kit controller from the settings, or, when the kit's validity test refuses
    /// them, the settings' messages ("Uncaught error" when none applies). It makes its own capsule,
    /// so the base builds no shape (the answer is always false).
    bool BuildGeometry(KitGeometry& geometry) override;
    /// A controller is never a trigger: true logs "A Character Controller cannot be a trigger."
    /// (through the base's setter too, as scripts reach it).
    bool AcceptsIsTrigger(bool on) override;

private:
    void FillDescription(KitCapsuleControllerDesc& desc) const;
    void CreateController();
    Vector3f WorldCentre() const;
    void ApplyScaledSize();

    /// Places the kit controller at `centre` and remembers it as where the Transform put it.
    void PlaceKitController(const Vector3f& centre);

    KitController* m_KitController = nullptr;
    CharacterControllerQueryFilter m_QueryFilter{*this};
    /// The capsule centre the Transform gave when the kit controller was last placed or moved:
    /// the Transform has moved only when its centre leaves this one. (Far from the origin the
    /// Transform's floats alone lie more than the tolerance from the kit's doubles.)
    Vector3f m_PlacedCentre;
    float m_MinMoveDistance = 0.001f;
    float m_SkinWidth = 0.08f;
    float m_SlopeLimit = 45.0f;
    float m_StepOffset = 0.3f;
    float m_Height = 2.0f;
    float m_Radius = 0.3f;
    Vector3f m_Center;
    bool m_DetectCollisions = true;
    float m_VerticalSpeed = 0.0f;
    Vector3f m_Velocity;
    Vector3f m_LastGroundedSpeed;
    uint8_t m_CollisionFlags = 0;
    double m_LastMoveTime = 0.0;
    bool m_EnableOverlapRecovery = true;
};

/// The scene's controller manager: made with the physics scene and released before it (its
/// controllers' components lose their kit controllers then).
void CreateCharacterControllerManager();
void ReleaseCharacterControllerManager();
KitControllerManager* GetCharacterControllerManager();
