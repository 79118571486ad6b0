// SkinnedMeshRenderer: bones in and out (null empties them), the stored quality, bounds, blend-shape
// weights without a mesh, baking into nothing and a destroyed renderer.
using System;
using QueltEngine;
using Object = QueltEngine.Object;

public class SkinnedMeshRendererChecks : GraphicsCheckGroup
{
    public override string Name { get { return "SkinnedMeshRenderer"; } }

    public override void Run()
    {
        GameObject owner = new GameObject("SkinnedMeshRendererChecks");
        SkinnedMeshRenderer renderer = owner.AddComponent<SkinnedMeshRenderer>();
        Check.True(renderer != null, "a skinned mesh renderer is added");
        Transform bone = new GameObject("SkinnedMeshRendererChecksBone").transform;

        renderer.bones = new Transform[] { bone, null };
        Transform[] bones = renderer.bones;
        Check.Equal(2, bones.Length, "two bones");
        Check.Equal(bone, bones[0], "the first bone");
        Check.Equal(null, bones[1], "a null bone stays null");
        renderer.bones = null;
        Check.Equal(0, renderer.bones.Length, "set_bones(null) empties the bones");
        renderer.rootBone = bone;
        Check.Equal(bone, renderer.rootBone, "the root bone");

        renderer.quality = SkinQuality.Bone2;
        Check.Equal(SkinQuality.Bone2, renderer.quality, "the quality is stored");
        renderer.skinnedMotionVectors = false;
        renderer.skinnedMotionVectors = false;
        Check.True(!renderer.skinnedMotionVectors, "motion vectors off");
        Bounds box = new Bounds(new Vector3(1, 2, 3), new Vector3(2, 4, 6));
        renderer.localBounds = box;
        Check.Equal(box, renderer.localBounds, "the local bounds");

        Check.Equal(null, renderer.sharedMesh, "no mesh yet");
        Check.Equal(0f, renderer.GetBlendShapeWeight(-1), "a negative blend shape index reads 0");
        Check.Equal(0f, renderer.GetBlendShapeWeight(3), "an index past the blend shapes reads 0");
        renderer.SetBlendShapeWeight(0, 50f);
        Check.Throws<NullReferenceException>(() => renderer.BakeMesh(null), "", "BakeMesh into null");

        Object.DestroyImmediate(owner);
        Object.DestroyImmediate(bone.gameObject);
        Check.Throws<NullReferenceException>(() => { SkinQuality q = renderer.quality; }, "", "quality of a destroyed renderer");
        Check.Throws<NullReferenceException>(() => renderer.bones = null, "", "bones of a destroyed renderer");
    }
}
