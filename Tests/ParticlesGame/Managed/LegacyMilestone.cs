// Level1's script, on the legacy emitter: it logs the emitter's `particles` array at the check
// frames and the collision messages of every frame (Tests/ParticlesGame/LegacyParticlesGameTable.h
// names the records), takes level1's screenshot and quits. The frame time stays the one level0's
// script fixed.
using System.Globalization;
using System.Text;
using QueltEngine;

public class LegacyMilestone : MonoBehaviour
{
    const int kScreenshotFrame = 100;
    const string kScreenshotName = "LegacyParticlesFrame.png";
    static readonly int[] kCheckFrames = { 10, 40, 100 };

    /// The floor's messages, counted by its LegacyCollisionCounter.
    public static int s_FloorMessages;

    ParticleEmitter m_Emitter;
    int m_EmitterMessages;
    int m_Frame;

    void Start()
    {
        m_Emitter = GetComponent<ParticleEmitter>();
        if (m_Emitter == null)
            Debug.Log("LegacyMilestone: no emitter");
    }

    void OnParticleCollision(GameObject other)
    {
        ++m_EmitterMessages;
    }

    static string F(float value)
    {
        return value.ToString("R", CultureInfo.InvariantCulture);
    }

    static int Byte(float channel)
    {
        return (int)(channel * 255.0f + 0.5f);
    }

    void Check()
    {
        if (m_Emitter == null)
            return;
        string head = "CHECK Legacy " + m_Frame + " ";
        Particle[] particles = m_Emitter.particles;
        Debug.Log(head + "count " + particles.Length);
        for (int i = 0; i < particles.Length; ++i)
        {
            Particle p = particles[i];
            StringBuilder line = new StringBuilder(head);
            line.Append(i).Append(' ');
            line.Append(F(p.position.x)).Append(' ').Append(F(p.position.y)).Append(' ').Append(F(p.position.z)).Append(' ');
            line.Append(F(p.velocity.x)).Append(' ').Append(F(p.velocity.y)).Append(' ').Append(F(p.velocity.z)).Append(' ');
            line.Append(F(p.size)).Append(' ').Append(F(p.rotation)).Append(' ').Append(F(p.angularVelocity)).Append(' ');
            line.Append(F(p.energy)).Append(' ').Append(F(p.startEnergy)).Append(' ');
            Color c = p.color;
            line.Append(Byte(c.r)).Append(' ').Append(Byte(c.g)).Append(' ').Append(Byte(c.b)).Append(' ').Append(Byte(c.a));
            Debug.Log(line.ToString());
        }
    }

    void Update()
    {
        ++m_Frame;
        // The emitters update after the scripts: these messages came from the previous frame's
        // update (the first frame's from the scene's activation).
        if (m_EmitterMessages > 0 || s_FloorMessages > 0)
            Debug.Log("CHECK Legacy " + m_Frame + " collisions " + m_EmitterMessages + " " + s_FloorMessages);
        m_EmitterMessages = 0;
        s_FloorMessages = 0;
        foreach (int frame in kCheckFrames)
        {
            if (frame == m_Frame)
                Check();
        }
        if (m_Frame == kScreenshotFrame)
            ScreenCapture.CaptureScreenshot(kScreenshotName);
        if (m_Frame > kScreenshotFrame)
            Application.Quit();
    }
}
