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

        // Events added out of time order, with every parameter set; the last one refers to `target`.
        public static void AddThreeEvents(AnimationClip clip, QueltEngine.Object target)
        {
            clip.AddEvent(MakeEvent(1.5f, "Late", "b", null, 2.5f, 7, SendMessageOptions.DontRequireReceiver));
            clip.AddEvent(MakeEvent(0.25f, "Early", "a", null, -1.0f, -3, SendMessageOptions.RequireReceiver));
            clip.AddEvent(MakeEvent(0.75f, "Middle", "", target, 0.0f, 0, SendMessageOptions.DontRequireReceiver));
        }

        static AnimationEvent MakeEvent(float time, string function, string text, QueltEngine.Object target, float f, int i,
            SendMessageOptions options)
        {
            var evt = new AnimationEvent();
            evt.time = time;
            evt.functionName = function;
            evt.stringParameter = text;
            evt.objectReferenceParameter = target;
            evt.floatParameter = f;
            evt.intParameter = i;
            evt.messageOptions = options;
            return evt;
        }

        // One line per event: time, function, text, whether the object is the given one (or null),
        // float, int, options, source and whether a state sent it.
        public static string DescribeEvents(AnimationClip clip, QueltEngine.Object expected)
        {
            var lines = new System.Text.StringBuilder();
            foreach (AnimationEvent evt in clip.events)
            {
                string target = (object)evt.objectReferenceParameter == null ? "null" : (evt.objectReferenceParameter == expected ? "target" : "other");
                lines.AppendFormat("{0:0.00} {1} '{2}' {3} {4:0.0} {5} {6} {7} {8};", evt.time, evt.functionName, evt.stringParameter,
                    target, evt.floatParameter, evt.intParameter, (int)evt.messageOptions, evt.isFiredByLegacy || evt.isFiredByAnimator,
                    evt.animationState == null ? "none" : "state");
            }
            return lines.ToString();
        }

        public static int EventCountAfterSettingNull(AnimationClip clip)
        {
            clip.events = null;
            return clip.events.Length;
        }

        public static void SetEventsWithThirdNull(AnimationClip clip)
        {
            clip.events = new AnimationEvent[] { new AnimationEvent(), new AnimationEvent(), null, new AnimationEvent() };
        }

        public static int EventCount(AnimationClip clip) { return clip.events.Length; }

        public static void AddNullEvent(AnimationClip clip) { clip.AddEvent(null); }

        public static void AddEventToNullClip() { AnimationClip clip = null; clip.AddEvent(new AnimationEvent()); }
    }
}
