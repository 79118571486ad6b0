// Classes of services a desktop player on this platform does not offer: the bridge to a mobile
// platform's application runtime, speech recognition, the layout engine's managed measure
// callback and exposed-reference resolution. The player binds none of their internal calls, so
// calling one fails as a method without native implementation. The crash-report folder of
// another operating system is bound and empty.
using System;
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    public partial class AndroidJNIHelper
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern IntPtr GetConstructorID(IntPtr javaClass, string signature);
    }

    public class AndroidJNI
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int AttachCurrentThread();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern IntPtr FindClass(string name);
    }

    public class CSSLayoutCallbacks
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RegisterWrapper(IntPtr node, object measureFunction);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void UnegisterWrapper(IntPtr node);
    }

    public class ExposedPropertyResolver
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Object INTERNAL_CALL_ResolveReferenceInternal(IntPtr ptr, ref PropertyName name, out bool isValid);
    }
}

namespace QueltEngine.Windows.Speech
{
    public partial class PhraseRecognitionSystem
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool get_isSupported_Internal();
    }

    public partial class PhraseRecognizer
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Destroy(IntPtr recognizer);
    }

    public partial class DictationRecognizer
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern IntPtr Create(int confidenceLevel, int dictationCompletionTime);
    }
}
