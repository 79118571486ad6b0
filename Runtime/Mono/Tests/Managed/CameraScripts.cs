// Script components that write the camera and render manager notifications they receive into
// BehaviourLog.
using QueltEngine;

namespace QueltTests
{
    public class CameraNotificationProbe : MonoBehaviour
    {
        void OnPreCull() { BehaviourLog.Add("OnPreCull"); }
        void OnPreRender() { BehaviourLog.Add("OnPreRender"); }
        void OnPostRender() { BehaviourLog.Add("OnPostRender"); }
    }

    // A second OnRenderObject listener, told apart from RenderHookProbe by what it writes.
    public class RenderObjectEchoProbe : MonoBehaviour
    {
        void OnRenderObject() { BehaviourLog.Add("OnRenderObject echo"); }
    }
}
