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

    // Destroys its GameObject outright from the root-motion pass.
    public class AnimatorMoveDestroyer : MonoBehaviour
    {
        void OnAnimatorMove()
        {
            BehaviourLog.Add("OnAnimatorMove");
            DestroyImmediate(gameObject);
        }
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

    // Rebuilds its Animator from inside the first IK pass, and destroys its GameObject outright in
    // another: the step must not go on with the records or the Animator it held before the call.
    public class AnimatorIKRebinder : MonoBehaviour
    {
        void OnAnimatorIK(int layer)
        {
            BehaviourLog.Add("OnAnimatorIK " + layer);
            if (layer == 0)
                GetComponent<Animator>().Rebind();
        }
    }

    public class AnimatorIKDestroyer : MonoBehaviour
    {
        void OnAnimatorIK(int layer)
        {
            BehaviourLog.Add("OnAnimatorIK " + layer);
            if (layer == 0)
                DestroyImmediate(gameObject);
        }
    }

    // Logs each IK pass with whether the spine stands bent, and bends it in layer 1's pass: a later
    // pass sees the pose that pass wrote, an earlier one the clip's.
    public class AnimatorIKPoseProbe : MonoBehaviour
    {
        const int Spine = 7;

        void OnAnimatorIK(int layer)
        {
            Animator animator = GetComponent<Animator>();
            Quaternion rotation = animator.GetBoneTransform(Spine).localRotation;
            float z = rotation.z < 0 ? -rotation.z : rotation.z;
            BehaviourLog.Add("OnAnimatorIK " + layer + (z > 0.4f ? " bent" : " rest"));
            if (layer == 1)
                animator.SetBoneLocalRotation(Spine, new Quaternion(0f, 0f, 0.5f, 0.8660254f));
        }
    }
    // Parameter writes and a target match asked for from script; the bindings keep no result code,
    // so the probe logs what the write left behind.
    public class AnimatorScriptRequestProbe : MonoBehaviour
    {
        public void SetSpeed()
        {
            Animator animator = GetComponent<Animator>();
            animator.SetFloat("Speed", 0.25f);
            animator.SetFloat("No such parameter", 0.5f);
            BehaviourLog.Add("Speed " + (animator.GetFloat("Speed") == 0.25f ? "set" : "unset") + " missing " +
                             (animator.GetFloat("No such parameter") == 0f ? "none" : "some"));
        }

        // "Speed" is a parameter of every bound controller, "Lean" of the second alone.
        public void SetSpeedAndLean()
        {
            Animator animator = GetComponent<Animator>();
            animator.SetFloat("Speed", 0.5f);
            animator.SetFloat("Lean", 0.75f);
            BehaviourLog.Add("Speed " + animator.GetFloat("Speed") + " Lean " + animator.GetFloat("Lean"));
        }

        public void Match()
        {
            GetComponent<Animator>().MatchTarget(new Vector3(1f, 0f, 0f), Quaternion.identity, AvatarTarget.Root,
                new MatchTargetWeightMask(Vector3.one, 0f), 0.2f, 0.6f);
        }
    }
}
