/*
 * Turns a collider's settings and a subclass's geometry into fixtures on a solver body, and keeps
 * the two in step as components, Transforms and composites change. A build runs through
 * CreateFixtures: FindAttachedBody picks the body and the matrix, the subclass supplies shapes or
 * paths, and these become fixtures or go to a linked composite. Most geometric changes destroy and
 * build again, while material, density and layer changes patch the existing fixtures. The first
 * entry of m_Shapes tells which body is in use, so the body must be read before that list is
 * emptied.
 */
#include "Runtime/2D/Physics/Colliders/Collider2D.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/CompositeCollider2D.h"
#include "Runtime/2D/Physics/Contacts/Physics2DContactMap.h"
#include "Runtime/2D/Physics/Filtering/IgnoredColliderPairs.h"
#include "Runtime/2D/Physics/Manager/Physics2DManager.h"
#include "Runtime/2D/Physics/Materials/PhysicsMaterial2D.h"
#include "Runtime/2D/Physics/Physics2DSettings.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"
#include "Runtime/2D/Solver/Dynamics/PairContact.h"
#include "Runtime/2D/Solver/Dynamics/PhysicsWorld.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Polygons/Polygon2D.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassCatalogue.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Serialization/FieldTypes/Vector2Transfer.h"
#include "Runtime/Serialization/FlaggedNodeTransfer.h"

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(Collider2D, 53)

namespace
{
constexpr PersistentTypeID kColliderEffector2DClassID = 248;
constexpr uint32_t kColliderCompositeMetaFlags = 0x800000;
constexpr uint32_t kColliderVectorNodeMetaFlag = 0x200000;
constexpr float kColliderOffsetTolerance = 0.00001f;
// The solver's default filter: layers, ignored pairs and effectors are the pair filter's to decide.
constexpr solver2d::b2CollisionFilter kColliderFixtureFilter = {1, 0xFFFF, 0};

// Names the reference type under which Transfer stores m_Material, which the class itself holds as
// a bare instance ID.
struct Collider2DMaterialReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<PhysicsMaterial2D>";
};

bool IsColliderEffectorComponent(const Object* object)
{
    // The class is found by its number in the catalogue, so this works without the effector's own
    // type. If the catalogue has no record for it, no object counts as an effector.
    const TypeRecord* effector = GetClassCatalogueRecord(kColliderEffector2DClassID);
    return object != nullptr && effector != nullptr && object->IsDerivedFrom(*effector);
}

// No test of activity or of a solver body is made here; a caller that needs a usable body must
// pass the result through IsUsableColliderBody.
Rigidbody2D* ColliderRigidbodyOn(const GameObject* gameObject)
{
    if (gameObject == nullptr)
        return nullptr;
    return static_cast<Rigidbody2D*>(FindComponentOfType(*gameObject, *Rigidbody2D::GetClassTypeRecord()));
}

Rigidbody2D* ColliderOwnerOfBody(const solver2d::b2Body* body)
{
    // Rigid bodies are the only owners of solver bodies in the engine; the ground body has none.
    return body != nullptr && body->m_Owner != nullptr ? static_cast<Rigidbody2D*>(body->m_Owner) : nullptr;
}

// The rotation R(-θ) that removes a Transform's twist about z; tilt about x or y stays behind.
Quaternionf ColliderInverseTwist(const Quaternionf& rotation)
{
    // A twist of π/2 gives half = π/4 and the quaternion (0, 0, -0.707, 0.707), a turn of -π/2
    // about z. The negative sine makes it the inverse.
    const float half = 0.5f * Physics2DAngleOfRotation(rotation);
    return Quaternionf(0.0f, 0.0f, -std::sin(half), std::cos(half));
}

// A Rigidbody2D that fails here does not end the search: FindAttachedBody goes on to the next
// ancestor and at last to the ground body.
bool IsUsableColliderBody(const Rigidbody2D* rigidbody, const Rigidbody2D* excluded)
{
    if (rigidbody == nullptr || rigidbody == excluded || rigidbody->GetBody() == nullptr)
        return false;
    const GameObject* gameObject = rigidbody->GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

// The pool must be the one the shapes were taken from. The list is emptied too, so that no freed
// pointer stays in it.
void FreeColliderShapeList(Collider2DShapeList& shapes, solver2d::SmallBlockPool* pool)
{
    for (solver2d::b2Shape* shape : shapes)
        solver2d::DestroyShape(shape, pool);
    shapes.clear();
}
} // namespace

Collider2D::Collider2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Offset(0.0f, 0.0f), m_Shapes(kMemPhysics2D), m_BodyScale(0.0f, 0.0f, 0.0f)
{
    // Identity is also what DestroyShapes puts back, so a collider that was not built yet and one
    // that was torn down hold the same matrix.
    m_BodyMatrix.SetIdentity();
}

Collider2D::~Collider2D()
{
    // This frees the pointer array alone and detaches nothing. A fixture still on a body at this
    // point would keep an owner pointer to a collider that no longer exists.
    ReleaseShapeArray();
}

