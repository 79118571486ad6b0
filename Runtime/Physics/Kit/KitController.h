#pragma once
// The kit's character controller: a kinematic capsule body of the scene that other bodies collide
// with, moved by sweeps of the scene (up by the step, sideways with sliding along what it meets,
// down by the step and the fall) that keep the contact offset between the capsule and the world.
// Its position is kept in double precision. Controllers are made and released by their scene's
// controller manager (KitControllerManager.h). Main thread, never during a step (refused then).
#include <cstdint>

#include "Runtime/Physics/Kit/KitSceneQuery.h"
#include "Runtime/Physics/Kit/KitTypes.h"

class KitActor;
class KitController;
class KitControllerManager;
class KitMaterial;
class KitRigidDynamic;
class KitShape;

/// What a move met.
enum KitControllerCollisionFlags : uint8_t
{
    kKitControllerCollisionSides = 1,
    kKitControllerCollisionUp = 2,
    kKitControllerCollisionDown = 4,
};

/// One hit of a move's sweeps.
struct KitControllerHit
{
    /// The controller that moved.
    KitController* controller = nullptr;
    double worldPos[3] = {0.0, 0.0, 0.0};
    Vector3f worldNormal;
    /// The direction and length of the sweep that met it.
    Vector3f dir;
    float length = 0.0f;
};

struct KitControllerShapeHit : KitControllerHit
{
    KitShape* shape = nullptr;
    KitActor* actor = nullptr;
    /// The source triangle of a triangle mesh, else −1.
    int32_t triangleIndex = -1;
};

struct KitControllerPairHit : KitControllerHit
{
    KitController* other = nullptr;
};

/// Hears a move's hits, in sweep order, once the move has placed the controller.
class KitControllerHitReport
{
public:
    virtual void OnShapeHit(const KitControllerShapeHit& hit) = 0;
    virtual void OnControllerHit(const KitControllerPairHit& hit) = 0;

protected:
    ~KitControllerHitReport() = default;
};

/// Whether two controllers collide (asked during moves).
class KitControllerFilterCallback
{
public:
    virtual bool Filter(const KitController& a, const KitController& b) = 0;

protected:
    ~KitControllerFilterCallback() = default;
};

/// What a move may hit: the shapes its query filter accepts (static and dynamic actors by the
/// flags, the filter's pre- and post-filter when asked for) and the controllers the controller
/// filter allows (all without one). Trigger shapes are never hit.
struct KitControllerFilters
{
    const KitFilterData* filterData = nullptr;
    KitQueryFilterCallback* filterCallback = nullptr;
    uint16_t filterFlags = kKitQueryStatic | kKitQueryDynamic | kKitQueryPrefilter;
    KitControllerFilterCallback* controllerFilter = nullptr;
};

/// What a capsule controller is made from.
struct KitCapsuleControllerDesc
{
    /// The capsule's centre.
    double position[3] = {0.0, 0.0, 0.0};
    /// Unit length: the capsule's axis and the direction steps and slopes are measured along.
    Vector3f upDirection = Vector3f(0.0f, 1.0f, 0.0f);
    /// The cosine of the steepest walkable slope.
    float slopeLimit = 0.707f;
    /// Kept between the capsule and the world.
    float contactOffset = 0.1f;
    /// The highest step climbed, measured from the ground to the step's top.
    float stepOffset = 0.5f;
    // Stored and answered.
    float density = 10.0f;
    float scaleCoefficient = 0.8f;
    float volumeGrowth = 1.5f;
    KitControllerHitReport* reportCallback = nullptr;
    /// Stored and answered: a controller always goes with its manager.
    bool releasedWithManager = true;
    KitMaterial* material = nullptr;
    void* userData = nullptr;
    float radius = 0.0f;
    /// The height of the cylinder between the two half spheres.
    float height = 0.0f;
    /// Stored and answered (1: climbing held to the step offset, which the layer always does).
    int32_t stepClimbing = 0;

    /// Positive sizes and contact offset within the sizes simulated (1e6 m), steps and slopes not
    /// negative, the stored factors in range, a material, a step no higher than the capsule, and
    /// finite values.
    bool IsValid() const;
};

class KitController
{
public:
    /// Moves by `displacement`: passes shorter than `minDistance` are not made. `elapsedTime` is
    /// the time since the last move (stored). The hits go to the report callback before the
    /// answer. Refused (0, reported) while the scene steps or for a displacement that is not
    /// finite.
    uint8_t Move(const Vector3f& displacement, float minDistance, float elapsedTime, const KitControllerFilters& filters);

    /// The capsule's centre.
    void GetPosition(double position[3]) const;
    /// Puts the capsule there without collision; false (reported) for a position that is not
    /// finite.
    bool SetPosition(const double position[3]);

    float GetRadius() const { return m_Radius; }
    float GetHeight() const { return m_Height; }
    /// Both keep the centre; refused (false, reported) unless positive and within the sizes
    /// simulated (1e6 m).
    bool SetRadius(float radius);
    bool SetHeight(float height);
    float GetStepOffset() const { return m_StepOffset; }
    void SetStepOffset(float offset);
    float GetContactOffset() const { return m_ContactOffset; }
    void SetContactOffset(float offset);
    float GetSlopeLimit() const { return m_SlopeLimit; }
    void SetSlopeLimit(float cosine);
    const Vector3f& GetUpDirection() const { return m_Up; }
    const KitCapsuleControllerDesc& GetDesc() const { return m_Desc; }
    uint8_t GetCollisionFlags() const { return m_CollisionFlags; }
    float GetLastElapsedTime() const { return m_ElapsedTime; }

    KitRigidDynamic* GetActor() const { return m_Actor; }
    KitShape* GetShape() const { return m_Shape; }
    KitControllerManager& GetManager() const { return m_Manager; }
    void* GetUserData() const { return m_Desc.userData; }

    /// Takes the capsule out of the scene and frees the controller.
    void Release();

private:
    friend class KitControllerManager;
    struct SweepHit;
    struct Pass;

    KitController(KitControllerManager& manager, const KitCapsuleControllerDesc& desc);
    ~KitController();
    bool Build();
    KitTransform CapsulePose() const;
    KitGeometry CapsuleGeometry() const;
    /// The capsule's body to the controller's position; with `bounds`, the broadphase hears of it.
    void PlaceActor(bool bounds = true);
    bool Sweep(const Vector3f& direction, float distance, const KitControllerFilters& filters, SweepHit& hit) const;
    void Advance(const Vector3f& direction, float distance);
    uint8_t RunPasses(Pass& pass, const KitControllerFilters& filters);
    bool IsWalkable(const SweepHit& hit) const;
    bool IsStepAllowed(const Pass& pass, const double start[3]) const;
    bool Resize(float& size, float value, const char* refusal);
    void RecoverFromOverlaps(const KitControllerFilters& filters);
    void Record(const SweepHit& hit, const Vector3f& direction, float length, Pass& pass);
    void Report(const Pass& pass);

    KitControllerManager& m_Manager;
    KitCapsuleControllerDesc m_Desc;
    KitRigidDynamic* m_Actor = nullptr;
    KitShape* m_Shape = nullptr;
    double m_Position[3] = {0.0, 0.0, 0.0};
    Vector3f m_Up = Vector3f(0.0f, 1.0f, 0.0f);
    Quaternionf m_Orientation;
    float m_Radius = 0.0f;
    float m_Height = 0.0f;
    float m_StepOffset = 0.0f;
    float m_ContactOffset = 0.0f;
    float m_SlopeLimit = 0.0f;
    float m_ElapsedTime = 0.0f;
    uint8_t m_CollisionFlags = 0;
};
