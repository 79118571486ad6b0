// A script component on a camera's GameObject that writes the camera notifications it receives
// into BehaviourLog.
using QueltEngine;

namespace QueltTests
{
    public class CameraNotificationProbe : MonoBehaviour
    {
        void OnPreCull() { BehaviourLog.Add("OnPreCull"); }
        void OnPreRender() { BehaviourLog.Add("OnPreRender"); }
        void OnPostRender() { BehaviourLog.Add("OnPostRender"); }
    }
}
