// Script components with the rendering, GUI and audio hooks, writing what the engine called into
// BehaviourLog.
using QueltEngine;

namespace QueltTests
{
    public class RenderHookProbe : MonoBehaviour
    {
        void Start() { BehaviourLog.Add("Start"); }
        void OnRenderObject() { BehaviourLog.Add("OnRenderObject"); }
        [ImageEffectOpaque]
        void OnRenderImage(RenderTexture source, RenderTexture destination)
        {
            BehaviourLog.Add("OnRenderImage " + (source == null ? "null" : "source") + " " + (destination == null ? "null" : "destination"));
        }
        void OnDisable() { BehaviourLog.Add("OnDisable"); }
    }

    // Destroys itself in the Start that its first rendering call runs.
    public class StartDestroyingRenderHookProbe : MonoBehaviour
    {
        void Start() { BehaviourLog.Add("Start"); DestroyImmediate(this); }
        void OnRenderObject() { BehaviourLog.Add("OnRenderObject"); }
        void OnRenderImage(RenderTexture source, RenderTexture destination) { BehaviourLog.Add("OnRenderImage"); }
    }

    public class LdrImageEffectProbe : MonoBehaviour
    {
        [ImageEffectTransformsToLDR]
        void OnRenderImage(RenderTexture source, RenderTexture destination) { BehaviourLog.Add("OnRenderImage"); }
    }

    public class GUIProbe : MonoBehaviour
    {
        void Start() { BehaviourLog.Add("Start"); }
        void OnGUI() { BehaviourLog.Add("OnGUI"); }
    }

    public class AudioFilterProbe : MonoBehaviour
    {
        void OnAudioFilterRead(float[] data, int channels) {}
    }
}
