// The animation level's look at a stored legacy Animation playing on the Player: it sets a fixed
// 30 frames a second, gives the scene's "Propeller" its event receiver, plays its looping clip and
// logs, every frame after the animation update, the state's time and where the Propeller stands
// (all the digits), until the clip has looped past its event twice more; it holds the game's quit
// meanwhile.
using QueltEngine;

public class PropellerProbe : MonoBehaviour
{
    const string kClipName = "Propeller Turn";
    const int kFrames = 80;

    Animation m_Animation;
    Transform m_Propeller;
    int m_Frame;

    void Start()
    {
        Player.HoldQuit();
        Time.captureFramerate = 30;
        GameObject propeller = GameObject.Find("Propeller");
        propeller.AddComponent<PropellerBlade>();
        m_Propeller = propeller.transform;
        m_Animation = propeller.GetComponent<Animation>();
        Debug.Log("Propeller play " + m_Animation.Play(kClipName));
    }

    void LateUpdate()
    {
        if (m_Animation == null || m_Frame >= kFrames)
            return;
        ++m_Frame;
        Debug.Log("Propeller frame " + m_Frame + " time=" + m_Animation[kClipName].time.ToString("R") + " x="
            + m_Propeller.localPosition.x.ToString("R"));
        if (m_Frame == kFrames)
        {
            Debug.Log("Propeller done");
            Player.ReleaseQuit();
        }
    }
}
