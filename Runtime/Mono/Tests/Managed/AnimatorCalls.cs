// Calls into the animation module's Animator API for the native tests: an Animator added the way
// a game script adds it, without a controller, and the calls the tests check one by one.
using System;
using QueltEngine;

namespace QueltTests
{
    public static class AnimatorCalls
    {
        public static Animator Add(GameObject go) { return go.AddComponent<Animator>(); }

        public static int Hash(string name) { return Animator.StringToHash(name); }

        // What an Animator without a controller answers, one value after another.
        public static string Neutral(Animator animator)
        {
            AnimatorStateInfo current = animator.GetCurrentAnimatorStateInfo(0);
            AnimatorStateInfo next = animator.GetNextAnimatorStateInfo(3);
            animator.SetFloat("x", 2.5f);
            animator.SetBool("b", true);
            animator.SetInteger(Animator.StringToHash("i"), 4);
            animator.SetTrigger("t");
            return current.fullPathHash + " " + current.shortNameHash + " " + current.normalizedTime + " " + current.length + " " +
                current.speed + " " + current.tagHash + " " + current.loop + " " + next.fullPathHash + " " + next.length + " | " +
                animator.humanScale + " " + animator.GetFloat("x") + " " + animator.GetBool("b") + " " + animator.GetInteger("i") + " " +
                animator.IsParameterControlledByCurve("x") + " | " + animator.layerCount + " " + animator.GetLayerIndex("Base Layer") + " " +
                animator.GetLayerWeight(0) + " '" + animator.GetLayerName(0) + "' " + animator.IsInTransition(0) + " " +
                animator.HasState(0, 5) + " | " + animator.parameters.Length + " " + animator.parameterCount + " | " +
                animator.isHuman + " " + animator.isInitialized + " " + (animator.avatar == null);
        }

        public static string Settings(Animator animator)
        {
            animator.speed = -1;
            float clamped = animator.speed;
            animator.speed = 0.5f;
            animator.updateMode = AnimatorUpdateMode.AnimatePhysics;
            animator.cullingMode = AnimatorCullingMode.CullCompletely;
            animator.applyRootMotion = true;
            animator.fireEvents = false;
            return clamped + " " + animator.speed + " " + animator.updateMode + " " + animator.cullingMode + " " + animator.applyRootMotion +
                " " + animator.fireEvents + " " + animator.hasTransformHierarchy;
        }

        public static float FloatOf(Animator animator, string name) { return animator.GetFloat(name); }

        public static string Describe(AnimatorControllerParameter[] parameters)
        {
            var text = new System.Text.StringBuilder();
            foreach (AnimatorControllerParameter parameter in parameters)
                text.Append(parameter.name).Append(' ').Append(parameter.type).Append(' ').Append(parameter.defaultFloat).Append(' ')
                    .Append(parameter.defaultInt).Append(' ').Append(parameter.defaultBool).Append(';');
            return text.ToString();
        }
    }
}
