// The animation level's look at legacy clips made at run time, on the Player: in its first frame it
// makes a GameObject with an Animation, builds a legacy clip of two position curves (x a straight
// line from 0 to 2 over 2 s, y three keys with hand-set tangents) and samples it at a list of
// times, once clamped and once looping, logging where the Transform stands with all the digits;
// then the clip's length and the refusals of a frame rate of 0 and of a curve on a clip that is
// not legacy.
using QueltEngine;

public class AnimProbe : MonoBehaviour
{
    // The y curve's keys: time, value, in-tangent, out-tangent (the test reads the same numbers).
    static readonly float[,] kYKeys = { { 0f, 0f, 0f, 1.5f }, { 1f, 0.8f, -0.5f, 0.25f }, { 2f, 0.3f, 2f, 0f } };
    static readonly float[] kTimes = { 0.5f, 5f, 0f, 0.25f, 0.75f, 1f, 1.3f, 1.9f, 2f, 2.5f, -1f, 3.2f };

    // The stored clip's samples: inside its keys, on them, before and past them.
    static readonly float[] kStoredTimes = { 0f, 0.2f, 0.5f, 0.8f, 1.1f, 1.25f, -0.5f, 2f };

    bool m_Done;

    void Update()
    {
        if (m_Done)
            return;
        m_Done = true;
        GameObject cube = new GameObject("Anim Cube");
        cube.AddComponent<Animation>();
        AnimationClip clip = new AnimationClip();
        clip.legacy = true;
        clip.SetCurve("", typeof(Transform), "localPosition.x", AnimationCurve.Linear(0f, 0f, 2f, 2f));
        Keyframe[] keys = new Keyframe[kYKeys.GetLength(0)];
        for (int i = 0; i < keys.Length; ++i)
            keys[i] = new Keyframe(kYKeys[i, 0], kYKeys[i, 1], kYKeys[i, 2], kYKeys[i, 3]);
        clip.SetCurve("", typeof(Transform), "localPosition.y", new AnimationCurve(keys));
        foreach (WrapMode mode in new[] { WrapMode.Default, WrapMode.Loop })
        {
            clip.wrapMode = mode;
            foreach (float time in kTimes)
            {
                clip.SampleAnimation(cube, time);
                Vector3 position = cube.transform.localPosition;
                Debug.Log("AnimProbe " + mode + " t=" + time.ToString("R") + " x=" + position.x.ToString("R") + " y="
                    + position.y.ToString("R") + " z=" + position.z.ToString("R") + " pos=(" + position.x.ToString("F2")
                    + ", " + position.y.ToString("F2") + ", " + position.z.ToString("F2") + ")");
            }
        }
        Debug.Log("AnimProbe length=" + clip.length.ToString("R"));
        clip.frameRate = 0f;
        Debug.Log("AnimProbe frameRate=" + clip.frameRate.ToString("R"));
        AnimationClip notLegacy = new AnimationClip();
        notLegacy.SetCurve("", typeof(Transform), "localPosition.x", AnimationCurve.Linear(0f, 0f, 1f, 1f));
        SampleStoredClip();
        QueryAnimatorWithoutController(cube.GetComponent<Animation>());
        Debug.Log("AnimProbe done");
    }

    // The scene's "Cube" carries the stored clip as its Animation's default clip.
    static void SampleStoredClip()
    {
        GameObject stored = GameObject.Find("Cube");
        AnimationClip clip = stored.GetComponent<Animation>().clip;
        Debug.Log("AnimProbe stored " + clip.name + " legacy=" + clip.legacy + " length=" + clip.length.ToString("R"));
        foreach (float time in kStoredTimes)
        {
            clip.SampleAnimation(stored, time);
            Quaternion rotation = stored.transform.localRotation;
            Debug.Log("AnimProbe stored t=" + time.ToString("R") + " rot=" + rotation.x.ToString("R") + " " + rotation.y.ToString("R")
                + " " + rotation.z.ToString("R") + " " + rotation.w.ToString("R"));
        }
    }

    // An Animator with nothing to play answers neutrally and logs nothing; an Animation's state
    // enumerator read before its first step asks for state -1.
    static void QueryAnimatorWithoutController(Animation animation)
    {
        Animator animator = new GameObject("Animator Probe").AddComponent<Animator>();
        Debug.Log("AnimProbe animator hash=" + Animator.StringToHash("abc") + " clips=" + animator.GetCurrentAnimatorClipInfoCount(0)
            + " " + animator.GetCurrentAnimatorClipInfo(0).Length + " state=" + animator.GetCurrentAnimatorStateInfo(0).fullPathHash
            + " humanScale=" + animator.humanScale.ToString("R") + " float=" + animator.GetFloat("x").ToString("R"));
        try
        {
            object state = animation.GetEnumerator().Current;
            Debug.Log("AnimProbe state -1 gave " + state);
        }
        catch (QueltException exception)
        {
            Debug.Log("AnimProbe state -1 " + exception.GetType().Name + ": " + exception.Message);
        }
    }
}