void Collider2D::InitializeClass()
{
    MessageHandlerTable& table = GetMessageHandlerTable();
    // This message is registered without a parameter type, and its handler reads no data.
    table.RegisterHandler(*GetClassTypeRecord(), g_OnLayersChangedMessage, &HandleLayersChanged, nullptr);
    table.RegisterHandler(*GetClassTypeRecord(), g_OnDidAddComponentMessage, &HandleDidAddComponent,
        g_OnDidAddComponentMessage.m_ParameterType);
    table.RegisterHandler(*GetClassTypeRecord(), g_OnDidRemoveComponentMessage, &HandleDidRemoveComponent,
        g_OnDidRemoveComponentMessage.m_ParameterType);
    table.RegisterHandler(*GetClassTypeRecord(), g_OnSetPolygon2DMessage, &HandleSetPolygon2D,
        g_OnSetPolygon2DMessage.m_ParameterType);
    table.RegisterHandler(*GetClassTypeRecord(), g_OnCompositeColliderAddedMessage, &HandleCompositeColliderAdded,
        g_OnCompositeColliderAddedMessage.m_ParameterType);
    table.RegisterHandler(*GetClassTypeRecord(), g_OnCompositeColliderRemovedMessage,
        &HandleCompositeColliderRemoved, g_OnCompositeColliderRemovedMessage.m_ParameterType);
}

void Collider2D::CleanupClass() {}

// Nothing is rebuilt for a layer change: the fixtures all carry the same solver filter, so having
// their pairs decided again is enough.
void Collider2D::HandleLayersChanged(Object* receiver, int32_t, MessageData*)
{
    static_cast<Collider2D*>(receiver)->RefilterShapes();
}

void Collider2D::HandleDidAddComponent(Object* receiver, int32_t, MessageData* data)
{
    Object* added = data != nullptr ? data->GetValue<Object*>() : nullptr;
    // The newest effector replaces an earlier one, whereas ApplyLoadedState takes the first in
    // component order.
    if (IsColliderEffectorComponent(added))
        static_cast<Collider2D*>(receiver)->m_Effector = static_cast<Component*>(added);
}

void Collider2D::HandleDidRemoveComponent(Object* receiver, int32_t, MessageData* data)
{
    // Any effector going clears the link, even when another one stays on the GameObject.
    auto* collider = static_cast<Collider2D*>(receiver);
    Object* removed = data != nullptr ? data->GetValue<Object*>() : nullptr;
    if (collider->m_Effector != nullptr && IsColliderEffectorComponent(removed))
        collider->m_Effector = nullptr;
}

void Collider2D::HandleSetPolygon2D(Object* receiver, int32_t, MessageData* data)
{
    const Polygon2D* polygon = data != nullptr ? data->GetValue<const Polygon2D*>() : nullptr;
    if (polygon != nullptr)
        static_cast<Collider2D*>(receiver)->SetPolygonPath(*polygon);
}

void Collider2D::HandleCompositeColliderAdded(Object* receiver, int32_t, MessageData* data)
{
    Object* composite = data != nullptr ? data->GetValue<Object*>() : nullptr;
    // The message carries a plain Object pointer, so the class is checked before the static cast
    // relies on it.
    if (composite != nullptr && composite->IsDerivedFrom(*CompositeCollider2D::GetClassTypeRecord()))
        static_cast<Collider2D*>(receiver)->OnCompositeChanged(*static_cast<CompositeCollider2D*>(composite), true);
}

void Collider2D::HandleCompositeColliderRemoved(Object* receiver, int32_t, MessageData* data)
{
    Object* composite = data != nullptr ? data->GetValue<Object*>() : nullptr;
    if (composite != nullptr && composite->IsDerivedFrom(*CompositeCollider2D::GetClassTypeRecord()))
        static_cast<Collider2D*>(receiver)->OnCompositeChanged(*static_cast<CompositeCollider2D*>(composite), false);
}

void Collider2D::OnCompositeChanged(CompositeCollider2D& composite, bool added)
{
    // A composite is a Collider2D too and receives the same messages, but it does not feed another
    // composite.
    if (IsDerivedFrom(*CompositeCollider2D::GetClassTypeRecord()))
        return;
    // A link that is already in place needs no second rebuild.
    if (added && GetComposite() == &composite)
        return;
    // Only a composite that shares this collider's Rigidbody2D matters. Two null results compare
    // equal as well.
    if (GetAttachedRigidbody(true) != composite.GetAttachedRigidbody(true))
        return;
    // Own fixtures must go before the link changes, because CreateFixtures expects none. When a
    // composite arrives, the geometry is then handed to it; when one leaves, the link is empty and
    // the same call makes fixtures of the collider's own.
    if (m_UsedByComposite)
        DestroyShapes(kCollider2DDestroyForRebuild, true);
    SetComposite(added ? &composite : nullptr);
    // Without composite use only the link is recorded, and the existing fixtures stay as they are.
    if (m_UsedByComposite && IsActiveAndEnabledInHierarchy())
    {
        m_ErrorState = kCollider2DErrorNone;
        CreateFixtures(nullptr);
    }
}

