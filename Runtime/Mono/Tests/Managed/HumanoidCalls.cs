// Calls into the animation module's humanoid API for the native tests: the human trait tables in
// the scripts' bone numbering, with ids and muscles outside them, and pose handlers made,
// made again, disposed and read.
using System;
using System.Collections.Generic;
using System.Reflection;
using QueltEngine;

namespace QueltTests
{
    public static class HumanoidCalls
    {
        public static string Counts()
        {
            return HumanTrait.MuscleCount + " " + HumanTrait.BoneCount + " " + HumanTrait.RequiredBoneCount + " " +
                HumanTrait.MuscleName.Length + " " + HumanTrait.BoneName.Length;
        }

        public static string BoneName(int id) { return HumanTrait.BoneName[id]; }
        public static string MuscleName(int muscle) { return HumanTrait.MuscleName[muscle]; }
        public static int MuscleFromBone(int id, int dof) { return HumanTrait.MuscleFromBone(id, dof); }
        public static int BoneFromMuscle(int muscle) { return HumanTrait.BoneFromMuscle(muscle); }
        public static bool RequiredBone(int id) { return HumanTrait.RequiredBone(id); }
        public static int ParentBone(int id) { return HumanTrait.GetParentBone(id); }
        public static float DefaultMin(int muscle) { return HumanTrait.GetMuscleDefaultMin(muscle); }
        public static float DefaultMax(int muscle) { return HumanTrait.GetMuscleDefaultMax(muscle); }

        // A description of the hierarchy under `root`: each transform named as a human bone without
        // its spaces plays that bone (Hips left out when asked), the skeleton in its local pose.
        public static Avatar BuildHuman(GameObject go, QueltEngine.Transform root, bool withoutHips)
        {
            var bones = new List<HumanBone>();
            var skeleton = new List<SkeletonBone>();
            Describe(root, bones, skeleton, withoutHips);
            var description = new HumanDescription();
            description.human = bones.ToArray();
            description.skeleton = skeleton.ToArray();
            description.armTwist = description.foreArmTwist = description.upperLegTwist = description.legTwist = 0.5f;
            description.armStretch = description.legStretch = 0.05f;
            return AvatarBuilder.BuildHumanAvatar(go, description);
        }

        static void Describe(QueltEngine.Transform t, List<HumanBone> bones, List<SkeletonBone> skeleton, bool withoutHips)
        {
            var bone = new SkeletonBone();
            bone.name = t.name;
            bone.position = t.localPosition;
            bone.rotation = t.localRotation;
            bone.scale = new Vector3(1, 1, 1);
            skeleton.Add(bone);
            foreach (string humanName in HumanTrait.BoneName)
                if (humanName.Replace(" ", "") == t.name && !(withoutHips && humanName == "Hips"))
                {
                    var human = new HumanBone();
                    human.boneName = t.name;
                    human.humanName = humanName;
                    var limit = new HumanLimit();
                    limit.useDefaultValues = true;
                    human.limit = limit;
                    bones.Add(human);
                }
            for (int i = 0; i < t.childCount; i++)
                Describe(t.GetChild(i), bones, skeleton, withoutHips);
        }

        public static Avatar BuildGeneric(GameObject go, string rootMotion) { return AvatarBuilder.BuildGenericAvatar(go, rootMotion); }

        public static string AvatarState(Avatar avatar)
        {
            return avatar == null ? "null" : avatar.isValid + " " + avatar.isHuman;
        }

        public static HumanPoseHandler MakeHandler(Avatar avatar, QueltEngine.Transform root) { return new HumanPoseHandler(avatar, root); }

        // The constructor's call once more on the same handler.
        public static void ConstructAgain(HumanPoseHandler handler, Avatar avatar, QueltEngine.Transform root)
        {
            typeof(HumanPoseHandler).GetMethod("Internal_HumanPoseHandler", BindingFlags.NonPublic | BindingFlags.Instance)
                .Invoke(handler, new object[] { avatar, root });
        }

        // The pose through the public call, then set back unchanged: the body rotation's length.
        public static string RoundTrip(HumanPoseHandler handler)
        {
            var pose = new HumanPose();
            handler.GetHumanPose(ref pose);
            handler.SetHumanPose(ref pose);
            var q = pose.bodyRotation;
            return pose.muscles.Length + " " + Math.Round(Math.Sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w), 5);
        }

        public static void Dispose(HumanPoseHandler handler) { handler.Dispose(); }

        // The pose read into a muscle array of `length` elements filled with 7 first: whether the
        // call succeeded, then the body rotation's w and every muscle.
        // The class of the exception the call raised stands in for the pose.
        public static string ReadPose(HumanPoseHandler handler, int length)
        {
            var position = new Vector3(1, 2, 3);
            var rotation = new Quaternion(0, 1, 0, 0);
            var muscles = new float[length];
            for (int i = 0; i < length; i++)
                muscles[i] = 7;
            bool read;
            try
            {
                read = (bool)typeof(HumanPoseHandler).GetMethod("INTERNAL_CALL_Internal_GetHumanPose", BindingFlags.NonPublic | BindingFlags.Static)
                    .Invoke(null, new object[] { handler, position, rotation, muscles });
            }
            catch (TargetInvocationException thrown)
            {
                return thrown.InnerException.GetType().Name;
            }
            var text = new System.Text.StringBuilder(read ? "read" : "refused");
            foreach (float muscle in muscles)
                text.Append(' ').Append(muscle);
            return text.ToString();
        }

        public static string WritePose(HumanPoseHandler handler, int length)
        {
            try
            {
                return ((bool)typeof(HumanPoseHandler).GetMethod("INTERNAL_CALL_Internal_SetHumanPose", BindingFlags.NonPublic | BindingFlags.Static)
                    .Invoke(null, new object[] { handler, Vector3.zero, Quaternion.identity, new float[length] })).ToString();
            }
            catch (TargetInvocationException thrown)
            {
                return thrown.InnerException.GetType().Name;
            }
        }
    }
}
