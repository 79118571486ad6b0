// Avatar descriptions for the native conversion tests: a boxed description the engine reads in
// place, an empty one it fills, and a text of every field to compare the two.
using System.Globalization;
using System.Text;
using QueltEngine;

namespace QueltTests
{
    public static class HumanDescriptionCalls
    {
        // The parent name is the engine's own field (the native test reads and writes it in place).
        static SkeletonBone Bone(string name, float n)
        {
            SkeletonBone bone = new SkeletonBone();
            bone.name = name;
            bone.position = new Vector3(n, n + 1, n + 2);
            bone.rotation = new Quaternion(0.5f, 0.5f, 0.5f, 0.5f);
            bone.scale = new Vector3(1, 2, 3);
            return bone;
        }

        // Three skeleton bones (or none) and two human bones, one with its own limit.
        public static object Make(bool withSkeleton)
        {
            HumanDescription description = new HumanDescription();
            if (withSkeleton)
                description.skeleton = new SkeletonBone[] { Bone("Root", 0), Bone("Hips", 1), Bone("Spine", 2) };
            HumanBone hips = new HumanBone();
            hips.boneName = "Hips";
            hips.humanName = "Hips";
            HumanLimit defaults = new HumanLimit();
            defaults.useDefaultValues = true;
            hips.limit = defaults;
            HumanBone spine = new HumanBone();
            spine.boneName = "Spine";
            spine.humanName = "Spine";
            HumanLimit own = new HumanLimit();
            own.min = new Vector3(-10, -20, -30);
            own.max = new Vector3(10, 20, 30);
            own.center = new Vector3(1, 2, 3);
            own.axisLength = 0.25f;
            spine.limit = own;
            description.human = new HumanBone[] { hips, spine };
            description.armTwist = 0.1f;
            description.foreArmTwist = 0.2f;
            description.upperLegTwist = 0.3f;
            description.legTwist = 0.4f;
            description.armStretch = 0.5f;
            description.legStretch = 0.6f;
            description.feetSpacing = 0.7f;
            description.hasTranslationDoF = true;
            return description;
        }

        public static object Empty() { return new HumanDescription(); }

        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
        static string V(Vector3 v) { return F(v.x) + "," + F(v.y) + "," + F(v.z); }

        public static string Describe(object boxed)
        {
            HumanDescription d = (HumanDescription)boxed;
            StringBuilder text = new StringBuilder();
            text.Append(d.skeleton == null ? "skeleton:null" : "skeleton:" + d.skeleton.Length);
            if (d.skeleton != null)
                foreach (SkeletonBone bone in d.skeleton)
                    text.Append(" [" + bone.name + " " + V(bone.position) + " " + F(bone.rotation.x) + "," +
                        F(bone.rotation.w) + " " + V(bone.scale) + "]");
            text.Append(d.human == null ? " human:null" : " human:" + d.human.Length);
            if (d.human != null)
                foreach (HumanBone bone in d.human)
                    text.Append(" [" + bone.boneName + "=" + bone.humanName + " " + V(bone.limit.min) + " " + V(bone.limit.max) + " " +
                        V(bone.limit.center) + " " + F(bone.limit.axisLength) + " " + bone.limit.useDefaultValues + "]");
            text.Append(" " + F(d.armTwist) + " " + F(d.foreArmTwist) + " " + F(d.upperLegTwist) + " " + F(d.legTwist) + " " +
                F(d.armStretch) + " " + F(d.legStretch) + " " + F(d.feetSpacing) + " " + d.hasTranslationDoF);
            return text.ToString();
        }
    }
}
