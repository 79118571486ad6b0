// The mixer scene's script, beside the source routed to Music. Every frame it logs the mixer's
// clock in samples, from which the frame's audio update mixes its block; at fixed frames it acts on
// the scene's one mixer and logs what it did with the frame's time step:
//     AudioVideoGameMixer|frame|N|SAMPLES
//     AudioVideoGameMixer|set|N|DELTA|FOUND          "MusicVol" to -6 dB
//     AudioVideoGameMixer|clear|N|DELTA|FOUND        "MusicVol" back to the snapshot's value
//     AudioVideoGameMixer|transition|N|DELTA|SECONDS to "Quiet"
using System;
using System.Globalization;
using QueltEngine;
using QueltEngine.Audio;

public class AudioVideoGameMixer : MonoBehaviour
{
    const int kSetFrame = 8;
    const int kClearFrame = 16;
    const int kTransitionFrame = 24;
    const float kTransitionSeconds = 0.4f;
    AudioMixer m_Mixer;
    int m_Frame;

    void Start()
    {
        AudioMixer[] mixers = FindObjectsOfType<AudioMixer>();
        if (mixers.Length == 1)
            m_Mixer = mixers[0];
        else
            Debug.LogError("AudioVideoGameMixer|mixers|" + mixers.Length);
    }

    static string Text(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }

    void Update()
    {
        ++m_Frame;
        long samples = (long)Math.Round(AudioSettings.dspTime * AudioSettings.outputSampleRate);
        Debug.Log("AudioVideoGameMixer|frame|" + m_Frame + "|" + samples);
        if (m_Mixer == null)
            return;
        string step = m_Frame + "|" + Text(Time.deltaTime);
        if (m_Frame == kSetFrame)
            Debug.Log("AudioVideoGameMixer|set|" + step + "|" + m_Mixer.SetFloat("MusicVol", -6f));
        else if (m_Frame == kClearFrame)
            Debug.Log("AudioVideoGameMixer|clear|" + step + "|" + m_Mixer.ClearFloat("MusicVol"));
        else if (m_Frame == kTransitionFrame)
        {
            m_Mixer.FindSnapshot("Quiet").TransitionTo(kTransitionSeconds);
            Debug.Log("AudioVideoGameMixer|transition|" + step + "|" + Text(kTransitionSeconds));
        }
    }
}
