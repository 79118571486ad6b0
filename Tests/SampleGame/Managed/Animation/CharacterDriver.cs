// The animated character level's driver (Tests/SampleGame/SampleGameCharacter.h): a fixed 30
// frames a second, the character's Speed changed at three frames, the Propeller's spin cross-faded
// to its wobble, three screenshots and the quit. Every frame, after the animation update, it logs
// the frame's delta time, the local pose of the four bones and of the Propeller, and layer 0's
// state; the tests work every number out again from the level's table.
using System.Globalization;
using QueltEngine;

public class CharacterDriver : MonoBehaviour
{
    // The test reads the same numbers from the level's table.
    static readonly int[] kSpeedFrames = {10, 40, 80};
    static readonly float[] kSpeeds = {0.4f, 1.0f, 0.0f};
    static readonly int[] kShotFrames = {30, 60, 100};
    static readonly string[] kShotNames = {"Character30.png", "Character60.png", "Character100.png"};
    const int kCrossFadeFrame = 60;
    const float kCrossFadeSeconds = 0.3f;
    const int kQuitFrame = 130;
    static readonly string[] kBones = {"Root/Hip", "Root/Hip/Spine", "Root/Hip/Spine/Chest", "Root/Hip/Spine/Chest/Head"};

    Animator m_Animator;
    Animation m_Propeller;
    Transform[] m_Poses;
    string[] m_Names;

    void Start()
    {
        Time.captureFramerate = 30;
        GameObject character = GameObject.Find("Character");
        character.AddComponent<Character>();
        m_Animator = character.GetComponent<Animator>();
        m_Propeller = GameObject.Find("Propeller").GetComponent<Animation>();
        m_Propeller.Play("Spin");
        m_Poses = new Transform[kBones.Length + 1];
        m_Names = new string[kBones.Length + 1];
        for (int i = 0; i < kBones.Length; ++i)
        {
            m_Poses[i] = character.transform.Find(kBones[i]);
            m_Names[i] = m_Poses[i].name;
        }
        m_Poses[kBones.Length] = m_Propeller.transform;
        m_Names[kBones.Length] = "Propeller";
    }

    void Update()
    {
        int frame = Time.frameCount;
        for (int i = 0; i < kSpeedFrames.Length; ++i)
            if (frame == kSpeedFrames[i])
                m_Animator.SetFloat("Speed", kSpeeds[i]);
        if (frame == kCrossFadeFrame)
            m_Propeller.CrossFade("Wobble", kCrossFadeSeconds);
    }

    static string F6(float value)
    {
        return value.ToString("F6", CultureInfo.InvariantCulture);
    }

    void LateUpdate()
    {
        int frame = Time.frameCount;
        Debug.Log("delta frame=" + frame + " dt=" + Time.deltaTime.ToString("R", CultureInfo.InvariantCulture));
        for (int i = 0; i < m_Poses.Length; ++i)
        {
            Vector3 p = m_Poses[i].localPosition;
            Quaternion q = m_Poses[i].localRotation;
            Debug.Log("pose frame=" + frame + " bone=" + m_Names[i] + " pos=(" + F6(p.x) + "," + F6(p.y) + "," + F6(p.z) + ") rot=("
                + F6(q.x) + "," + F6(q.y) + "," + F6(q.z) + "," + F6(q.w) + ")");
        }
        AnimatorStateInfo current = m_Animator.GetCurrentAnimatorStateInfo(0);
        AnimatorStateInfo next = m_Animator.GetNextAnimatorStateInfo(0);
        Debug.Log("state frame=" + frame + " hash=" + current.fullPathHash + " next=" + next.fullPathHash + " t="
            + F6(current.normalizedTime));
        for (int i = 0; i < kShotFrames.Length; ++i)
            if (frame == kShotFrames[i])
                ScreenCapture.CaptureScreenshot(kShotNames[i]);
        if (frame == kQuitFrame)
        {
            Debug.Log("CharacterDriver quits");
            Application.Quit();
        }
    }
}
