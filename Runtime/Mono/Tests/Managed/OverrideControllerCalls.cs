// Calls into the override controller's API for the native tests: override controllers made from
// controllers, their clips read and replaced, and every call on a destroyed one.
using System;
using System.Text;
using QueltEngine;

namespace QueltTests
{
    public static class OverrideControllerCalls
    {
        static string Name(QueltEngine.Object value) { return value == null ? "null" : value.name; }

        public static AnimatorOverrideController Make(RuntimeAnimatorController controller)
        {
            return new AnimatorOverrideController(controller);
        }

        public static string Describe(AnimatorOverrideController overrides)
        {
            StringBuilder text = new StringBuilder();
            text.Append("controller=" + Name(overrides.runtimeAnimatorController));
            text.Append(" overridesCount=" + overrides.overridesCount);
            for (int i = -1; i <= overrides.overridesCount; ++i)
                text.Append(" original[" + i + "]=" + Name(overrides.GetOriginalClip(i)));
            return text.ToString();
        }

        public static string Clips(RuntimeAnimatorController controller)
        {
            StringBuilder text = new StringBuilder();
            foreach (AnimationClip clip in controller.animationClips)
                text.Append((text.Length == 0 ? "" : " ") + Name(clip));
            return text.ToString();
        }

        // Replaces Walk by Run, then reads the clips every way there is.
        public static string Override(AnimatorOverrideController overrides, AnimationClip walk, AnimationClip run, AnimationClip unused)
        {
            overrides["Walk"] = run;
            return "byName=" + Name(overrides["Walk"]) + " byClip=" + Name(overrides[walk]) + " override=" +
                Name(overrides.GetOverrideClip(walk)) + " idle=" + Name(overrides["Idle"]) + " idleOnly=" +
                Name(overrides.GetClip(overrides.GetOriginalClip(0), false)) + " unused=" + Name(overrides[unused]) +
                " missingName=" + Name(overrides["Missing"]);
        }

        public static void SetController(AnimatorOverrideController overrides, RuntimeAnimatorController controller)
        {
            overrides.runtimeAnimatorController = controller;
        }

        static string Try(Action call)
        {
            try
            {
                call();
                return "ok";
            }
            catch (Exception e)
            {
                return e.GetType().Name + (e.Message.Length == 0 || e is NullReferenceException ? "" : ":" + e.Message);
            }
        }

        // Every call of the family on one override controller: what each raised.
        public static string EveryCall(AnimatorOverrideController overrides, AnimationClip clip)
        {
            string[] results = {
                Try(() => { RuntimeAnimatorController c = overrides.runtimeAnimatorController; }),
                Try(() => { overrides.runtimeAnimatorController = null; }),
                Try(() => { AnimationClip c = overrides["Walk"]; }),
                Try(() => { overrides["Walk"] = clip; }),
                Try(() => { AnimationClip c = overrides[clip]; }),
                Try(() => { overrides[clip] = clip; }),
                Try(() => { overrides.GetOriginalClip(0); }),
                Try(() => { overrides.GetOverrideClip(clip); }),
                Try(() => { int n = overrides.overridesCount; }),
                Try(() => { AnimationClip[] c = overrides.animationClips; }),
            };
            return string.Join(" ", results);
        }
    }
}