void Collider2D::SetComposite(const CompositeCollider2D* composite)
{
    // An ID of 0 stands for no composite, and GetComposite relies on that.
    m_CompositeID = composite != nullptr ? composite->GetInstanceID() : 0;
}

CompositeCollider2D* Collider2D::GetComposite() const
{
    if (m_CompositeID == 0)
        return nullptr;
    Object* object = FindRegisteredObject(m_CompositeID);
    return object != nullptr && object->IsDerivedFrom(*CompositeCollider2D::GetClassTypeRecord())
        ? static_cast<CompositeCollider2D*>(object)
        : nullptr;
}

CompositeCollider2D* Collider2D::FindComposite(Rigidbody2D* rigidbody) const
{
    if (GetCompositeCapability() == 0 || IsDerivedFrom(*CompositeCollider2D::GetClassTypeRecord()))
        return nullptr;
    if (rigidbody == nullptr)
        rigidbody = GetAttachedRigidbody(true);
    // The composite is looked for on the Rigidbody2D's own GameObject and nowhere else, so one
    // placed on a child or on a parent above the body is not found.
    const GameObject* gameObject = rigidbody != nullptr ? rigidbody->GetGameObjectPtr() : nullptr;
    if (gameObject == nullptr)
        return nullptr;
    return static_cast<CompositeCollider2D*>(FindComponentOfType(*gameObject, *CompositeCollider2D::GetClassTypeRecord()));
}

bool Collider2D::IsInComposite() const
{
    if (!m_UsedByComposite || GetCompositeCapability() == 0)
        return false;
    CompositeCollider2D* composite = GetComposite();
    // A link alone is not enough. Between SetComposite and the first hand-over of geometry there
    // is a link but no entry, and ApplyLoadedState depends on false there to make the first build
    // happen.
    return composite != nullptr && composite->FindSubCollider(this) != nullptr;
}

// Only the fields are written; fixtures that already exist keep their old values until something
// rebuilds them.
void Collider2D::ResetBase()
{
    m_Material = 0;
    m_Offset = Vector2f(0.0f, 0.0f);
    m_Density = 1.0f;
    m_IsTrigger = false;
    m_UsedByEffector = false;
    m_UsedByComposite = false;
}

namespace
{
// A non-finite offset becomes (0, 0); a finite one is kept within the range on each axis.
Vector2f ColliderOffsetInRange(const Vector2f& offset)
{
    // One bad axis discards both: (NaN, 5) becomes (0, 0), while (2000000, 5) is merely clamped to
    // (1000000, 5).
    if (!std::isfinite(offset.x) || !std::isfinite(offset.y))
        return Vector2f(0.0f, 0.0f);
    return Vector2f(std::clamp(offset.x, -Collider2D::kMaxOffset, Collider2D::kMaxOffset),
        std::clamp(offset.y, -Collider2D::kMaxOffset, Collider2D::kMaxOffset));
}
} // namespace

void Collider2D::CheckConsistency()
{
    Super::CheckConsistency();
    // NaN has to be tested first, since both comparisons below are false for it and would let it
    // through. A density of -3 becomes 0, and positive infinity becomes kMaxDensity.
    if (std::isnan(m_Density))
        m_Density = 1.0f;
    else if (m_Density < 0.0f)
        m_Density = 0.0f;
    else if (m_Density > kMaxDensity)
        m_Density = kMaxDensity;
    m_Offset = ColliderOffsetInRange(m_Offset);
    if (m_UsedByComposite && GetCompositeCapability() == 0)
        m_UsedByComposite = false;
}

// Unlike SetOffset, this writes the field without rebuilding any shapes.
void Collider2D::SetLoadedOffset(const Vector2f& offset)
{
    m_Offset = ColliderOffsetInRange(offset);
}

template<class TransferFunction>
void Collider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The ID is copied into the wrapper before the transfer and back out after it, so the same
    // code serves both reading and writing.
    StoredReference<Collider2DMaterialReferenceNames> material;
    material.m_InstanceID = m_Material;
    // The remapping transfer deals with references alone, so it is given the material and none of
    // the plain values.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.Transfer(material, "m_Material");
        m_Material = material.m_InstanceID;
    }
    else
    {
        transfer.Transfer(m_Density, "m_Density");
        transfer.Transfer(material, "m_Material");
        m_Material = material.m_InstanceID;
        transfer.Transfer(m_IsTrigger, "m_IsTrigger");
        transfer.Transfer(m_UsedByEffector, "m_UsedByEffector");
        transfer.Transfer(m_UsedByComposite, "m_UsedByComposite", kColliderCompositeMetaFlags);
        // Pads the data after the three one-byte flags, before the offset's floats.
        transfer.Align();
        TransferWithNodeFlag(transfer, m_Offset, "m_Offset", kColliderVectorNodeMetaFlag);
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(Collider2D)

bool Collider2D::IsActiveAndEnabledInHierarchy() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy() && GetEnabled();
}

Collider2D* Collider2D::FromFixture(const solver2d::b2Fixture* fixture)
{
    // The cast relies on AttachFixtures having stored a Collider2D as the fixture's owner.
    return fixture != nullptr ? static_cast<Collider2D*>(fixture->m_Owner) : nullptr;
}

