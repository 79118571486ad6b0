/*
 * Lets a transport refuse an attempt whose request was already aborted.
 */
#include "Runtime/Web/Transport/WebRequestTransport.h"

#include "Runtime/Web/Requests/WebRequestError.h"

int32_t WebRequestTransport::Prepare()
{
    return IsAborted() ? kWebErrorAborted : kWebErrorNone;
}
