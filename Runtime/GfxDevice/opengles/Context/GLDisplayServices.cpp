/*
 * Holds the process-wide display services pointer; slot and default object are
 * constant-initialised, so even another file's static initialiser can call the getter.
 */
#include "Runtime/GfxDevice/opengles/Context/GLDisplayServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
constinit GLDisplayServices s_DefaultGLDisplayServices;
constinit SeamSlot<GLDisplayServices*> s_GLDisplayServicesSlot{&s_DefaultGLDisplayServices};
} // namespace

void SetGLDisplayServices(GLDisplayServices* services)
{
    s_GLDisplayServicesSlot.Set(services);
}

GLDisplayServices& GetGLDisplayServices()
{
    return *s_GLDisplayServicesSlot.Get();
}