void Collider2D::AddToManager()
{
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->AddCollider(*this);
}

void Collider2D::RemoveFromManager()
{
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->RemoveCollider(*this);
}

void Collider2D::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    GameObject* gameObject = GetGameObjectPtr();
    // On an inactive GameObject neither the effector nor the composite link is looked up and
    // nothing is built.
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    // Cleared before the search, so that an effector that has gone leaves no stale pointer when
    // none is found.
    m_Effector = nullptr;
    for (int32_t i = 0; i < gameObject->GetComponentCount(); ++i)
        if (Component* component = gameObject->GetComponentPtrAtIndex(i); IsColliderEffectorComponent(component))
        {
            m_Effector = component;
            break;
        }

    // The link has to be refreshed first, because IsInComposite on the next line reads it.
    SetComposite(FindComposite(nullptr));
    const bool inComposite = IsInComposite();

    // Mode 0x1 outside a composite builds here, while 0x1 inside one goes to the scale branch
    // below. Mode 0x5 builds in either case because of its 0x4 bit. Modes 0 and 0x10 reach
    // RecreateShapes, and only when the collider is enabled.
    if ((mode & (0x4 | 0x8)) != 0 || ((mode & (0x1 | 0x2)) != 0 && !inComposite))
    {
        // CreateFixtures appends to m_Shapes, so fixtures left in place would end up doubled.
        if (!m_Shapes.empty())
            DestroyShapes(kCollider2DDestroyForRebuild, true);
        CreateFixturesIfActive();
    }
    else if ((mode & (0x1 | 0x2)) != 0)
    {
        // Inside a composite the fixtures are the composite's: only the body scale is refreshed.
        const CompositeCollider2D* composite = GetComposite();
        const solver2d::b2Body* body = composite != nullptr ? composite->GetBody() : nullptr;
        const Rigidbody2D* owner = ColliderOwnerOfBody(body);
        const Transform* transform = owner != nullptr && owner->GetGameObjectPtr() != nullptr
            ? owner->GetGameObjectPtr()->GetTransform()
            : nullptr;
        // The scale is compared with the body Transform's to detect changes, so an outdated value
        // would make an unchanged collider look changed. A composite whose body has no owner
        // counts as scale 1.
        m_BodyScale = transform != nullptr ? transform->GetLocalScale() : Vector3f(1.0f, 1.0f, 1.0f);
    }
    else if (GetEnabled() && (mode == 0 || (mode & 0x10) != 0))
        RecreateShapes(nullptr);
}

void Collider2D::SetEnabled(bool value)
{
    if (value == GetEnabled())
        return;
    // The base must store the new value first: CreateFixturesIfActive asks GetEnabled and would
    // otherwise build nothing.
    Super::SetEnabled(value);
    if (!value)
        DestroyShapes(kCollider2DDestroyForDisable, true);
    else if (const GameObject* gameObject = GetGameObjectPtr(); gameObject != nullptr && gameObject->IsActiveInHierarchy())
    {
        // A composite added while this was off did not reach it: look again, so that the geometry
        // goes to the composite (which rebuilds) rather than into fixtures of its own.
        SetComposite(FindComposite(nullptr));
        CreateFixturesIfActive();
    }
}

void Collider2D::Deactivate(int32_t deactivationMode)
{
    // Mode 2 destroys the GameObject: its contacts end without reports.
    DestroyShapes(kCollider2DDestroyForDeactivation, deactivationMode != 2);
    // Ignored pairs are dropped on every deactivation, not just on destruction, so they have to be
    // set again once the collider is active again.
    if (Physics2DManager* manager = GetPhysics2DManager())
        if (IgnoredColliderPairs* pairs = manager->GetIgnoredPairs())
            pairs->Forget(*this);
    Super::Deactivate(deactivationMode);
}

void Collider2D::CreateFixturesIfActive()
{
    // The error of an earlier build is cleared even when the collider is inactive and nothing is
    // built.
    m_ErrorState = kCollider2DErrorNone;
    if (IsActiveAndEnabledInHierarchy())
        CreateFixtures(nullptr);
}

