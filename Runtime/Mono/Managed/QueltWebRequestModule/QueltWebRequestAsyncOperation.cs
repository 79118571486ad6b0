// The operation a sent request hands out: done once the request reached its final state. The
// engine makes it without a constructor; SendWebRequest fills in the request.
using System.Runtime.InteropServices;

namespace QueltEngine.Networking
{
    [StructLayout(LayoutKind.Sequential)]
    public class QueltWebRequestAsyncOperation : AsyncOperation
    {
        public QueltWebRequest webRequest { get; internal set; }
    }
}
