// Script components that take an Animator's root motion over (one that does nothing with it and
// one that asks for the built-in motion) and one that hears its IK passes. Each logs its calls into
// BehaviourLog.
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

namespace QueltTests
{
    // Logs each IK pass it is called for, with its layer.
    public class AnimatorIKProbe : MonoBehaviour
    {
        void OnAnimatorIK(int layer) { BehaviourLog.Add("OnAnimatorIK " + layer); }
    }
}
