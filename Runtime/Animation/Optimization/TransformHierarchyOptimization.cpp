/*
 * Switches an Animator's bones between a full GameObject hierarchy and a flat one, using the
 * avatar's skeleton blob to tell bones from everything else. The link between the two is a CRC32
 * of the transform's path below the avatar root, which is what skeleton nodes and mesh bone hashes
 * are looked up by. Optimising first detaches the skinned renderers, then flattens, then destroys,
 * since each step reads state that the next one changes. De-optimising runs the other way: nodes
 * are rebuilt in index order, and only then are hashes resolved back to transforms for the
 * renderers. The animator's hierarchy flag is written last in both directions.
 */
#include "Runtime/Animation/Optimization/TransformHierarchyOptimization.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Animation/Blobs/Skeleton.h"
#include "Runtime/Animation/Components/Avatar.h"
#include "Runtime/Memory/Hashing/Crc32.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshRenderer.h"

namespace
{
uint32_t PathHash(const core::string& path)
{
    return Crc32End(Crc32Update(Crc32Begin(), path.c_str(), path.size()));
}

// Returns a pointer into `path`, not a copy, so the caller's string must outlive it. "Hips/Spine"
// gives "Spine"; a path without a slash is returned whole.
const char* LastName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

bool Contains(const TransformList& list, const Transform* transform)
{
    return std::find(list.begin(), list.end(), transform) != list.end();
}

/// `transform` and its descendants, parents first.
void CollectSubtree(Transform& transform, TransformList& out)
{
    out.push_back(&transform);
    for (Transform* child : transform.GetChildren())
        CollectSubtree(*child, out);
}

/// The skinned renderers on the root's GameObject and below, inactive ones included.
dynamic_array<SkinnedMeshRenderer*> SkinnedRenderers(Transform& root)
{
    // The list is complete before a caller touches any renderer, so moving transforms or setting
    // bones afterwards cannot disturb this walk.
    TransformList all(kMemTempAlloc);
    CollectSubtree(root, all);
    dynamic_array<SkinnedMeshRenderer*> renderers(kMemTempAlloc);
    for (Transform* t : all)
        if (GameObject* gameObject = t->GetGameObjectPtr())
            for (int32_t i = 0; i < gameObject->GetComponentCount(); ++i)
                if (Component* component = gameObject->GetComponentPtrAtIndex(i))
                    if (component->GetTypeRecord()->IsDerivedFrom(*SkinnedMeshRenderer::GetClassTypeRecord()))
                        renderers.push_back(static_cast<SkinnedMeshRenderer*>(component));
    return renderers;
}

const AvatarConstant* SkeletonConstant(const TransformHierarchyAnimator& animator)
{
    const Avatar* avatar = animator.GetAvatar();
    const AvatarConstant* constant = avatar != nullptr ? avatar->GetAsset() : nullptr;
    // A constant without a skeleton counts as no constant, which lets callers dereference
    // m_AvatarSkeleton after one null check.
    return constant != nullptr && constant->m_AvatarSkeleton.Get() != nullptr ? constant : nullptr;
}

/// The skeleton node's path from the avatar's table, "" when the table lacks it.
const char* NodePath(const AvatarPathTable& paths, uint32_t id)
{
    const auto found = paths.find(id);
    return found != paths.end() ? found->second.c_str() : "";
}
} // namespace

void CollectNonSkeletonTransforms(const Skeleton& skeleton, const Transform& root, Transform& transform, TransformList& kept)
{
    if (skeleton.FindNodeIndex(PathHash(transform.GetHierarchyPath(&root))) < 0)
    {
        // The descent stops here: whatever hangs below an unknown transform stays attached to it,
        // so listing the top one is enough.
        kept.push_back(&transform);
        return;
    }
    for (Transform* child : transform.GetChildren())
        CollectNonSkeletonTransforms(skeleton, root, *child, kept);
}

void FlattenTransformsUnderRoot(const TransformList& kept, Transform& root, Transform& transform)
{
    // Re-parenting changes the child list: walk a copy taken first.
    const TransformList children(transform.GetChildren(), kMemTempAlloc);
    for (Transform* child : children)
    {
        if (Contains(kept, child))
            continue;
        // The child moves with its whole subtree, and the recursion then lifts its own children
        // out in turn. A kept child is skipped together with everything below it, so it follows
        // the bone that carries it.
        child->SetParent(&root, Transform::kWorldPositionStays);
        FlattenTransformsUnderRoot(kept, root, *child);
    }
}