void Collider2D::FindAttachedBody(const Rigidbody2D* excluded, solver2d::b2Body*& body, Matrix4x4f& matrix) const
{
    body = nullptr;
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    // Without a Transform there is no hierarchy to search, so the geometry is taken as it stands
    // on the ground body.
    if (transform == nullptr)
    {
        matrix.SetIdentity();
        body = GetPhysics2DGroundBody();
        return;
    }
    const Matrix4x4f world = transform->GetLocalToWorldMatrix();

    if (Rigidbody2D* own = ColliderRigidbodyOn(gameObject); IsUsableColliderBody(own, excluded))
    {
        body = own->GetBody();
        // The body already carries this GameObject's position and twist, so both are taken out of
        // the matrix. With position (5, 3, 0), a twist of 30° and scale (2, 1, 1), clearing the
        // position leaves rotation times scale, and the turn of -30° then leaves the scale alone.
        // Leaving either in would apply it twice.
        Matrix4x4f untranslated = world;
        untranslated.SetPosition(Vector3f(0.0f, 0.0f, 0.0f));
        Matrix4x4f untwist;
        untwist.SetTR(Vector3f(0.0f, 0.0f, 0.0f), ColliderInverseTwist(transform->GetRotation()));
        matrix = untwist * untranslated;
        return;
    }

    // The nearest usable Rigidbody2D wins; one that is inactive, excluded or without a solver body
    // is passed over and the climb goes on.
    for (const Transform* ancestor = transform->GetParent(); ancestor != nullptr; ancestor = ancestor->GetParent())
    {
        Rigidbody2D* rigidbody = ColliderRigidbodyOn(ancestor->GetGameObjectPtr());
        if (!IsUsableColliderBody(rigidbody, excluded))
            continue;
        body = rigidbody->GetBody();
        // The inverse of the body pose: the ancestor's position and twist, nothing else.
        const float half = 0.5f * Physics2DAngleOfRotation(ancestor->GetRotation());
        Matrix4x4f inversePose;
        // The pose is given forwards, hence the positive sine, and inverted by the call. An
        // unrotated ancestor at (10, 0) and a collider at (12, 0) give a translation of (2, 0).
        // The ancestor's scale is not part of the pose, so it stays in the matrix and still sizes
        // the shapes.
        inversePose.SetTRInverse(ancestor->GetPosition(), Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half)));
        matrix = inversePose * world;
        return;
    }

    // Geometry on the ground body is expressed directly in world space.
    body = GetPhysics2DGroundBody();
    matrix = world;
}

bool Collider2D::CreateFixtures(const Rigidbody2D* excluded)
{
    solver2d::b2Body* body = nullptr;
    Matrix4x4f matrix;
    FindAttachedBody(excluded, body, matrix);
    solver2d::SmallBlockPool* pool = GetShapePool();
    if (body == nullptr || pool == nullptr)
        return false;
    Rigidbody2D* rigidbody = ColliderOwnerOfBody(body);
    // Excluding a Rigidbody2D can move the collider to another body, so the link is looked up
    // again for the body just found.
    if (excluded != nullptr)
        SetComposite(FindComposite(rigidbody));
    const int32_t capability = GetCompositeCapability();
    // From here on a non-null composite means the geometry goes to it and this collider gets no
    // fixtures.
    CompositeCollider2D* composite = m_UsedByComposite && capability != 0 ? GetComposite() : nullptr;

    if (composite != nullptr && capability == 2)
    {
        IntPaths2D paths;
        const bool gave = GetCompositePaths(paths, matrix);
        // An empty set still goes: it clears what the collider gave before.
        composite->AddColliderPaths(*this, paths);
        if (!gave)
            return false;
    }
    else
    {
        Collider2DShapeList shapes(kMemTempAlloc);
        if (!CreateShapes(shapes, matrix))
        {
            // As with the paths above, an empty list still goes, so that the composite does not
            // keep geometry the collider no longer has.
            if (composite != nullptr)
                composite->AddColliderShapes(*this, Collider2DShapeList(kMemTempAlloc));
            // A failed CreateShapes may have appended some shapes already, and they go back to the
            // pool here.
            FreeColliderShapeList(shapes, pool);
            return false;
        }
        if (composite != nullptr)
        {
            composite->AddColliderShapes(*this, shapes);
        }
        else
        {
            AttachFixtures(*body, shapes);
            // The fixtures are created without a mass update, so the mass is computed once for all
            // of them.
            body->RecomputeMass();
        }
        // The list remains this method's to free in both branches, so neither a fixture nor the
        // composite may hold on to these shape pointers.
        FreeColliderShapeList(shapes, pool);
    }

    // Matrix and scale are stored only once the build has succeeded; after a failure they keep
    // what they held before.
    m_BodyMatrix = matrix;
    if (rigidbody != nullptr && rigidbody->GetGameObjectPtr() != nullptr && rigidbody->GetGameObjectPtr()->GetTransform() != nullptr)
        m_BodyScale = rigidbody->GetGameObjectPtr()->GetTransform()->GetLocalScale();
    else
        m_BodyScale = Vector3f(1.0f, 1.0f, 1.0f);
    return true;
}

void Collider2D::AttachFixtures(solver2d::b2Body& body, const Collider2DShapeList& shapes)
{
    const Rigidbody2D* rigidbody = ColliderOwnerOfBody(&body);
    float friction = kFallbackFriction;
    float bounciness = kFallbackBounciness;
    GetMaterialProperties(friction, bounciness);
    // Only a dynamic body that computes its own mass reads a density; every other gets unit density.
    const bool autoMass = rigidbody != nullptr && rigidbody->GetUseAutoMass() && rigidbody->GetBodyType() == Rigidbody2D::kDynamic;
    const float density = autoMass ? m_Density : 1.0f;

    // The sizes are added because AddShapes also comes here for a collider that already has
    // fixtures.
    m_Shapes.reserve(m_Shapes.size() + shapes.size());
    for (solver2d::b2Shape* shape : shapes)
    {
        solver2d::b2FixtureDef def;
        def.shape = shape;
        def.owner = this;
        def.friction = friction;
        def.restitution = bounciness;
        def.density = density;
        def.isSensor = m_IsTrigger;
        def.filter = kColliderFixtureFilter;
        // A locked world makes nothing; such a fixture is simply not kept.
        if (solver2d::b2Fixture* fixture = body.CreateFixture(def, false))
            m_Shapes.push_back(fixture);
    }
}

