// The humanoid API as a game script uses it: the human trait tables in the scripts' bone
// numbering, an avatar built at run time from a small rig of the required bones (and a generic
// one with a root-motion transform), and a pose handler over that rig whose pose set is read
// back, refusing a muscle array shorter than a pose.
using System;
using System.Reflection;
using QueltEngine;
using Object = QueltEngine.Object;

public class HumanoidChecks : CheckGroup
{
    public override string Name { get { return "Humanoid"; } }

    public override void Run()
    {
        CheckTraits();
        GameObject root = MakeRig();
        CheckBuiltAvatars(root);
        Object.DestroyImmediate(root);
    }

    static void CheckTraits()
    {
        Check.Equal(95, HumanTrait.MuscleCount, "95 muscles");
        Check.Equal(55, HumanTrait.BoneCount, "55 bones");
        Check.Equal(15, HumanTrait.RequiredBoneCount, "15 required bones");
        Check.Equal("UpperChest", HumanTrait.BoneName[54], "the upper chest comes last");
        Check.Equal(8, HumanTrait.GetParentBone(54), "under the chest");
        Check.Equal(54, HumanTrait.GetParentBone(9), "the neck under the upper chest");
        Check.Equal(17, HumanTrait.GetParentBone(24), "the left thumb under the left hand");
        Check.Equal(-1, HumanTrait.MuscleFromBone(3, 1), "the lower leg has no y muscle");
        Check.Equal(24, HumanTrait.MuscleFromBone(3, 2), "its stretch");
        Check.Equal(24, HumanTrait.BoneFromMuscle(56), "the left thumb's spread");
        Check.Equal(-1, HumanTrait.BoneFromMuscle(95), "no muscle 95");
        Check.Equal(-60.0f, HumanTrait.GetMuscleDefaultMin(23), "the upper leg's twist");
        Check.Equal(7.5f, HumanTrait.GetMuscleDefaultMax(84), "the right middle finger's spread");
        Check.Equal(false, HumanTrait.RequiredBone(54), "the upper chest is optional");
        Check.Equal(true, HumanTrait.RequiredBone(10), "the head is required");
    }

    static GameObject Node(string name, GameObject parent, float x, float y, float z)
    {
        var node = new GameObject(name);
        if (parent != null)
            node.transform.parent = parent.transform;
        node.transform.localPosition = new Vector3(x, y, z);
        return node;
    }

    // Root, then the 15 required bones of a figure standing at the origin, facing +z.
    static GameObject MakeRig()
    {
        GameObject root = Node("Root", null, 0, 0, 0);
        GameObject hips = Node("Hips", root, 0, 0.95f, 0);
        GameObject leftLeg = Node("LeftUpperLeg", hips, -0.09f, -0.06f, 0);
        GameObject leftKnee = Node("LeftLowerLeg", leftLeg, 0, -0.42f, 0.01f);
        Node("LeftFoot", leftKnee, 0, -0.40f, -0.02f);
        GameObject rightLeg = Node("RightUpperLeg", hips, 0.09f, -0.06f, 0);
        GameObject rightKnee = Node("RightLowerLeg", rightLeg, 0, -0.42f, 0.01f);
        Node("RightFoot", rightKnee, 0, -0.40f, -0.02f);
        GameObject spine = Node("Spine", hips, 0, 0.10f, 0);
        Node("Head", spine, 0, 0.51f, 0.01f);
        GameObject leftArm = Node("LeftUpperArm", spine, -0.17f, 0.41f, 0);
        GameObject leftElbow = Node("LeftLowerArm", leftArm, -0.27f, 0, -0.01f);
        Node("LeftHand", leftElbow, -0.25f, 0, 0.01f);
        GameObject rightArm = Node("RightUpperArm", spine, 0.17f, 0.41f, 0);
        GameObject rightElbow = Node("RightLowerArm", rightArm, 0.27f, 0, -0.01f);
        Node("RightHand", rightElbow, 0.25f, 0, 0.01f);
        return root;
    }

    static HumanDescription Describe(Transform root)
    {
        var description = new HumanDescription();
        var bones = new System.Collections.Generic.List<HumanBone>();
        var skeleton = new System.Collections.Generic.List<SkeletonBone>();
        Collect(root, bones, skeleton);
        description.human = bones.ToArray();
        description.skeleton = skeleton.ToArray();
        description.armTwist = description.foreArmTwist = description.upperLegTwist = description.legTwist = 0.5f;
        description.armStretch = description.legStretch = 0.05f;
        return description;
    }

