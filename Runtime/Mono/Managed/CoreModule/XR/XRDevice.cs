// The loaded XR device for scripts: whether a user wears it, the space it tracks in, and its
// native object.
using System;

namespace QueltEngine.XR
{
    public enum UserPresenceState
    {
        Unsupported = -1,
        NotPresent = 0,
        Present = 1,
        Unknown = 2,
    }

    public enum TrackingSpaceType
    {
        Stationary = 0,
        RoomScale = 1,
    }

    public static partial class XRDevice
    {
        public static IntPtr GetNativePtr()
        {
            IntPtr value;
            INTERNAL_CALL_GetNativePtr(out value);
            return value;
        }

        /// Leaves `camera` where scripts put it instead of moving it with the head.
        public static void DisableAutoXRCameraTracking(Camera camera, bool disabled)
        {
            if (camera == null)
                throw new ArgumentNullException("camera");
            DisableAutoXRCameraTrackingInternal(camera, disabled);
        }
    }

    public static partial class XRSettings
    {
        public static RenderTextureDescriptor eyeTextureDesc
        {
            get
            {
                RenderTextureDescriptor value;
                INTERNAL_get_eyeTextureDesc(out value);
                return value;
            }
        }

        public static float renderViewportScale
        {
            get { return renderViewportScaleInternal; }
            // The device clamps it to 0..1.
            set { renderViewportScaleInternal = value; }
        }
    }
}