void Collider2D::AddShapes(const Collider2DShapeList& shapes, bool recomputeMass)
{
    if (shapes.empty())
        return;
    // The first fixture's body is preferred because all fixtures must sit on one body: GetBody,
    // RemoveShapeRange and DestroyShapes read it from entry 0 and use it for the rest.
    solver2d::b2Body* body = GetBody();
    if (body == nullptr)
    {
        const Rigidbody2D* rigidbody = GetAttachedRigidbody(true);
        // The attached Rigidbody2D may have no solver body, since that search does not check for
        // one; the ground body then takes the fixtures.
        body = rigidbody != nullptr && rigidbody->GetBody() != nullptr ? rigidbody->GetBody() : GetPhysics2DGroundBody();
    }
    if (body == nullptr)
        return;
    AttachFixtures(*body, shapes);
    if (recomputeMass)
        body->RecomputeMass();
}

void Collider2D::RemoveShapeRange(int32_t first, int32_t last, bool recomputeMass)
{
    const int32_t count = int32_t(m_Shapes.size());
    // An invalid range changes nothing. This also covers the empty list: count is 0, so any range
    // that is not negative or reversed fails on last, and entry 0 below is known to exist.
    if (first < 0 || last >= count || first > last)
        return;
    // Read before the loop, because fixture 0 may itself be in the range and is gone afterwards.
    solver2d::b2Body* body = m_Shapes[0]->GetBody();
    for (int32_t i = first; i <= last; ++i)
        body->DetachFixture(m_Shapes[size_t(i)], false);
    const int32_t removed = last - first + 1;
    // With 6 fixtures and the range 1..2, removed is 2: entries 3, 4 and 5 move to 1, 2 and 3, and
    // the list shrinks to 4.
    for (int32_t i = last + 1; i < count; ++i)
        m_Shapes[size_t(i - removed)] = m_Shapes[size_t(i)];
    m_Shapes.resize_uninitialized(size_t(count - removed));
    if (recomputeMass)
        body->RecomputeMass();
}

void Collider2D::ReleaseShapeArray()
{
    m_Shapes.clear();
    m_Shapes.shrink_to_fit();
}

void Collider2D::DestroyShapes(int32_t mode, bool reportFlag)
{
    Physics2DManager* manager = GetPhysics2DManager();
    if (!m_Shapes.empty())
    {
        // The contact records have to be prepared while the fixtures are still attached, since
        // detaching them ends their contacts.
        if (mode == kCollider2DDestroyForRebuild)
            PrepareContactsForRebuild();
        // The body is reachable only through the fixtures, so it is fetched before they go and
        // kept for the mass update.
        solver2d::b2Body* body = m_Shapes[0]->GetBody();
        for (solver2d::b2Fixture* fixture : m_Shapes)
            body->DetachFixture(fixture, false);
        body->RecomputeMass();
        ReleaseShapeArray();
        if (manager != nullptr)
            manager->ClearContactsWhileStopped();
    }
    // This part also runs without fixtures: a collider that feeds a composite has none of its own
    // but still has an entry to withdraw.
    if (mode != kCollider2DDestroyForRebuild)
    {
        // With callbacks on disable, the contacts are processed and may be reported. Without them,
        // deactivation and an excluding rebuild drop the records silently, while a plain disable
        // leaves them alone.
        const Physics2DSettings* settings = GetPhysics2DSettings();
        if (settings != nullptr && settings->GetCallbacksOnDisable())
            ProcessOwnContacts(reportFlag);
        else if (mode == kCollider2DDestroyForDeactivation || mode == kCollider2DDestroyForRebuildExcluding)
            ForgetOwnContacts();
        m_ErrorState = kCollider2DErrorNone;
        m_BodyMatrix.SetIdentity();
        if (CompositeCollider2D* composite = GetComposite(); composite != nullptr && composite->FindSubCollider(this) != nullptr)
            composite->RemoveColliderPaths(*this);
        // Dropped last, because the removal above needs the link. A disabled collider keeps its
        // link.
        if (mode == kCollider2DDestroyForDeactivation)
            SetComposite(nullptr);
        return;
    }
    m_ErrorState = kCollider2DErrorNone;
    m_BodyMatrix.SetIdentity();
}

