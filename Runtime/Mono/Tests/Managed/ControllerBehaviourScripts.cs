// State machine behaviours a controller lists: for its query by class (a base, a class derived from
// it, an unrelated one), and probes that log the messages a controller playable sends them.
using QueltEngine;

namespace QueltTests
{
    public class StepBehaviour : StateMachineBehaviour
    {
    }

    public class FastStepBehaviour : StepBehaviour
    {
    }

    public class IdleBehaviour : StateMachineBehaviour
    {
    }
}

namespace QueltTests
{
    using QueltEngine.Animations;
    using QueltEngine.Playables;

    // Logs every behaviour message it receives as "<class>.<message>:<state or path>:<layer>".
    public class StateMessageProbe : StateMachineBehaviour
    {
        void Awake() { BehaviourLog.Add(GetType().Name + ".Awake"); }
        void OnDestroy() { BehaviourLog.Add(GetType().Name + ".OnDestroy"); }
        void OnStateEnter(Animator animator, AnimatorStateInfo info, int layer) { Log("Enter", info.fullPathHash, layer, animator); }
        void OnStateUpdate(Animator animator, AnimatorStateInfo info, int layer) { Log("Update", info.fullPathHash, layer, animator); }
        void OnStateExit(Animator animator, AnimatorStateInfo info, int layer) { Log("Exit", info.fullPathHash, layer, animator); }
        void OnStateMachineEnter(Animator animator, int path) { Log("MachineEnter", path, -1, animator); }
        void OnStateMachineExit(Animator animator, int path) { Log("MachineExit", path, -1, animator); }

        void Log(string message, int key, int layer, Animator animator)
        {
            BehaviourLog.Add(GetType().Name + "." + message + ":" + key + ":" + layer + (animator != null ? "" : ":noanimator"));
        }

        public static void LogHandle(PlayableHandle handle) { BehaviourLog.Add("handle:" + handle.GetHashCode()); }
    }

    public class SecondProbe : StateMessageProbe
    {
    }

    public class ThirdProbe : StateMessageProbe
    {
    }

    // Hears the frame update's move and IK messages, with the state and layer of each.
    public class MoveAndIKProbe : StateMachineBehaviour
    {
        void OnStateMove(Animator animator, AnimatorStateInfo info, int layer) { BehaviourLog.Add("Move:" + info.fullPathHash + ":" + layer); }
        void OnStateIK(Animator animator, AnimatorStateInfo info, int layer) { BehaviourLog.Add("IK:" + info.fullPathHash + ":" + layer); }
    }

    // Takes the controller playable after the message's own arguments.
    public class PlayableProbe : StateMachineBehaviour
    {
        void OnStateEnter(Animator animator, AnimatorStateInfo info, int layer, AnimatorControllerPlayable playable)
        {
            BehaviourLog.Add("PlayableProbe.Enter:" + info.fullPathHash + ":handle:" + playable.GetHandle().GetHashCode());
        }
        void OnStateMachineExit(Animator animator, int path, AnimatorControllerPlayable playable)
        {
            BehaviourLog.Add("PlayableProbe.MachineExit:" + path + ":handle:" + playable.GetHandle().GetHashCode());
        }
    }

    // Destroys the Animator it is told about: the controller data goes with it.
    public class AnimatorDestroyingProbe : StateMachineBehaviour
    {
        void OnStateEnter(Animator animator, AnimatorStateInfo info, int layer)
        {
            BehaviourLog.Add("AnimatorDestroyingProbe.Enter");
            DestroyImmediate(animator);
        }
    }

    // A message with the wrong parameters is reported and never called.
    public class MisshapenProbe : StateMachineBehaviour
    {
        void OnStateEnter(int layer) { BehaviourLog.Add("MisshapenProbe.Enter"); }
    }

    // Not a state machine behaviour: its method of the same name is nobody's message.
    public class PlainStateEnterScript : MonoBehaviour
    {
        void OnStateEnter(int layer) {}
    }

    [SharedBetweenAnimators]
    public class SharedProbe : StateMessageProbe
    {
    }
}

namespace QueltTests
{
    using System.Runtime.CompilerServices;

    public static class ControllerResetCalls
    {
        // Empties the behaviour list of the controller the test is binding.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ResetController();
    }

    // Resets the controller from its Awake, while the playable is still copying behaviours.
    public class ResettingProbe : StateMachineBehaviour
    {
        void Awake()
        {
            BehaviourLog.Add("ResettingProbe.Awake");
            ControllerResetCalls.ResetController();
        }
        void OnDestroy() { BehaviourLog.Add("ResettingProbe.OnDestroy"); }
    }
}

namespace QueltTests
{
    using QueltEngine.Animations;

    // Reads a playing controller's clips and names the way a script does.
    public static class ControllerClipProbe
    {
        // Logs "<current clips>|<next clips>|<list filled over one entry>|<counts>|<name of hash>",
        // each clip as "<instance ID>:<weight bits>".
        public static void LogClips(AnimatorControllerPlayable playable, int layer, int hash)
        {
            var list = new System.Collections.Generic.List<AnimatorClipInfo>();
            list.Add(new AnimatorClipInfo());
            playable.GetCurrentAnimatorClipInfo(layer, list);
            var resolve = typeof(AnimatorControllerPlayable).GetMethod("ResolveHash",
                System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance);
            string name = (string)resolve.Invoke(playable, new object[] { hash });
            BehaviourLog.Add(Clips(playable.GetCurrentAnimatorClipInfo(layer)) + "|" + Clips(playable.GetNextAnimatorClipInfo(layer)) + "|" +
                Clips(list.ToArray()) + "|" + playable.GetCurrentAnimatorClipInfoCount(layer) + "," +
                playable.GetNextAnimatorClipInfoCount(layer) + "|" + name);
        }

        // Sets and reads parameters by name and by ID, refusals included; logs what it read back.
        public static void UseParameters(AnimatorControllerPlayable playable, int jumpId)
        {
            playable.SetFloat("Speed", 0.25f);
            float byName = playable.GetFloat("Speed");
            playable.SetFloat(AnimatorControllerPlayable.StringToHash("Speed"), 0.75f);
            float byId = playable.GetFloat(AnimatorControllerPlayable.StringToHash("Speed"));
            playable.SetInteger("Speed", 3);
            playable.SetFloat(11, 1.0f);
            bool missing = playable.GetBool("Missing");
            playable.SetTrigger("Jump");
            bool set = playable.GetBool(jumpId);
            playable.ResetTrigger(jumpId);
            BehaviourLog.Add("speed=" + byName.ToString(System.Globalization.CultureInfo.InvariantCulture) + "," +
                byId.ToString(System.Globalization.CultureInfo.InvariantCulture) + "|missing=" + missing + "|jump=" + set + "," +
                playable.GetBool("Jump") + "|int=" + playable.GetInteger(11) + "|curve=" + playable.IsParameterControlledByCurve("Speed"));
        }

        static string Clips(AnimatorClipInfo[] clips)
        {
            var text = new System.Text.StringBuilder();
            foreach (AnimatorClipInfo info in clips)
            {
                if (text.Length != 0)
                    text.Append(',');
                text.Append(info.clip != null ? info.clip.GetInstanceID() : 0).Append(':');
                text.Append(System.BitConverter.ToInt32(System.BitConverter.GetBytes(info.weight), 0));
            }
            return text.ToString();
        }
    }
}
