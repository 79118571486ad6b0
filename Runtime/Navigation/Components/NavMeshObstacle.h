#pragma once
// The behaviour that makes its GameObject an obstacle for navigation: a capsule or an oriented box
// placed by the Transform. The crowd steers around it or, with carving, the navigation manager
// cuts its footprint out of the mesh; with carve-only-stationary a moving obstacle is avoided and
// carved again once it has stood still for a while. The component keeps its settings, follows its
// Transform's changes with a small state machine (when must the carved shape be taken in again,
// does it count as moving) and hands out its world-space shape; the manager drives it once per
// frame. Main thread.
#include <cstdint>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Navigation/Carving/CarvedTileBuilder.h" // ObstacleCarveData
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Objects/Types/TypeRecord.h"

inline constexpr PersistentTypeID kNavMeshObstacleClassID = 208;

/// Shapes ("m_Shape").
constexpr int32_t kNavMeshObstacleCapsule = 0;
constexpr int32_t kNavMeshObstacleBox = 1;

/// Change flags: the three Transform parts since the carve pose, and the settings.
constexpr int32_t kObstaclePositionChanged = 1;
constexpr int32_t kObstacleRotationChanged = 2;
constexpr int32_t kObstacleScaleChanged = 4;
constexpr int32_t kObstacleSettingsChanged = 8;
constexpr int32_t kObstacleTransformChanged = kObstaclePositionChanged | kObstacleRotationChanged | kObstacleScaleChanged;

class NavMeshObstacle final : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(NavMeshObstacle, Behaviour)

public:
    NavMeshObstacle(MemLabelIdentifier label, ObjectCreationMode mode);
    ~NavMeshObstacle() override;

    /// The behaviour's fields, then "m_Shape", "m_Extents", "m_MoveThreshold", "m_Carve",
    /// "m_CarveOnlyStationary" (aligned to 4), "m_Center", "m_TimeToStationary" (version 3);
    /// versions 1 ("m_Radius", "m_Height") and 2 ("m_Size") are read into the extents.
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// The behaviour's state, then the settings count as changed.
    void ApplyLoadedState(int32_t mode) override;
    /// A shape other than box is a capsule; extents at least 1e-5, threshold and time at least 0
    /// (NaN takes the bound).
    void CheckConsistency() override;
    void Reset() override;
    /// Fits the size to the renderer.
    void PostReset() override;
    /// "OnDidVelocityChange" while that message is tracked for interest masks.
    uint32_t GetMessageInterestMask() const override;
    /// Registers with the navigation manager and follows the Transform's changes.
    void AddToManager() override;
    void RemoveFromManager() override;

    /// Centre and extents from the renderer's local box, rounded to thousandths (the defaults
    /// without one); "Unknown NavMeshObstacle shape" for a shape other than capsule and box.
    void FitExtents();
    /// The extents scaled by the lossy scale's magnitudes (a capsule's radius by the larger of x and z).
    Vector3f GetWorldExtents() const;
    /// The centre in world space and the world rotation's three axes.
    void GetWorldCenterAndAxes(Vector3f& outCenter, Vector3f& outXAxis, Vector3f& outYAxis, Vector3f& outZAxis) const;
    /// The world-space shape and its bounds, for the carve jobs.
    void FillCarveData(ObstacleCarveData& out) const;
    /// Once per frame before the manager decides carving and crowd membership: takes in changed
    /// settings, moves summed against the carve pose, and the stationary timer.
    void UpdateMotionState(float deltaTime);

    /// The manager's change-dispatch pass: the Transform moved.
    void FlagTransformChanged() { m_ChangeFlags |= kObstacleTransformChanged; }
    void OnVelocityChanged(const Vector3f& velocity) { m_Velocity = velocity; }

    int32_t GetShape() const { return m_Shape; }
    /// A different shape is stored as given and fitted.
    void SetShape(int32_t shape);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    const Vector3f& GetExtents() const { return m_Extents; }
    void SetExtents(const Vector3f& extents);
    /// Extents x and z (at least 1e-5).
    void SetRadius(float radius);
    /// Extents y: half the height (at least 1e-5).
    void SetHeight(float height);
    bool GetCarving() const { return m_Carve; }
    void SetCarving(bool carve);
    bool GetCarveOnlyStationary() const { return m_CarveOnlyStationary; }
    void SetCarveOnlyStationary(bool value);
    float GetMoveThreshold() const { return m_MoveThreshold; }
    void SetMoveThreshold(float threshold) { m_MoveThreshold = threshold; }
    float GetTimeToStationary() const { return m_TimeToStationary; }
    void SetTimeToStationary(float seconds) { m_TimeToStationary = seconds; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    void SetVelocity(const Vector3f& velocity) { m_Velocity = velocity; }

    bool IsMoving() const { return m_Moving != 0; }
    int32_t GetCarveVersion() const { return m_CarveVersion; }
    int32_t GetChangeFlags() const { return m_ChangeFlags; }
    float GetStationaryTime() const { return m_StationaryTime; }
    /// The slot in the manager's obstacle list, -1 while not registered.
    int32_t GetManagerIndex() const { return m_ManagerIndex; }
    void SetManagerIndex(int32_t index) { m_ManagerIndex = index; }

    /// The change-dispatch system of the obstacles' Transforms (position, rotation and scale); -1
    /// before class initialisation and after its clean-up.
    static int32_t GetObstacleTransformSystem();
    /// Registers the system and the "OnDidVelocityChange" handler (the message handler table is
    /// ready when classes initialise).
    static void InitializeClass();
    /// The system alone.
    static void InitializeTransformSystem();
    static void CleanupClass();

private:
    void RecordCarvePose();
    bool HasMovedFromCarvePose(float threshold) const;
    void SetTransformInterest(bool interested);

    int32_t m_ManagerIndex = -1;
    int32_t m_Shape = kNavMeshObstacleBox;
    Vector3f m_Center;
    Vector3f m_Extents{0.5f, 1.0f, 0.5f};
    bool m_Carve = false;
    bool m_CarveOnlyStationary = true;
    float m_MoveThreshold = 0.1f;
    float m_TimeToStationary = 0.5f;
    Vector3f m_Velocity;
    Vector3f m_CarvePosition;
    Quaternionf m_CarveRotation = Quaternionf::kIdentity;
    Vector3f m_CarveScale{1.0f, 1.0f, 1.0f};
    float m_CarveExtentSqr = 0.0f;
    int32_t m_ChangeFlags = kObstacleSettingsChanged;
    int32_t m_Moving = 0;
    float m_StationaryTime = 0.0f;
    int32_t m_CarveVersion = 0;
};

/// Registers class 208 with its factory and class callbacks; the navigation module's registration
/// calls it.
void RegisterNavMeshObstacleClass();
