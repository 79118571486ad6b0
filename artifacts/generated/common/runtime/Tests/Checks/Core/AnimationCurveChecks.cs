// AnimationCurve: keys sorted and invalid ones dropped, index checks before and after "GetRef".
using System;
using System.Reflection;
using System.Runtime.Serialization;
using QueltEngine;

public class AnimationCurveChecks : CheckGroup
{
    public override string Name { get { return "AnimationCurve"; } }

    public override void Run()
    {
        AnimationCurve curve = new AnimationCurve(new Keyframe(2f, 20f), new Keyframe(0f, 0f), new Keyframe(1f, float.NaN),
            new Keyframe(1.5f, 15f));
        Keyframe[] keys = curve.keys;
        Check.Equal(3, keys.Length, "the NaN key is dropped");
        Check.True(keys[0].time == 0f && keys[1].time == 1.5f && keys[2].time == 2f, "keys are sorted by time");
        Check.Equal(3, curve.length, "length");
        Check.Equal(20f, curve.Evaluate(5f), "clamped after the last key");

        curve.keys = null;
        Check.Equal(0, curve.length, "a null key array leaves no keys");
        Check.Equal(0, curve.keys.Length, "no keys read back as an empty array");

        curve.keys = new Keyframe[] { new Keyframe(0f, 1f), new Keyframe(1f, 3f) };
        Check.Equal(1, curve.AddKey(0.5f, 2f), "AddKey inserts in time order");
        Check.Equal(-1, curve.AddKey(new Keyframe(0.5f, 9f)), "a key at a taken time is refused");
        Check.Equal(3f, curve[2].value, "a key read by index");
        Check.Throws<IndexOutOfRangeException>(() => { Keyframe k = curve[3]; }, "GetKey", "a key past the end");
        Check.Throws<IndexOutOfRangeException>(() => curve.RemoveKey(-1), "RemoveKey", "a negative index");
        Check.Throws<IndexOutOfRangeException>(() => curve.SmoothTangents(7, 0f), "SmoothTangents", "smoothing past the end");
        Check.Throws<IndexOutOfRangeException>(() => curve.MoveKey(3, new Keyframe(0f, 0f)), "MoveKey", "moving past the end");
        curve.RemoveKey(0);
        Check.Equal(2, curve.length, "a key removed");
        curve.preWrapMode = WrapMode.Loop;
        Check.Equal(WrapMode.Loop, curve.preWrapMode, "the pre-wrap mode is stored");

        AnimationCurve detached = (AnimationCurve)FormatterServices.GetUninitializedObject(typeof(AnimationCurve));
        Check.Throws<IndexOutOfRangeException>(() => detached.RemoveKey(-1), "RemoveKey", "a negative index comes before the curve check");
        Check.Throws<NullReferenceException>(() => detached.RemoveKey(0), "GetRef", "RemoveKey without native data");
        Check.Throws<NullReferenceException>(() => detached.Evaluate(0f), "GetRef", "Evaluate without native data");
        Check.Throws<NullReferenceException>(() => { detached.keys = null; }, "GetRef", "SetKeys without native data");
        // The finaliser's clean-up of a curve without native data frees nothing, however often.
        MethodInfo cleanup = typeof(AnimationCurve).GetMethod("Cleanup", BindingFlags.NonPublic | BindingFlags.Instance);
        Check.True(cleanup != null, "the curve's clean-up is found");
        cleanup.Invoke(detached, null);
        cleanup.Invoke(detached, null);
    }
}