void Collider2D::RecreateShapes(const Rigidbody2D* excluded)
{
    const bool inComposite = IsInComposite();
    // The composite rebuilds once, when the new contribution arrives, not also when the old goes.
    CompositeCollider2D* composite = GetComposite();
    // Bodies in contact must be woken while the fixtures exist: once DestroyShapes has run,
    // GetBody returns null and the contact list can no longer be reached from here.
    if (inComposite)
        composite->SetRegenerationSuppressed(true);
    else
        WakeTouchingBodies();
    // An excluded body means the collider moves elsewhere, so its contact records are not prepared
    // for a rebuild as they are when nothing is excluded.
    DestroyShapes(excluded != nullptr ? kCollider2DDestroyForRebuildExcluding : kCollider2DDestroyForRebuild, true);
    // Lifted before CreateFixtures, so that the new contribution can trigger the composite's
    // rebuild.
    if (inComposite)
        composite->SetRegenerationSuppressed(false);
    // Covers composite use that was just switched off. A plain rebuild leaves the composite's
    // entry in place, and the geometry would then exist both there and in the collider's own
    // fixtures.
    if (composite = GetComposite(); !m_UsedByComposite && composite != nullptr && composite->FindSubCollider(this) != nullptr)
        composite->RemoveColliderPaths(*this);
    m_ErrorState = kCollider2DErrorNone;
    const bool built = IsActiveAndEnabledInHierarchy() && CreateFixtures(excluded);
    // Records kept for a rebuild have no fixtures to return to when nothing was built.
    if (!built)
        ForgetOwnContacts();
    // The ground body has no owner and is not woken.
    if (solver2d::b2Body* body = GetBody(); body != nullptr && body->m_Owner != nullptr)
        body->Wake();
}

// Null without a manager, in which case the three contact helpers below do nothing.
Physics2DContactMap* Collider2D::GetContactMap()
{
    Physics2DManager* manager = GetPhysics2DManager();
    return manager != nullptr ? manager->GetContacts() : nullptr;
}

void Collider2D::PrepareContactsForRebuild()
{
    if (Physics2DContactMap* contacts = GetContactMap())
        contacts->PrepareContactsForRebuild(*this);
}

void Collider2D::ProcessOwnContacts(bool report)
{
    if (Physics2DContactMap* contacts = GetContactMap())
        contacts->ProcessContacts(this, report);
}

void Collider2D::ForgetOwnContacts()
{
    if (Physics2DContactMap* contacts = GetContactMap())
        contacts->ForgetContacts(*this);
}

solver2d::SmallBlockPool* Collider2D::GetShapePool()
{
    Physics2DManager* manager = GetPhysics2DManager();
    solver2d::b2PhysicsWorld* world = manager != nullptr ? manager->GetWorld() : nullptr;
    return world != nullptr ? &world->m_Pool : nullptr;
}

solver2d::SmallBlockPool* Collider2D::GetShapePoolIfActive() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return nullptr;
    return GetShapePool();
}

bool Collider2D::GetRendererBoundsToFit(AABB& bounds)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return false;
    bounds = GetRendererWorldBounds(*gameObject);
    // Both centre and extent must be zero to count as no bounds, so a box of zero extent at (3, 0,
    // 0) is still accepted. The output is written even when the answer is false.
    return !(bounds.m_Center == AABB::zero.m_Center && bounds.m_Extent == AABB::zero.m_Extent);
}

void Collider2D::SetOffset(const Vector2f& given)
{
    const Vector2f offset = ColliderOffsetInRange(given);
    const float dx = offset.x - m_Offset.x;
    const float dy = offset.y - m_Offset.y;
    // Squared lengths avoid a square root. The distance is measured from the stored offset, which
    // a skipped call leaves alone, so small steps add up: moving from 0 to 0.000006 is skipped,
    // but going on to 0.000012 is applied.
    if (dx * dx + dy * dy <= kColliderOffsetTolerance * kColliderOffsetTolerance)
        return;
    m_Offset = offset;
    RecreateShapes(nullptr);
}

void Collider2D::SetIsTrigger(bool isTrigger)
{
    if (isTrigger == m_IsTrigger)
        return;
    m_IsTrigger = isTrigger;
    // A fixture is given its sensor flag when it is made, so the change goes through a rebuild.
    RecreateShapes(nullptr);
}

void Collider2D::SetMaterial(int32_t materialInstanceID)
{
    // An unchanged ID is not skipped, so setting the same material again copies its current values
    // into the fixtures.
    m_Material = materialInstanceID;
    ApplyMaterial();
}

void Collider2D::SetDensity(float density)
{
    solver2d::b2Body* body = GetBody();
    const Rigidbody2D* rigidbody = ColliderOwnerOfBody(body);
    // The body comes from the fixtures, so a collider without any, such as a disabled one or one
    // that feeds a composite, also ends in the warning.
    if (rigidbody == nullptr || !rigidbody->GetUseAutoMass() || rigidbody->GetBodyType() != Rigidbody2D::kDynamic)
    {
        ReportLogEntry("Density cannot be set on the collider unless it is attached to a dynamic rigid-body that is "
                       "using auto-mass.",
            0, "", 0, kLogModeWarning, GetInstanceID());
        return;
    }
    // A NaN density would poison the body's mass and every island it joins.
    if (std::isnan(density))
        density = 1.0f;
    m_Density = std::clamp(density, 0.0f, kMaxDensity);
    for (solver2d::b2Fixture* fixture : m_Shapes)
        fixture->m_Density = m_Density;
    // The body cannot be null here: a null body has no owner and has returned above.
    body->RecomputeMass();
    body->Wake();
}