void RemoveUnexposedTransforms(GameObject& gameObject, const dynamic_array<core::string>& names)
{
    Transform& top = *gameObject.GetTransform();
    TransformList all(kMemTempAlloc);
    CollectSubtree(top, all);
    // Runs parallel to `all`: stay[i] is 1 when all[i] must survive. Index 0 is the top transform,
    // which neither loop below visits, so it is never destroyed.
    dynamic_array<uint8_t> stay(kMemTempAlloc);
    stay.resize_initialized(all.size(), 0);
    for (size_t i = 0; i < all.size(); ++i)
    {
        const GameObject* owner = all[i]->GetGameObjectPtr();
        // The Transform is itself a component, so a count above 1 means the GameObject carries
        // something else as well.
        stay[i] = owner != nullptr && owner->GetComponentCount() > 1 ? 1 : 0;
    }
    auto IndexOf = [&](const Transform* transform) {
        const auto found = std::find(all.begin(), all.end(), transform);
        return found != all.end() ? size_t(found - all.begin()) : all.size();
    };
    for (const core::string& name : names)
    {
        // A name that is not found yields null, which IndexOf turns into all.size(), and the name
        // is ignored.
        const size_t index = IndexOf(top.Find(name.c_str(), false));
        if (index < all.size())
            stay[index] = 1;
    }
    // Parents come before children in `all`, so one backward pass carries a mark all the way up.
    // With top, A, B under A and C under B, a mark on C at 3 reaches B at 2, then A at 1.
    for (size_t i = all.size(); i-- > 1;)
        if (stay[i])
        {
            const size_t parent = IndexOf(all[i]->GetParent());
            if (parent < all.size())
                stay[parent] = 1;
        }
    // Children before their parents, so no destroyed parent takes a child along a second time.
    for (size_t i = all.size(); i-- > 1;)
        if (!stay[i])
            if (GameObject* owner = all[i]->GetGameObjectPtr())
                DestroyGameObject(*owner);
}

Transform* FindUnusedTransformByName(const TransformList& used, Transform& transform, const char* name)
{
    if (std::strcmp(transform.GetName(), name) == 0 && !Contains(used, &transform))
        return &transform;
    for (Transform* child : transform.GetChildren())
        if (Transform* found = FindUnusedTransformByName(used, *child, name))
            return found;
    return nullptr;
}

void OptimizeTransformHierarchy(TransformHierarchyAnimator& animator, GameObject& gameObject,
    const dynamic_array<core::string>& exposedPaths)
{
    if (!animator.IsOptimizable() || !animator.HasTransformHierarchy())
        return;
    Transform* root = animator.GetAvatarRoot();
    const AvatarConstant* constant = SkeletonConstant(animator);
    if (root == nullptr || constant == nullptr)
        return;
    const Skeleton& skeleton = *constant->m_AvatarSkeleton.Get();

    // The renderers take their root bone's place: their bounds and matrices are then relative to
    // the pose's root node instead of a bone that is about to go.
    for (SkinnedMeshRenderer* renderer : SkinnedRenderers(*root))
    {
        Transform* own = renderer->GetGameObjectPtr() != nullptr ? renderer->GetGameObjectPtr()->GetTransform() : nullptr;
        if (Transform* bone = renderer->GetRootBone(); bone != nullptr && own != nullptr && bone != own)
        {
            // World position and rotation can be set directly, but scale only locally, so the
            // bone's world scale is divided by the parent's. A bone scale of 2 under a parent
            // scale of 4 gives 0.5; a zero parent scale leaves the value undivided.
            own->SetPositionAndRotation(bone->GetPosition(), bone->GetRotation());
            const Vector3f scale = bone->GetLossyScale();
            const Transform* parent = own->GetParent();
            const Vector3f parentScale = parent != nullptr ? parent->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
            auto Ratio = [](float a, float b) { return b != 0.0f ? a / b : a; };
            own->SetLocalScale(Vector3f(Ratio(scale.x, parentScale.x), Ratio(scale.y, parentScale.y), Ratio(scale.z, parentScale.z)));
        }
        renderer->SetRootBone(nullptr);
        renderer->SetBones(nullptr, 0);
    }

    TransformList kept(kMemTempAlloc);
    // Must precede the flattening: the test hashes each transform's path, and re-parenting changes
    // those paths.
    CollectNonSkeletonTransforms(skeleton, *root, *root, kept);
    // The root's direct children are already where flattening would put them, so the moves start
    // with the grandchildren.
    const TransformList children(root->GetChildren(), kMemTempAlloc);
    for (Transform* parent : children)
    {
        const TransformList grandchildren(parent->GetChildren(), kMemTempAlloc);
        for (Transform* child : grandchildren)
        {
            if (Contains(kept, child))
                continue;
            child->SetParent(root, Transform::kWorldPositionStays);
            FlattenTransformsUnderRoot(kept, *root, *child);
        }
    }
    animator.RebuildBindings();

    dynamic_array<core::string> names(kMemTempAlloc);
    // Flattening has changed the bones' paths, so just the last name is still usable for the
    // lookup.
    for (const core::string& path : exposedPaths)
        names.push_back(core::string(LastName(path.c_str())));
    RemoveUnexposedTransforms(gameObject, names);
    animator.SetHasTransformHierarchy(false);
}

