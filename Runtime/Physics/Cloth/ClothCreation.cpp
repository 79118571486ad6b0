// The kit cloth's creation from the renderer's welded mesh (the Cloth component's Create,
// RefreshForRenderer and ComputeNormals).
#include "Runtime/Physics/Cloth/Cloth.h"

#include <cmath>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/Cloth/ClothScene.h"
#include "Runtime/Physics/Cooking/CollisionMeshData.h"
#include "Runtime/Physics/Kit/KitCloth.h"
#include "Runtime/Physics/Kit/KitClothFabric.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshRenderer.h"

namespace
{
constexpr float kSmallestRootScale = 1.1920929e-7f;

void ReportClothMessage(const char* message, uint32_t mode, const Cloth& cloth)
{
    ReportLogEntry(message, 0, "", 0, mode, cloth.GetInstanceID());
}

Vector3f CrossOf(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Degenerate triangles go: the last triangle takes each one's place.
void RemoveDegenerateTriangles(dynamic_array<uint16_t>& indices)
{
    size_t i = 0;
    // Leftover indices that do not fill a triangle are dropped first: 11 indices become 9.
    size_t n = indices.size() - indices.size() % 3;
    indices.resize_uninitialized(n);
    while (i < n)
    {
        const uint16_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        if (a != b && b != c && a != c)
        {
            i += 3;
            continue;
        }
        // i stays where it is, because the triangle moved in may be degenerate too and must be
        // tested next. With 4 triangles and the second one bad, the fourth lands at index 3 and n
        // falls from 12 to 9. If the bad triangle is the last, it is copied onto itself and cut
        // off.
        indices[i] = indices[n - 3];
        indices[i + 1] = indices[n - 2];
        indices[i + 2] = indices[n - 1];
        n -= 3;
        indices.resize_uninitialized(n);
    }
}
} // namespace

SkinnedMeshRenderer* Cloth::FindRenderer() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr
        ? static_cast<SkinnedMeshRenderer*>(FindComponentOfType(*gameObject, *SkinnedMeshRenderer::GetClassTypeRecord()))
        : nullptr;
}

Transform* Cloth::FindRootBone() const
{
    SkinnedMeshRenderer* renderer = FindRenderer();
    return renderer != nullptr ? renderer->FindActualRootBone() : nullptr;
}

// Derives one normal for each particle from m_ParticlePositions and m_TriangleIndices, so both
// must be current. Create runs it on the extracted mesh, ReadBackSimulation on the simulated
// positions.
void Cloth::ComputeNormals()
{
    m_ParticleNormals.resize_initialized(m_ParticleCount, Vector3f());
    // Entries kept from an earlier call still hold its normals, which would otherwise be added
    // into the new sums.
    for (Vector3f& normal : m_ParticleNormals)
        normal = Vector3f();
    for (size_t t = 0; t + 2 < m_TriangleIndices.size(); t += 3)
    {
        const uint16_t i0 = m_TriangleIndices[t], i1 = m_TriangleIndices[t + 1], i2 = m_TriangleIndices[t + 2];
        if (i0 >= m_ParticleCount || i1 >= m_ParticleCount || i2 >= m_ParticleCount)
            continue;
        // Not normalised: larger triangles weigh more.
        const Vector3f n = CrossOf(m_ParticlePositions[i1] - m_ParticlePositions[i0], m_ParticlePositions[i2] - m_ParticlePositions[i0]);
        m_ParticleNormals[i0] += n;
        m_ParticleNormals[i1] += n;
        m_ParticleNormals[i2] += n;
    }
    for (Vector3f& normal : m_ParticleNormals)
    {
        const float length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
        // A particle in no triangle, or one whose triangle normals cancel out, keeps a zero normal
        // instead of being divided by zero.
        if (length > 0.0f)
            normal = normal * (1.0f / length);
    }
}

// Returns true when Create was run, whether or not Create ended with a kit cloth. A renderer
// without a mesh also goes to Create, which handles that case.
bool Cloth::RefreshForRenderer(SkinnedMeshRenderer& renderer)
{
    Mesh* mesh = renderer.GetMesh();
    const Object* recorded = ResolveReferenceOfClass(m_RecordedMesh, Mesh::GetClassTypeRecord());
    if (mesh == recorded && mesh != nullptr && mesh->GetVertexCount() == m_MeshVertexCount)
        return false;
    // Inputs that have already failed are not tried again, so a renderer that asks repeatedly does
    // not repeat the work or the message.
    if (mesh != nullptr)
    {
        const Transform* root = renderer.FindActualRootBone();
        if (root != nullptr && IsReportedFailure(*mesh, root->GetLossyScale()))
            return false;
    }
    Create();
    return true;
}

