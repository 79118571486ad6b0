// The animation level's drawn check: at its start it gives the scene's "Tint" cube an Animation
// that plays a legacy clip it builds on the renderer's material colour (red from 0.1 to 0.9 over
// 1.5 s, then held), fixes the frame time at 1/30 s, and at its 15th and 60th frames captures the
// screen and logs the clip state's time, then quits.
using QueltEngine;

public class AnimTint : MonoBehaviour
{
    // The test reads the same numbers (Tests/SampleGame/SampleGame.h).
    const int kFirstShotFrame = 15;
    const int kLastShotFrame = 60;

    AnimationState m_State;
    int m_Frame;

    void Start()
    {
        Time.captureFramerate = 30;
        Animation animation = GameObject.Find("Tint").AddComponent<Animation>();
        AnimationClip clip = new AnimationClip();
        clip.legacy = true;
        clip.SetCurve("", typeof(MeshRenderer), "material._Color.r",
            new AnimationCurve(new Keyframe(0f, 0.1f, 0.2f, 0.2f), new Keyframe(1.5f, 0.9f, -0.4f, -0.4f)));
        // Past its end the clip holds its last key, which the last screenshot shows; the state
        // plays in the Animation's own mode unless given one.
        clip.wrapMode = WrapMode.ClampForever;
        animation.AddClip(clip, "tint");
        m_State = animation["tint"];
        m_State.wrapMode = WrapMode.ClampForever;
        animation.Play("tint");
    }

    // After this frame's animation update, so the state's time is the one the frame shows.
    void LateUpdate()
    {
        ++m_Frame;
        if (m_Frame == kFirstShotFrame || m_Frame == kLastShotFrame)
        {
            ScreenCapture.CaptureScreenshot("AnimTint" + m_Frame + ".png");
            Debug.Log("AnimTint frame " + m_Frame + " time=" + m_State.time.ToString("R"));
        }
        // The last screenshot is written at the end of its frame; quit a frame later.
        if (m_Frame == kLastShotFrame + 2)
        {
            Debug.Log("AnimTint quits");
            Application.Quit();
        }
    }
}
