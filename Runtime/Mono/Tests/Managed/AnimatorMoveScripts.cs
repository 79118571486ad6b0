// Script components that take an Animator's root motion over: one that does nothing with it and
// one that asks for the built-in motion. Each logs its call into BehaviourLog.
using QueltEngine;

namespace QueltTests
{
    public class EmptyAnimatorMove : MonoBehaviour
    {
        void OnAnimatorMove() { BehaviourLog.Add("OnAnimatorMove"); }
    }

    public class BuiltinAnimatorMove : MonoBehaviour
    {
        void OnAnimatorMove()
        {
            BehaviourLog.Add("OnAnimatorMove");
            GetComponent<Animator>().ApplyBuiltinRootMotion();
        }
    }
}
