// A camera script whose "OnPreCull", "OnPreRender" and "OnPostRender" hand over to native calls that the camera
// rendering tests register, so that a test can render, cull or change the camera from inside its
// own notifications. It logs each notification into BehaviourLog. A second script hands its
// "OnRenderObject" over in the same way, without logging.
using System.Runtime.CompilerServices;
using QueltEngine;

namespace QueltTests
{
    public static class CameraRenderCalls
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void PreCull();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void PreRender();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void PostRender();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RenderObject();
    }

    public class CameraRenderProbe : MonoBehaviour
    {
        void OnPreCull()
        {
            BehaviourLog.Add("OnPreCull");
            CameraRenderCalls.PreCull();
        }

        void OnPreRender()
        {
            BehaviourLog.Add("OnPreRender");
            CameraRenderCalls.PreRender();
        }

        void OnPostRender()
        {
            BehaviourLog.Add("OnPostRender");
            CameraRenderCalls.PostRender();
        }
    }

    public class CameraRenderObjectProbe : MonoBehaviour
    {
        void OnRenderObject() { CameraRenderCalls.RenderObject(); }
    }
}