    static void Collect(Transform t, System.Collections.Generic.List<HumanBone> bones, System.Collections.Generic.List<SkeletonBone> skeleton)
    {
        var bone = new SkeletonBone();
        bone.name = t.name;
        bone.position = t.localPosition;
        bone.rotation = t.localRotation;
        bone.scale = new Vector3(1, 1, 1);
        skeleton.Add(bone);
        if (Array.IndexOf(HumanTrait.BoneName, t.name) >= 0)
        {
            var human = new HumanBone();
            human.boneName = t.name;
            human.humanName = t.name;
            var limit = new HumanLimit();
            limit.useDefaultValues = true;
            human.limit = limit;
            bones.Add(human);
        }
        for (int i = 0; i < t.childCount; i++)
            Collect(t.GetChild(i), bones, skeleton);
    }

    static void CheckBuiltAvatars(GameObject root)
    {
        Avatar human = AvatarBuilder.BuildHumanAvatar(root, Describe(root.transform));
        Check.True(human != null && human.isValid && human.isHuman, "a humanoid built from the rig");
        Avatar generic = AvatarBuilder.BuildGenericAvatar(root, "Spine");
        Check.True(generic != null && generic.isValid && !generic.isHuman, "a generic avatar with a root-motion transform");

        var handler = new HumanPoseHandler(human, root.transform);
        var pose = new HumanPose();
        handler.GetHumanPose(ref pose);
        Check.Equal(95, pose.muscles.Length, "a pose of 95 muscles");
        // Only muscles of bones the rig has: an absent chest's or finger's muscles would move the
        // bones that stand in for them.
        int[] moved = { 0, 1, 2, 21, 22, 24, 39, 40, 42 };
        for (int i = 0; i < pose.muscles.Length; i++)
            pose.muscles[i] = 0;
        foreach (int muscle in moved)
            pose.muscles[muscle] = 0.2f * (float)Math.Sin(muscle + 1);
        var set = (float[])pose.muscles.Clone();
        handler.SetHumanPose(ref pose);
        var back = new HumanPose();
        handler.GetHumanPose(ref back);
        float worst = 0;
        foreach (int muscle in moved)
            worst = Math.Max(worst, Math.Abs(back.muscles[muscle] - set[muscle]));
        Check.True(worst < 1e-3f, "the pose set is read back (" + worst + ")");
        var q = back.bodyRotation;
        Check.True(Math.Abs(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w - 1) < 1e-4f, "a unit body rotation");
        MethodInfo read = typeof(HumanPoseHandler).GetMethod("INTERNAL_CALL_Internal_GetHumanPose", BindingFlags.NonPublic | BindingFlags.Static);
        Check.Throws<ArgumentException>(() => {
            try
            {
                read.Invoke(null, new object[] { handler, Vector3.zero, Quaternion.identity, new float[94] });
            }
            catch (TargetInvocationException thrown)
            {
                throw thrown.InnerException;
            }
        }, null, "a muscle array of 94");
        handler.Dispose();
        handler.Dispose();
        CheckAnimatorPose(root, human, generic);
        Object.DestroyImmediate(human);
        Object.DestroyImmediate(generic);
    }

    // An Animator on the rig: goals 0 to 3 of the human keep their weights, a goal index of 4 is
    // no goal; a generic avatar has no body.
    static void CheckAnimatorPose(GameObject root, Avatar human, Avatar generic)
    {
        Animator animator = root.AddComponent<Animator>();
        animator.avatar = human;
        Check.Equal(true, animator.isHuman, "the humanoid avatar");
        animator.SetIKPositionWeight(AvatarIKGoal.RightHand, 0.5f);
        Check.Equal(0.5f, animator.GetIKPositionWeight(AvatarIKGoal.RightHand), "goal 3 keeps its weight");
        animator.SetIKPosition(AvatarIKGoal.LeftFoot, new Vector3(1, 2, 3));
        Check.Equal(new Vector3(1, 2, 3), animator.GetIKPosition(AvatarIKGoal.LeftFoot), "goal 0 keeps its position");
        animator.SetIKPositionWeight((AvatarIKGoal)4, 1.0f);
        Check.Equal(0.0f, animator.GetIKPositionWeight((AvatarIKGoal)4), "goal index 4 is ignored");
        animator.SetIKPosition((AvatarIKGoal)4, new Vector3(4, 5, 6));
        Check.Equal(Vector3.zero, animator.GetIKPosition((AvatarIKGoal)4), "and reads the zero position");
        animator.avatar = generic;
        Check.Equal(false, animator.isHuman, "the generic avatar");
        Check.Equal(new Quaternion(0, 0, 0, 0), animator.bodyRotation, "a generic avatar's body rotation is all zero");
        Object.DestroyImmediate(animator);
    }
}
