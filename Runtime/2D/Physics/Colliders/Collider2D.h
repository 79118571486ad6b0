#pragma once
// The base of every 2D collider component (class 53, abstract). It holds what all colliders share
// (material, offset, density, trigger, effector and composite use), chooses the solver body the
// collider's geometry belongs to (its own Rigidbody2D, the nearest active ancestor's, or the
// manager's static ground body) with the matrix from collider space into that body's space, and
// turns the shapes a subclass builds into fixtures on that body. A subclass only describes
// geometry (CreateShapes); creation, destruction, material values and error state live here.
//
// Every fixture in GetShapes() carries this collider as its owner, all on one body. The manager
// compares GetBodyMatrix() and GetBodyScale() with a fresh FindAttachedBody and the body
// Transform's scale to decide which colliders rebuild when Transforms change. Main thread only.
#include <cstdint>

#include "Runtime/2D/Physics/Colliders/IntegerPaths2D.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"

struct AABB;
class CompositeCollider2D;
class Physics2DContactMap;
class Polygon2D;
class Rigidbody2D;
struct QueryFilter2D;
struct RaycastHit2D;
struct MessageData;

namespace solver2d
{
class b2Body;
class b2Fixture;
class b2Shape;
class SmallBlockPool;
} // namespace solver2d

/// The shapes a subclass builds, in body space, taken from the world's pool.
using Collider2DShapeList = dynamic_array<solver2d::b2Shape*>;

/// Why DestroyShapes runs: what follows decides whether contacts survive and are reported.
enum Collider2DDestroyMode : int32_t
{
    /// A rebuild follows: contact records survive without exit or enter reports.
    kCollider2DDestroyForRebuild = 0,
    /// The GameObject is deactivated or destroyed; the composite link is dropped.
    kCollider2DDestroyForDeactivation = 1,
    kCollider2DDestroyForDisable = 2,
    /// A rebuild on another body than the excluded Rigidbody2D.
    kCollider2DDestroyForRebuildExcluding = 3,
};

/// The result of the last shape creation.
enum Collider2DErrorState : int32_t
{
    kCollider2DErrorNone = 0,
    /// The geometry gave no usable shape: no fixture exists.
    kCollider2DErrorNothingUsable = 1,
    /// Some pieces were dropped.
    kCollider2DErrorPiecesDropped = 2,
};

class Collider2D : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(Collider2D, Behaviour)

