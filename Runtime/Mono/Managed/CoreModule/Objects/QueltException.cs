// The exception the engine raises for its own errors (as opposed to the System argument and
// null-reference exceptions).
using System;

namespace QueltEngine
{
    [Serializable]
    public class QueltException : Exception
    {
        public QueltException() : base("A Quelt Runtime exception occurred!") {}
        public QueltException(string message) : base(message) {}
        public QueltException(string message, Exception innerException) : base(message, innerException) {}
    }
}
