// Calls into the animation module's avatar mask API for the native tests: masks made with `new`,
// their body parts and transform entries listed as text, indices outside the list, and calls on a
// null or destroyed mask.
using System;
using System.Reflection;
using System.Text;
using QueltEngine;

namespace QueltTests
{
    public static class AvatarMaskCalls
    {
        public static AvatarMask Make() { return new AvatarMask(); }

        static bool FeetIK(AvatarMask mask)
        {
            return (bool)typeof(AvatarMask).GetProperty("hasFeetIK", BindingFlags.NonPublic | BindingFlags.Instance)
                .GetValue(mask, null);
        }

        // One character per body part (1 active, 0 not), then the feet IK flag.
        public static string Parts(AvatarMask mask)
        {
            var text = new StringBuilder();
            for (int part = 0; part < (int)AvatarMaskBodyPart.LastBodyPart; ++part)
                text.Append(mask.GetHumanoidBodyPartActive((AvatarMaskBodyPart)part) ? '1' : '0');
            return text.Append(FeetIK(mask) ? " ik" : " no-ik").ToString();
        }

        public static void SetPart(AvatarMask mask, int part, bool active)
        {
            mask.SetHumanoidBodyPartActive((AvatarMaskBodyPart)part, active);
        }

        public static bool GetPart(AvatarMask mask, int part) { return mask.GetHumanoidBodyPartActive((AvatarMaskBodyPart)part); }

        // "count: path=1|path=0|..." with the empty path shown as "()".
        public static string Entries(AvatarMask mask)
        {
            var text = new StringBuilder();
            text.Append(mask.transformCount).Append(':');
            for (int i = 0; i < mask.transformCount; ++i)
            {
                string path = mask.GetTransformPath(i);
                text.Append(i == 0 ? " " : "|").Append(path.Length == 0 ? "()" : path).Append('=')
                    .Append(mask.GetTransformActive(i) ? '1' : '0');
            }
            return text.ToString();
        }

        public static string Add(AvatarMask mask, QueltEngine.Transform root, bool recursive)
        {
            mask.AddTransformPath(root, recursive);
            return Entries(mask);
        }

        public static string Remove(AvatarMask mask, QueltEngine.Transform root, bool recursive)
        {
            mask.RemoveTransformPath(root, recursive);
            return Entries(mask);
        }

        public static string Resize(AvatarMask mask, int count)
        {
            mask.transformCount = count;
            return Entries(mask);
        }

        // Writes through `index`, then reads it back: "path active".
        public static string WriteAndRead(AvatarMask mask, int index, string path, bool active)
        {
            mask.SetTransformPath(index, path);
            mask.SetTransformActive(index, active);
            return "[" + mask.GetTransformPath(index) + "] " + mask.GetTransformActive(index);
        }

        // Each call on `mask` (null or destroyed) with `transform`: the exceptions' class names.
        public static string EveryCall(AvatarMask mask, QueltEngine.Transform transform)
        {
            var calls = new Action[] {
                () => mask.GetHumanoidBodyPartActive(AvatarMaskBodyPart.Head),
                () => mask.SetHumanoidBodyPartActive(AvatarMaskBodyPart.Head, false),
                () => { int n = mask.transformCount; },
                () => mask.transformCount = 2,
                () => mask.AddTransformPath(transform),
                () => mask.RemoveTransformPath(transform),
                () => mask.GetTransformPath(0),
                () => mask.SetTransformPath(0, "a"),
                () => mask.GetTransformActive(0),
                () => mask.SetTransformActive(0, true),
            };
            var text = new StringBuilder();
            foreach (Action call in calls)
            {
                try { call(); text.Append("none "); }
                catch (Exception e) { text.Append(e.GetType().Name).Append(' '); }
            }
            return text.ToString().TrimEnd();
        }
    }
}