void DeoptimizeTransformHierarchy(TransformHierarchyAnimator& animator, GameObject& gameObject)
{
    (void)gameObject;
    if (!animator.IsOptimizable() || animator.HasTransformHierarchy())
        return;
    Transform* root = animator.GetAvatarRoot();
    const AvatarConstant* constant = SkeletonConstant(animator);
    if (root == nullptr || constant == nullptr)
        return;
    const Skeleton& skeleton = *constant->m_AvatarSkeleton.Get();
    const AvatarPathTable& paths = animator.GetAvatar()->GetTOS();
    const SkeletonPose* pose = constant->m_DefaultPose.Get();
    const uint32_t* ids = skeleton.m_ID.Get();

    TransformList used(kMemTempAlloc);
    // Node 0 is the avatar root itself. A parent must be in place before its children look it up
    // by path, so this relies on parents having the lower index; a node whose parent is not found
    // goes under the root.
    for (uint32_t node = 1; node < skeleton.m_Count; ++node)
    {
        const core::string path(NodePath(paths, ids[node]));
        const char* name = LastName(path.c_str());
        Transform* transform = nullptr;
        // `used` keeps two nodes that share a last name, such as "L/Hand" and "R/Hand", from
        // claiming the same transform.
        for (Transform* child : root->GetChildren())
            if ((transform = FindUnusedTransformByName(used, *child, name)) != nullptr)
                break;
        if (transform == nullptr)
            transform = CreateGameObject(name, {"Transform"}).GetTransform();
        // Splits off the parent path without its slash. In "Hips/Spine/Chest" the name starts at
        // 11, so the first 10 characters, "Hips/Spine", remain; a path without a slash has cut 0
        // and an empty parent path, meaning the root.
        const size_t cut = size_t(name - path.c_str());
        const core::string parentPath(path.c_str(), cut > 0 ? cut - 1 : 0);
        Transform* parent = parentPath.empty() ? root : root->Find(parentPath.c_str(), false);
        if (parent == nullptr)
            parent = root;
        if (transform->GetParent() != parent)
            transform->SetParent(parent, Transform::kWorldPositionStays);
        if (pose != nullptr && node < pose->m_X.m_Count)
        {
            // The pose is local to the parent, so it is applied after re-parenting and replaces
            // the world pose kept there.
            const Xform& x = pose->m_X[node];
            const float squared = x.q.x * x.q.x + x.q.y * x.q.y + x.q.z * x.q.z + x.q.w * x.q.w;
            Quaternionf rotation;
            // Scales the quaternion to unit length: (0, 0, 0, 2) has a squared length of 4 and
            // becomes (0, 0, 0, 1). One too close to zero would divide by almost nothing, so the
            // default-constructed rotation is used instead.
            if (squared > 1e-30f)
            {
                const float length = std::sqrt(squared);
                rotation = Quaternionf(x.q.x / length, x.q.y / length, x.q.z / length, x.q.w / length);
            }
            transform->SetLocalPositionRotationScale(Vector3f(x.t.x, x.t.y, x.t.z), rotation, Vector3f(x.s.x, x.s.y, x.s.z));
        }
        used.push_back(transform);
    }

    // Goes from hash to node index to path to transform, so it needs the finished hierarchy. Null
    // means that the skeleton lacks the hash or no transform sits at the path.
    auto NodeTransform = [&](uint32_t hash) -> Transform* {
        const int32_t node = skeleton.FindNodeIndex(hash);
        return node < 0 ? nullptr : root->Find(NodePath(paths, ids[node]), false);
    };
    for (SkinnedMeshRenderer* renderer : SkinnedRenderers(*root))
    {
        Mesh* mesh = renderer->GetMesh();
        if (mesh == nullptr)
        {
            renderer->SetRootBone(nullptr);
            continue;
        }
        const uint32_t rootHash = mesh->GetRootBoneNameHash();
        Transform* own = renderer->GetGameObjectPtr() != nullptr ? renderer->GetGameObjectPtr()->GetTransform() : nullptr;
        // A zero hash clears the root bone, while a hash the skeleton does not know leaves the
        // renderer's root bone as it is.
        if (rootHash == 0)
            renderer->SetRootBone(nullptr);
        else if (skeleton.FindNodeIndex(rootHash) >= 0)
        {
            Transform* bone = NodeTransform(rootHash);
            if (bone != nullptr && bone != own)
                renderer->SetRootBone(bone);
        }
        const dynamic_array<uint32_t>& hashes = mesh->GetBoneNameHashes();
        dynamic_array<int32_t> bones(kMemTempAlloc);
        // Bones match the mesh's hashes by position. A known node without a transform holds its
        // slot with ID 0, but an unknown hash adds no entry and would shift the later ones, so
        // then the list is not handed over at all.
        bool everyHash = true;
        for (uint32_t hash : hashes)
        {
            if (skeleton.FindNodeIndex(hash) < 0)
            {
                everyHash = false;
                continue;
            }
            Transform* bone = NodeTransform(hash);
            bones.push_back(bone != nullptr ? bone->GetInstanceID() : 0);
        }
        if (everyHash)
            renderer->SetBones(bones.data(), bones.size());
    }
    animator.SetHasTransformHierarchy(true);
}
