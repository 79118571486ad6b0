// Calls into the legacy Animation component's API for the native tests: components added the way
// a game script adds them, clips made at run time, and the calls the tests check one by one.
using System;
using QueltEngine;

namespace QueltTests
{
    public static class AnimationComponentCalls
    {
        // A legacy clip moving x from 0 to 2 over 2 seconds, straight.
        public static AnimationClip MakeClip(string name)
        {
            var clip = new AnimationClip();
            clip.name = name;
            clip.legacy = true;
            clip.SetCurve("", typeof(QueltEngine.Transform), "localPosition.x",
                new AnimationCurve(new Keyframe(0, 0, 1, 1), new Keyframe(2, 2, 1, 1)));
            return clip;
        }

        public static Animation AddWithClips(GameObject go, AnimationClip walk, AnimationClip run)
        {
            Animation animation = go.AddComponent<Animation>();
            animation.AddClip(walk, "walk");
            animation.AddClip(run, "run");
            animation.clip = walk;
            return animation;
        }

        public static int StateCount(Animation animation) { int count = 0; foreach (AnimationState state in animation) count++; return count; }
        public static int ClipCount(Animation animation) { return animation.GetClipCount(); }
        public static object StateAt(Animation animation, int index)
        {
            var states = animation.GetEnumerator();
            for (int i = -1; i < index; i++) states.MoveNext();
            return states.Current;
        }
        public static AnimationState State(Animation animation, string name) { return animation[name]; }

        public static string Names(Animation animation)
        {
            var names = new System.Text.StringBuilder();
            foreach (AnimationState state in animation)
                names.Append(state.name).Append(';');
            return names.ToString();
        }

        public static bool Play(Animation animation, string name) { return animation.Play(name); }
        public static bool PlayDefault(Animation animation) { return animation.Play(); }
        public static bool IsPlaying(Animation animation, string name) { return animation.IsPlaying(name); }
        public static bool AnyPlaying(Animation animation) { return animation.isPlaying; }
        public static void Stop(Animation animation, string name) { animation.Stop(name); }
        public static void StopAll(Animation animation) { animation.Stop(); }
        public static void Rewind(Animation animation) { animation.Rewind(); }
        public static void CrossFade(Animation animation, string name, float fade) { animation.CrossFade(name, fade); }
        public static void Blend(Animation animation, string name, float weight, float fade) { animation.Blend(name, weight, fade); }
        public static AnimationState PlayQueued(Animation animation, string name) { return animation.PlayQueued(name); }
        public static void RemoveClip(Animation animation, AnimationClip clip) { animation.RemoveClip(clip); }
        public static void RemoveClipByName(Animation animation, string name) { animation.RemoveClip(name); }

        public static Bounds BoundsAfterSetting(Animation animation)
        {
            animation.localBounds = new Bounds(new Vector3(1, 2, 3), new Vector3(4, 5, 6));
            return animation.localBounds;
        }

        public static int CullingTypeAfterSetting(Animation animation, int type)
        {
            animation.cullingType = (AnimationCullingType)type;
            return (int)animation.cullingType;
        }

        public static bool OnlyIfVisibleAfterSetting(Animation animation, bool value)
        {
            animation.animateOnlyIfVisible = value;
            return animation.animateOnlyIfVisible;
        }

        public static bool AnimatePhysicsAfterSetting(Animation animation, bool value)
        {
            animation.animatePhysics = value;
            return animation.animatePhysics;
        }

        public static int WrapOfStateAfterComponentWrap(Animation animation, string name, int wrap)
        {
            animation.wrapMode = (WrapMode)wrap;
            return (int)animation[name].wrapMode;
        }

        public static AnimationClip DefaultClip(Animation animation) { return animation.clip; }
        public static void SetDefaultClip(Animation animation, AnimationClip clip) { animation.clip = clip; }

        // normalizedSpeed then speed, normalizedTime then time, read back.
        public static float SpeedAfterNormalizedSpeed(AnimationState state, float value)
        {
            state.normalizedSpeed = value;
            return state.speed;
        }

        public static float TimeAfterNormalizedTime(AnimationState state, float value)
        {
            state.normalizedTime = value;
            return state.time;
        }

        public static float NormalizedTimeAfterTime(AnimationState state, float value)
        {
            state.time = value;
            return state.normalizedTime;
        }

        public static float Time(AnimationState state) { return state.time; }
        public static float Weight(AnimationState state) { return state.weight; }
        public static bool Enabled(AnimationState state) { return state.enabled; }
        public static string Name(AnimationState state) { return state.name; }
        public static float Length(AnimationState state) { return state.length; }
        public static AnimationClip ClipOf(AnimationState state) { return state.clip; }

        public static string RenamedAndLayered(AnimationState state, string name, int layer)
        {
            state.name = name;
            state.layer = layer;
            state.blendMode = AnimationBlendMode.Additive;
            return state.name + " " + state.layer + " " + (int)state.blendMode;
        }

        public static void MixWith(AnimationState state, QueltEngine.Transform transform) { state.AddMixingTransform(transform, true); }
        public static void UnmixNull(AnimationState state) { state.RemoveMixingTransform(null); }

    }
}