solver2d::b2Body* Collider2D::GetBody() const
{
    return m_Shapes.empty() ? nullptr : m_Shapes[0]->GetBody();
}

Rigidbody2D* Collider2D::GetAttachedRigidbody(bool searchHierarchy) const
{
    // The body in use comes first, so after a hierarchy change this still answers with the old
    // Rigidbody2D until the collider is rebuilt.
    if (Rigidbody2D* owner = ColliderOwnerOfBody(GetBody()))
        return owner;
    if (!searchHierarchy)
        return nullptr;
    const GameObject* gameObject = GetGameObjectPtr();
    if (Rigidbody2D* own = ColliderRigidbodyOn(gameObject))
        return own;
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    for (const Transform* ancestor = transform != nullptr ? transform->GetParent() : nullptr; ancestor != nullptr;
         ancestor = ancestor->GetParent())
        if (Rigidbody2D* rigidbody = ColliderRigidbodyOn(ancestor->GetGameObjectPtr()))
            return rigidbody;
    return nullptr;
}

void Collider2D::ReattachToBody()
{
    CompositeCollider2D* composite = GetComposite();
    const bool inComposite = composite != nullptr && m_UsedByComposite && GetCompositeCapability() != 0;
    // A collider that feeds a composite has no fixtures, so the body it is on now is the
    // composite's.
    Rigidbody2D* current = ColliderOwnerOfBody(inComposite ? composite->GetBody() : GetBody());
    const GameObject* gameObject = GetGameObjectPtr();
    Rigidbody2D* target = gameObject != nullptr ? Rigidbody2D::FindForGameObject(*gameObject, nullptr) : nullptr;
    // On an unchanged body, own fixtures can stay. A contribution to a composite is withdrawn and
    // given again.
    if (current == target)
    {
        if (!inComposite)
            return;
        composite->RemoveColliderPaths(*this);
        SetComposite(FindComposite(current));
        RecreateShapes(nullptr);
        return;
    }
    // The old entry must be removed before SetComposite overwrites the link, which is the only way
    // back to that composite.
    if (inComposite)
        composite->RemoveColliderPaths(*this);
    SetComposite(FindComposite(target));
    // The old Rigidbody2D is excluded so that the search cannot settle on it again. When the
    // collider was on the ground body, current is null and this is a plain rebuild.
    RecreateShapes(current);
}

void Collider2D::RefreshComposite(Rigidbody2D* rigidbody)
{
    if (CompositeCollider2D* composite = GetComposite())
        composite->RemoveColliderPaths(*this);
    SetComposite(FindComposite(rigidbody));
    // A disabled collider only has its link brought up to date; SetEnabled builds it later.
    if (GetEnabled())
        RecreateShapes(nullptr);
}

void Collider2D::RefilterShapes()
{
    for (solver2d::b2Fixture* fixture : m_Shapes)
        fixture->RequestRefilter();
    // Waking lets the body respond, for example by falling when the contact it rested on is now
    // filtered out.
    if (solver2d::b2Body* body = GetBody())
        body->Wake();
}

void Collider2D::WakeTouchingBodies()
{
    solver2d::b2Body* body = GetBody();
    if (body == nullptr)
        return;
    // The list belongs to the body, so it also holds contacts of other colliders on the same body,
    // and their partners wake too.
    for (solver2d::b2ContactLink* link = body->m_ContactList; link != nullptr; link = link->next)
    {
        const solver2d::b2PairContact* contact = link->contact;
        if ((contact->m_Flags & solver2d::b2PairContact::kKeepDisabled) != 0)
            continue;
        contact->GetFixtureA()->GetBody()->Wake();
        contact->GetFixtureB()->GetBody()->Wake();
    }
}

void Collider2D::GetMaterialProperties(float& friction, float& bounciness) const
{
    const PhysicsMaterial2D* material = ResolvePhysicsMaterial2D(m_Material);
    // Each step runs only while nothing has resolved. Friction and bounciness come from one and
    // the same material and are not mixed between levels of the chain.
    if (material == nullptr)
        if (const Rigidbody2D* rigidbody = GetAttachedRigidbody(true))
            material = ResolvePhysicsMaterial2D(rigidbody->GetSharedMaterial());
    if (material == nullptr)
        if (const Physics2DSettings* settings = GetPhysics2DSettings())
            material = ResolvePhysicsMaterial2D(settings->GetDefaultMaterial());
    friction = material != nullptr ? material->GetFriction() : kFallbackFriction;
    bounciness = material != nullptr ? material->GetBounciness() : kFallbackBounciness;
}

void Collider2D::ApplyMaterial()
{
    // Nothing is lost by returning: AttachFixtures reads the material chain itself when fixtures
    // are made.
    if (m_Shapes.empty())
        return;
    float friction = kFallbackFriction;
    float bounciness = kFallbackBounciness;
    GetMaterialProperties(friction, bounciness);
    for (solver2d::b2Fixture* fixture : m_Shapes)
    {
        // Written into the fixtures in place, so they are not rebuilt for a change of material.
        fixture->m_Friction = friction;
        fixture->m_Restitution = bounciness;
    }
}
