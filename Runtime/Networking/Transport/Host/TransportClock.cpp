#include "Runtime/Networking/Transport/Host/TransportClock.h"

#include "Runtime/Core/Application/ApplicationServices.h"

namespace
{
uint32_t TransportSystemNow(void*)
{
    // Truncated to 32 bits where stored: every comparison is wrap-around arithmetic.
    return static_cast<uint32_t>(static_cast<uint64_t>(GetTimeSinceStartup() * 1000.0));
}
}

TransportClock TransportClock::System()
{
    return {&TransportSystemNow, nullptr};
}
