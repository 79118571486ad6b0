// Calls into the animation module's clip API for the native tests: a run-time legacy clip with two
// position curves, and the clip calls the tests check one by one.
using System;
using QueltEngine;

namespace QueltTests
{
    public static class AnimationClipCalls
    {
        // x runs straight from 0 to 2 over 2 seconds; y from 1 (slope 3) to 0 (slope -1).
        public static AnimationClip MakeRunTimeClip(int wrap)
        {
            var clip = new AnimationClip();
            clip.legacy = true;
            clip.SetCurve("", typeof(QueltEngine.Transform), "localPosition.x",
                new AnimationCurve(new Keyframe(0, 0, 1, 1), new Keyframe(2, 2, 1, 1)));
            clip.SetCurve("", typeof(QueltEngine.Transform), "localPosition.y",
                new AnimationCurve(new Keyframe(0, 1, 0, 3), new Keyframe(2, 0, -1, 0)));
            clip.wrapMode = (WrapMode)wrap;
            return clip;
        }

        public static void Sample(AnimationClip clip, GameObject go, float time) { clip.SampleAnimation(go, time); }

        public static float Length(AnimationClip clip) { return clip.length; }

        public static float FrameRateAfterSetting(AnimationClip clip, float rate)
        {
            clip.frameRate = rate;
            return clip.frameRate;
        }

        public static bool EmptyAfterClear(AnimationClip clip)
        {
            clip.ClearCurves();
            return clip.empty;
        }

        public static AnimationClip SetCurveOnNonLegacyClip()
        {
            var clip = new AnimationClip();
            clip.SetCurve("", typeof(QueltEngine.Transform), "localPosition.x", new AnimationCurve(new Keyframe(0, 0)));
            return clip;
        }

        public static void SetCurveWithNullType(AnimationClip clip) { clip.SetCurve("", null, "localPosition.x", null); }

        public static float LengthOfNull() { AnimationClip clip = null; return clip.length; }
    }
}