public:
    static constexpr float kMaxDensity = 1000000.0f;
    /// The offset's range on each axis, as positions elsewhere: a finite offset beyond it overflows
    /// the solver's mass and centroid sums into NaN.
    static constexpr float kMaxOffset = 1000000.0f;
    /// Friction and bounciness when no material of the chain resolves.
    static constexpr float kFallbackFriction = 0.4f;
    static constexpr float kFallbackBounciness = 0.0f;

    Collider2D(MemLabelIdentifier label, ObjectCreationMode mode);
    /// The fixtures must be gone already (Deactivate or DestroyShapes).
    ~Collider2D() override;

    /// The handlers of "OnLayersChanged", "OnDidAddComponent", "OnDidRemoveComponent",
    /// "OnSetPolygon2D", "OnCompositeColliderAdded" and "OnCompositeColliderRemoved" (the class
    /// initialisation of the 2D physics module).
    static void InitializeClass();
    static void CleanupClass();

    void Reset() override { ResetBase(); }
    /// The six serialized fields to their defaults; Behaviour fields untouched.
    void ResetBase();
    /// Density into [0, 1000000], a non-finite offset to (0, 0), composite use cleared for a
    /// collider that cannot be composited.
    void CheckConsistency() override;
    /// Joins or leaves the manager, then builds (load, creation, activation) as the mode says.
    void ApplyLoadedState(int32_t mode) override;
    /// DestroyShapes(1), reporting unless the GameObject is being destroyed (mode 2); forgets the
    /// collider's ignored pairs.
    void Deactivate(int32_t deactivationMode) override;
    /// Disabling destroys the fixtures (mode 2); enabling on an active GameObject builds them.
    void SetEnabled(bool value) override;
    /// The manager's per-GameObject collider count; no shape is made or destroyed here.
    void AddToManager() override;
    void RemoveFromManager() override;

    /// The Behaviour fields, "m_Density", "m_Material", "m_IsTrigger", "m_UsedByEffector",
    /// "m_UsedByComposite", aligned, "m_Offset". No version of its own.
    QUELT_DECLARE_OBJECT_TRANSFERS

    // Operations the subclasses override, in this order.

    /// Removes the fixtures from their body (see Collider2DDestroyMode).
    virtual void DestroyShapes(int32_t mode, bool reportFlag);
    /// Destroys and builds again, never on `excluded`.
    virtual void RecreateShapes(const Rigidbody2D* excluded);
    /// The offset kept in range first (non-finite: (0, 0); each axis within +-1,000,000); then a
    /// change of at most 0.00001 does nothing, otherwise it is stored and the shapes rebuilt.
    virtual void SetOffset(const Vector2f& offset);
    /// 0 cannot be composited, 1 gives solver shapes to a composite, 2 gives integer paths.
    virtual int32_t GetCompositeCapability() const = 0;
    /// Appends newly pooled shapes in body space; false (with errorState set) when nothing is usable.
    virtual bool CreateShapes(Collider2DShapeList& shapes, const Matrix4x4f& colliderToBody) = 0;
    /// Appends the geometry as integer paths in body space for a composite; nothing here.
    virtual bool GetCompositePaths(IntPaths2D& paths, const Matrix4x4f& colliderToBody)
    {
        (void)paths;
        (void)colliderToBody;
        return false;
    }
    /// The "OnSetPolygon2D" handler's work; nothing here.
    virtual void SetPolygonPath(const Polygon2D& polygon) { (void)polygon; }

    // Geometry and body.

    /// The body the geometry belongs to and the collider-to-body matrix: the own Rigidbody2D's
    /// (scale, shear and tilt only), else the nearest usable ancestor's (its inverse pose times the
    /// collider's world matrix), else the ground body with the world matrix. Null body only while
    /// there is no world.
    void FindAttachedBody(const Rigidbody2D* excluded, solver2d::b2Body*& body, Matrix4x4f& matrix) const;
    /// Builds the fixtures on the body FindAttachedBody finds; true when something was built.
    /// Expects no fixtures.
    bool CreateFixtures(const Rigidbody2D* excluded);
    /// Appends one fixture per shape (made as CreateFixtures makes them) on the body of the first
    /// fixture, else on the attached Rigidbody2D's body, else on the ground; the caller keeps the
    /// shapes. The body matrix and scale stay as they are.
    void AddShapes(const Collider2DShapeList& shapes, bool recomputeMass);
    /// Detaches fixtures first..last (inclusive), keeping the order of the rest.
    void RemoveShapeRange(int32_t first, int32_t last, bool recomputeMass);
    /// The body of the first fixture; null without fixtures.
    solver2d::b2Body* GetBody() const;
    /// The owner of the first fixture's body; otherwise, with `searchHierarchy`, the Rigidbody2D of
    /// the GameObject or of its nearest ancestor that has one (no activity check).
    Rigidbody2D* GetAttachedRigidbody(bool searchHierarchy) const;
    /// Re-evaluates the body after a Transform hierarchy change.
    void ReattachToBody();
    /// The Rigidbody2D changed: leaves the composite, finds the one of `rigidbody` and rebuilds
    /// when enabled.
    void RefreshComposite(Rigidbody2D* rigidbody);
    /// The composite on the GameObject of `rigidbody` (none given: the attached one); null for a
    /// collider that cannot be composited, for a composite itself and without a body.
    CompositeCollider2D* FindComposite(Rigidbody2D* rigidbody) const;
    /// The composite this collider may feed (on its body's GameObject); null when none, or when it
    /// was destroyed meanwhile.
    CompositeCollider2D* GetComposite() const;
    /// Composite use is set, a composite is linked and this collider holds an entry in it.
    bool IsInComposite() const;
    /// Every fixture re-filters at the next step; the first fixture's body wakes.
    void RefilterShapes();
    /// Wakes both bodies of every contact of the first fixture's body, except kept-disabled ones.
    void WakeTouchingBodies();
    /// The collider's material, else its Rigidbody2D's, else the settings' default; else 0.4 and 0.
    void GetMaterialProperties(float& friction, float& bounciness) const;
    /// Copies the material chain's values into the existing fixtures.
    void ApplyMaterial();

    /// Rebuilds when it changes: the fixtures become sensors or solid.
    void SetIsTrigger(bool isTrigger);
    /// Stores the reference and copies the chain's values into the existing fixtures.
    void SetMaterial(int32_t materialInstanceID);
    /// Only on a dynamic body with automatic mass: clamped into [0, 1000000] (NaN: 1), written into
    /// every fixture and the body's mass recomputed; otherwise a warning and nothing changes.
    void SetDensity(float density);
    /// Stored only: the effectors read it when they run.
    void SetUsedByEffector(bool usedByEffector) { m_UsedByEffector = usedByEffector; }

    // Script-facing operations (Collider2DScriptOperations.cpp).

    /// A collider that can be composited stores the value and rebuilds even when it is unchanged;
    /// any other logs an error naming its class and object and keeps the field.
    void SetUsedByComposite(bool usedByComposite);
    /// Writes the density rule's value into every fixture (the collider's density only for a
    /// dynamic `rigidbody` with automatic mass, else 1); the caller recomputes the mass.
    void ApplyDensity(const Rigidbody2D* rigidbody);
    /// The first fixture's value, else the material chain's.
    float GetFriction() const;
    float GetBounciness() const;
    /// The union of every fixture's shape bounds (without the skin) at the first fixture's body
    /// pose, at the Transform's z; without fixtures a zero-extent box at the Transform position.
    /// Synchronises pending Transform changes first when the settings ask for it.
    void GetBounds(Vector3f& center, Vector3f& extent) const;
    /// The same union as corners; false (outputs untouched) without fixtures. No synchronisation.
    bool GetShapeBounds(Vector2f& min, Vector2f& max) const;
    /// Whether this collider touches `other` (optionally passing the filter); false for null or
    /// this collider itself, with no look-up.
    bool IsTouching(const Collider2D* other) const;
    bool IsTouching(const Collider2D* other, const QueryFilter2D& filter) const;
    /// Any touching contact of this collider that passes the filter.
    bool IsTouching(const QueryFilter2D& filter) const;
    /// Whether a fixture's shape contains the world point at its body's pose.
    bool OverlapPoint(const Vector2f& point) const;
    /// A ray from the offset point in world space along `direction`, never reporting this
    /// collider, with the start test on: at most `maximum` hits into `output`. A `maximum` of 0
    /// answers 0 without touching the world; a collider without fixtures still casts.
    int32_t Raycast(const Vector2f& direction, const QueryFilter2D& filter, RaycastHit2D* output, int32_t maximum,
        float distance);
    /// This collider's shapes cast along `direction`: at most `maximum` hits; 0 without fixtures.
    int32_t Cast(const Vector2f& direction, const QueryFilter2D& filter, bool ignoreSiblingColliders, RaycastHit2D* output,
        int32_t maximum, float distance);

    // Fields.

    int32_t GetMaterial() const { return m_Material; }
    const Vector2f& GetOffset() const { return m_Offset; }
    float GetDensity() const { return m_Density; }
    bool IsTrigger() const { return m_IsTrigger; }
    bool GetUsedByEffector() const { return m_UsedByEffector; }
    bool GetUsedByComposite() const { return m_UsedByComposite; }
    int32_t GetErrorState() const { return m_ErrorState; }
    const dynamic_array<solver2d::b2Fixture*>& GetShapes() const { return m_Shapes; }
    const Matrix4x4f& GetBodyMatrix() const { return m_BodyMatrix; }
    const Vector3f& GetBodyScale() const { return m_BodyScale; }
    /// The effector component of the GameObject (an Effector2D), kept up to date by messages.
    Component* GetEffector() const { return m_Effector; }

    /// The collider that owns a fixture made here; null for a fixture without one.
    static Collider2D* FromFixture(const solver2d::b2Fixture* fixture);
    /// Enabled, on a GameObject that is active in the hierarchy.
    bool IsActiveAndEnabledInHierarchy() const;

    /// The pool shapes are taken from: the manager's world's; null without a world.
    static solver2d::SmallBlockPool* GetShapePool();