// Mesh, vertex count and root scale must all match the remembered failure. A change in any one of
// them lets Create try again.
bool Cloth::IsReportedFailure(const Mesh& mesh, const Vector3f& rootScale) const
{
    return m_FailedMesh == mesh.GetInstanceID() && m_FailedVertexCount == int32_t(mesh.GetVertexCount()) &&
        rootScale == m_FailedScale;
}

// Ends in one of three ways: an existing kit cloth is put back in the scene and woken, a new one
// is built, or m_KitCloth stays null and the other methods that use it return early or skip their
// kit work.
void Cloth::Create()
{
    GameObject* gameObject = GetGameObjectPtr();
    SkinnedMeshRenderer* renderer = gameObject != nullptr
        ? static_cast<SkinnedMeshRenderer*>(FindComponentOfType(*gameObject, *SkinnedMeshRenderer::GetClassTypeRecord()))
        : nullptr;
    if (renderer == nullptr)
    {
        ReportClothMessage("Cannot initialize Cloth: Missing SkinnedMeshRenderer component", kLogModeError, *this);
        return;
    }

    // The same mesh with the same vertex count keeps its kit cloth, re-attached.
    Mesh* recorded = static_cast<Mesh*>(ResolveReferenceOfClass(m_RecordedMesh, Mesh::GetClassTypeRecord()));
    // A vertex count of 0 means no mesh has been extracted yet, so it does not count as a change.
    // When the mesh did change, the coefficients go with the kit cloth, since they are stored per
    // particle of the old welded mesh.
    if (recorded != nullptr && (renderer->GetMesh() != recorded || (m_MeshVertexCount != 0 && m_MeshVertexCount != recorded->GetVertexCount())))
    {
        m_Coefficients.clear();
        m_Coefficients.shrink_to_fit();
        ReleaseKitCloth();
    }
    else if (m_KitCloth != nullptr)
    {
        m_Scene = GetOrCreateClothScene();
        m_KitCloth->userData = this;
        // The membership test keeps a cloth that is still in the scene from being added twice,
        // which would step it twice in a frame.
        if (m_Scene != nullptr && !m_Scene->Contains(*m_KitCloth))
            m_Scene->AddCloth(*m_KitCloth);
        if (m_KitCloth->IsSleeping())
            m_KitCloth->WakeUp();
        return;
    }

    renderer->SetCloth(nullptr);
    m_ParticleCount = 0;
    m_MeshVertexCount = 0;
    // These point into the renderer's vertex stream of an earlier frame. With the position pointer
    // null, ReadBackSimulation writes nothing until SetUpSkinnedBuffers supplies a new stream.
    m_OutputPositions = nullptr;
    m_OutputNormals = nullptr;
    m_OutputVertexCount = 0;
    renderer->SetCloth(this);
    m_AttachedRenderer = renderer->GetInstanceID();
    Mesh* mesh = renderer->GetMesh();
    if (mesh == nullptr)
        return;
    Transform* root = renderer->FindActualRootBone();
    if (root == nullptr)
        return;
    const Vector3f lossy = root->GetLossyScale();
    // The renderer's refresh and the cloth's own start may both ask on one addition: the same
    // inputs fail the same way, and are reported once.
    if (IsReportedFailure(*mesh, lossy))
        return;
    const auto rememberFailure = [&]() {
        m_FailedMesh = mesh->GetInstanceID();
        m_FailedVertexCount = int32_t(mesh->GetVertexCount());
        m_FailedScale = lossy;
    };
    // Written as a negated >= so that a NaN scale also ends here, because every ordered comparison
    // with NaN is false.
    if (!(std::sqrt(lossy.x * lossy.x + lossy.y * lossy.y + lossy.z * lossy.z) >= kSmallestRootScale))
    {
        ReportClothMessage("Cannot initialise Cloth: scale is zero!", kLogModeWarning, *this);
        rememberFailure();
        return;
    }
    // The first AdvanceFrame measures the root's velocity from here. A stale position would show
    // up as a sudden gust.
    m_PreviousRootPosition = root->GetPosition();
    if (recorded != nullptr && recorded != mesh)
        m_Coefficients.clear();
    m_RecordedMesh = mesh->GetInstanceID();
    if (!ExtractCollisionMeshData(*mesh, m_ParticlePositions, m_TriangleIndices, m_VertexRemap))
    {
        ReportClothMessage("Cannot initialize Cloth: Unable to extract collision mesh", kLogModeError, *this);
        rememberFailure();
        return;
    }
    m_FailedMesh = 0;
    m_FailedVertexCount = -1;
    // Particles are welded vertices, while the remap has one entry for each mesh vertex, naming
    // its particle. A cube whose 24 vertices weld into 8 corners gives a particle count of 8 and a
    // mesh vertex count of 24.
    m_ParticleCount = static_cast<uint32_t>(m_ParticlePositions.size());
    m_MeshVertexCount = static_cast<uint32_t>(m_VertexRemap.size());
    RemoveDegenerateTriangles(m_TriangleIndices);
    ComputeNormals();

    m_Scene = GetOrCreateClothScene();
    if (m_Scene == nullptr)
        return;
    const Vector3f gravity = m_Scene->GetGravity();
    const Quaternionf rotation = root->GetRotation();
    dynamic_array<KitClothParticle> particles(kMemTempAlloc);
    particles.resize_uninitialized(m_ParticleCount);
    // Must come before the loop below, which reads one coefficient for each particle.
    ResizeCoefficients(m_ParticleCount);
    m_HasFixedParticles = false;
    const Matrix3x3f scale = root->GetWorldScaleMatrix();
    bool anyFree = false;
    for (uint32_t j = 0; j < m_ParticleCount; ++j)
    {
        // The root's scale is worked into the positions themselves, because the pose given to the
        // kit holds only a position and a rotation.
        m_ParticlePositions[j] = scale.MultiplyVector3(m_ParticlePositions[j]);
        // A particle that may not move at all is fixed; NaN counts as fixed, never as free.
        const bool free = m_Coefficients[j].maxDistance > 0.0f;
        // The second value is 1 for a particle that may move and 0 for one that is held. Maximum
        // distances of 0, 0 and 0.5 give the values 0, 0 and 1, and set both anyFree and
        // m_HasFixedParticles.
        particles[j] = {m_ParticlePositions[j], free ? 1.0f : 0.0f};
        anyFree |= free;
        m_HasFixedParticles |= !free;
    }
    // With nothing free to move there is nothing to simulate, so no kit cloth is made and the
    // renderer's skinned vertices stay as they are.
    if (!anyFree)
    {
        ReportClothMessage("All cloth particles are fixed so the Cloth component is not initialized", kLogModeLog, *this);
        return;
    }
    KitClothMeshDesc desc;
    desc.particles = particles.data();
    desc.particleCount = m_ParticleCount;
    desc.stride = sizeof(KitClothParticle);
    desc.triangles = m_TriangleIndices.data();
    desc.triangleCount = static_cast<uint32_t>(m_TriangleIndices.size() / 3);
    KitClothFabric* fabric = KitClothFabric::Cook(desc);
    KitCloth* cloth = fabric != nullptr ? KitCloth::Create(KitTransform(), *fabric, particles.data()) : nullptr;
    // Gives up this function's own reference to the fabric, whether or not the cloth could be
    // created.
    if (fabric != nullptr)
        fabric->Release();
    if (cloth == nullptr)
    {
        ReportClothMessage("Cannot initialize Cloth: Could not create PhysX PxClothFabric", kLogModeError, *this);
        return;
    }
    // Must be set before SetUpColliders, which returns at once while it is null. In the same way
    // userData is set before the cloth joins the scene, because SimulateClothScene finds the
    // component through it.
    m_KitCloth = cloth;
    // Gravity in the cloth frame: the world's turned by the root's inverse rotation.
    m_KitCloth->SetGravity(RotateVectorByQuat(Inverse(rotation), gravity));
    SetUpColliders();
    m_KitCloth->userData = this;
    m_Scene->AddCloth(*m_KitCloth);
    ApplySettings();
}
