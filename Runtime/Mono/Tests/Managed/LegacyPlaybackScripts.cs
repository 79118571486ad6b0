// Scripts that play a legacy Animation as a game does: calls on the component by name, and a
// component that writes the states it sees into BehaviourLog after every frame's animation update.
using System.Globalization;
using QueltEngine;

namespace QueltTests
{
    public static class LegacyPlaybackCalls
    {
        public static bool Play(Animation animation, string name, int mode) { return animation.Play(name, (PlayMode)mode); }
        public static void CrossFade(Animation animation, string name, float fade) { animation.CrossFade(name, fade); }
        public static AnimationState PlayQueued(Animation animation, string name, int mode)
        {
            return animation.PlayQueued(name, QueueMode.CompleteOthers, (PlayMode)mode);
        }
        public static void Stop(Animation animation) { animation.Stop(); }
        public static bool IsPlaying(Animation animation, string name) { return animation.IsPlaying(name); }
        public static int StateCount(Animation animation)
        {
            int count = 0;
            foreach (AnimationState state in animation)
                count++;
            return count;
        }
        public static void RewindAndSample(Animation animation, string name)
        {
            animation.Rewind(name);
            animation.Sample();
        }
        public static void SetWrapMode(Animation animation, int mode) { animation.wrapMode = (WrapMode)mode; }
        public static void SetLayer(Animation animation, string name, int layer) { animation[name].layer = layer; }
        public static void SetAnimatePhysics(Animation animation, bool value) { animation.animatePhysics = value; }
    }

    public class LegacyPlaybackLogger : MonoBehaviour
    {
        void LateUpdate()
        {
            string line = "";
            foreach (AnimationState state in GetComponent<Animation>())
                line += state.name + "=" + (state.enabled ? state.weight.ToString("0.###", CultureInfo.InvariantCulture) : "off") + ";";
            BehaviourLog.Add(line);
        }
    }
}