protected:
    void SetErrorState(int32_t state) { m_ErrorState = state; }
    /// The offset as loaded by an older version (renamed field), kept in range as SetOffset keeps
    /// it.
    void SetLoadedOffset(const Vector2f& offset);
    /// Builds the fixtures after clearing the error state, when active and enabled.
    void CreateFixturesIfActive();
    /// The pool a subclass's CreateShapes takes its shapes from; null (build nothing) while the
    /// GameObject is missing or inactive in the hierarchy, or without a world.
    solver2d::SmallBlockPool* GetShapePoolIfActive() const;
    /// The world bounds of the GameObject's renderers that a reset collider fits itself to; false
    /// without a GameObject or when the renderers have no bounds (the zero box).
    bool GetRendererBoundsToFit(AABB& bounds);

    int32_t m_Material = 0;
    Vector2f m_Offset;
    float m_Density = 1.0f;
    bool m_IsTrigger = false;
    bool m_UsedByEffector = false;
    bool m_UsedByComposite = false;

private:
    static void HandleLayersChanged(Object* receiver, int32_t, MessageData* data);
    static void HandleDidAddComponent(Object* receiver, int32_t, MessageData* data);
    static void HandleDidRemoveComponent(Object* receiver, int32_t, MessageData* data);
    static void HandleSetPolygon2D(Object* receiver, int32_t, MessageData* data);
    static void HandleCompositeColliderAdded(Object* receiver, int32_t, MessageData* data);
    static void HandleCompositeColliderRemoved(Object* receiver, int32_t, MessageData* data);
    // The answer to a composite arriving (`added`) or leaving.
    void OnCompositeChanged(CompositeCollider2D& composite, bool added);
    void SetComposite(const CompositeCollider2D* composite);
    void ReleaseShapeArray();
    // The manager's contact records of this collider.
    void PrepareContactsForRebuild();
    void ProcessOwnContacts(bool report);
    void ForgetOwnContacts();
    /// Appends fixtures of `shapes` on `body` with the material chain, density rule and trigger flag.
    void AttachFixtures(solver2d::b2Body& body, const Collider2DShapeList& shapes);
    static Physics2DContactMap* GetContactMap();

    int32_t m_ErrorState = kCollider2DErrorNone;
    dynamic_array<solver2d::b2Fixture*> m_Shapes;
    Matrix4x4f m_BodyMatrix;
    Vector3f m_BodyScale;
    Component* m_Effector = nullptr;
    // The composite by instance ID: a composite destroyed with its GameObject does not tell its
    // contributors, so a pointer could outlive it.
    int32_t m_CompositeID = 0;
};
