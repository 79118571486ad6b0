// A script component that receives the events of a legacy Animation's state and answers some of
// them by changing the state that fired them: halting it, turning it round, moving its time, or
// removing its clip from the component. Each writes its event's text into BehaviourLog.
using QueltEngine;

namespace QueltTests
{
    public class LegacyEventProbe : MonoBehaviour
    {
        void Mark(string text) { BehaviourLog.Add("Mark:" + text); }

        void Halt(AnimationEvent e)
        {
            BehaviourLog.Add("Halt:" + e.stringParameter);
            e.animationState.speed = 0;
        }

        void Reverse(AnimationEvent e)
        {
            BehaviourLog.Add("Reverse:" + e.stringParameter);
            e.animationState.speed = -e.animationState.speed;
        }

        void Jump(AnimationEvent e)
        {
            BehaviourLog.Add("Jump:" + e.stringParameter);
            e.animationState.time = e.floatParameter;
        }

        void RemoveOwnClip(AnimationEvent e)
        {
            BehaviourLog.Add("Remove:" + e.stringParameter);
            GetComponent<Animation>().RemoveClip(e.animationState.clip);
        }
    }
}
