// Declarations of the engine's core managed classes, value types and attributes that the engine
// looks up by name (its class table). Their members belong to the subsystems that use them; a method
// here is the entry point the engine calls, with the body its subsystem gives it.
using System;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    public class _AndroidJNIHelper {}

    public partial class AndroidJNIHelper {}

    public partial class Application
    {
        static void CallLowMemory() {}
        static void InvokeOnBeforeRender() {}
    }

    public sealed class AssemblyIsEditorAssembly : Attribute {}

    public partial struct BoneWeight {}

    public struct CachedAssetBundle {}

    public class ClassLibraryInitializer
    {
        static void Init() {}
    }

    public enum ColorGamut
    {
        None = 0,
    }

    public sealed class ContextMenu : Attribute {}

    public partial struct CustomRenderTextureUpdateZone {}

    public class DiagnosticSwitch
    {
        static void AppendDiagnosticSwitchToList() {}
    }

    public partial class Display
    {
        static void FireDisplaysUpdated() {}
        static void RecreateDisplayList() {}
    }

    public struct ExposedReference<T> where T : Object
    {
        public PropertyName exposedName;
    }

    public sealed class HelpURLAttribute : Attribute {}

    public sealed class HideInInspector : Attribute {}

    public sealed class ImageEffectOpaque : Attribute {}

    public sealed class ImageEffectTransformsToLDR : Attribute {}

    public interface ISerializationCallbackReceiver
    {
        void OnAfterDeserialize();
        void OnBeforeSerialize();
    }

    public partial struct LOD {}

    // The legacy networking's message information as the engine lays it out (RPC arguments are
    // read and written in place); NetworkPlayer, NetworkViewID and BitStream are in Networking/.
#pragma warning disable 169, 649
    [StructLayout(LayoutKind.Sequential, Pack = 4)]
    public partial struct NetworkMessageInfo
    {
        double m_TimeStamp;
        NetworkPlayer m_Sender;
        NetworkViewID m_ViewID;

        public double timestamp { get { return m_TimeStamp; } }
        public NetworkPlayer sender { get { return m_Sender; } }
        public NetworkView networkView
        {
            get
            {
                if (m_ViewID == NetworkViewID.unassigned)
                {
                    Debug.LogError("No NetworkView is assigned to this NetworkMessageInfo object. Note that this is expected in OnNetworkInstantiate().");
                    return NullNetworkView();
                }
                return NetworkView.Find(m_ViewID);
            }
        }
    }

#pragma warning restore 169, 649

    public sealed class PreferBinarySerialization : Attribute {}

    public partial class RectTransform : Transform
    {
        static void SendReapplyDrivenProperties(RectTransform driven) {}
    }

    public sealed class RPC : Attribute {}

    public class SendMouseEvents
    {
        static void DoSendMouseEvents() {}
        static void SetMouseMoved() {}
    }

    public sealed class SerializeField : Attribute {}

    public sealed class SerializePrivateVariables : Attribute {}

    public class TrackedReference {}

    public class QueltSynchronizationContext
    {
        static void ExecuteTasks() {}
        static void InitializeSynchronizationContext() {}
    }

}

namespace QueltEngine.Collections
{
    public enum Allocator
    {
        None = 0,
        Temp = 2,
        TempJob = 3,
        Persistent = 4,
    }

    public sealed class DeallocateOnJobCompletionAttribute : Attribute {}

    public sealed class NativeContainerAttribute : Attribute {}

    public sealed class NativeContainerSupportsAtomicWriteAttribute : Attribute {}

    public sealed class NativeContainerSupportsMinMaxWriteRestrictionAttribute : Attribute {}

    public sealed class ReadOnlyAttribute : Attribute {}

    public sealed class ReadWriteAttribute : Attribute {}

    public sealed class WriteOnlyAttribute : Attribute {}
}

namespace QueltEngine.Events
{
    public class QueltEventBase {}
}

namespace QueltEngine.Experimental.Rendering
{
    public struct CameraProperties {}

    public struct CoreCameraValues {}
}

namespace QueltEngine.Networking.PlayerConnection
{
    public class PlayerConnection
    {
        static void ConnectedCallbackInternal() {}
        static void DisconnectedCallback() {}
        static void MessageCallbackInternal() {}
    }
}

namespace QueltEngine.Rendering
{
    public partial class CommandBuffer {}

    public enum GraphicsDeviceType
    {
        None = 0,
        Null = 4,
        OpenGLES2 = 8,
        OpenGLES3 = 11,
        OpenGLCore = 17,
        Vulkan = 21,
    }

    // Laid out as the engine's record: the probe in the pointer's place, then its weight.
    public struct ReflectionProbeBlendInfo
    {
        public ReflectionProbe probe;
        public float weight;
    }
}

namespace QueltEngine.SceneManagement
{
    public partial class SceneManager
    {
        static void Internal_ActiveSceneChanged() {}
        static void Internal_SceneLoaded() {}
        static void Internal_SceneUnloaded() {}
    }
}

namespace QueltEngine.Serialization
{
    public sealed class FormerlySerializedAsAttribute : Attribute {}
}

namespace QueltEngine.Windows.Speech
{
    public partial class DictationRecognizer
    {
        static void DictationRecognizer_InvokeCompletedEvent() {}
        static void DictationRecognizer_InvokeErrorEvent() {}
        static void DictationRecognizer_InvokeHypothesisGeneratedEvent() {}
        static void DictationRecognizer_InvokeResultGeneratedEvent() {}
    }

    public partial class PhraseRecognitionSystem
    {
        static void PhraseRecognitionSystem_InvokeErrorEvent() {}
        static void PhraseRecognitionSystem_InvokeStatusChangedEvent() {}
    }

    public partial class PhraseRecognizer
    {
        static void InvokePhraseRecognizedEvent() {}
        static void MarshalSemanticMeaning() {}
    }
}
