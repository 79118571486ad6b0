/*
 * Translates libcurl's numeric transfer results into the request module's own error codes through
 * one switch, without state or side effects.
 */
#include "Runtime/Web/Transport/CurlResult.h"

#include "Runtime/Web/Requests/WebRequestError.h"

int32_t MapCurlResult(int32_t curlCode)
{
    switch (curlCode)
    {
        case 0: return kWebErrorNone;
        case 2: return kWebErrorBackendInitialization;
        case 3: return kWebErrorMalformedURL;
        case 5: return kWebErrorCannotResolveProxy;
        case 6: return kWebErrorCannotResolveHost;
        case 7: return kWebErrorCannotConnect;
        case 9: return kWebErrorAccessDenied;
        case 22: return kWebErrorHTTP;
        case 23: return kWebErrorWriteData;
        case 26: return kWebErrorReadData;
        case 27: return kWebErrorOutOfMemory;
        case 28: return kWebErrorTimeout;
        case 34: return kWebErrorHTTPPost;
        case 35: return kWebErrorSSLConnect;
        case 42: return kWebErrorAborted;
        case 47: return kWebErrorRedirectLimitExceeded;
        case 52: return kWebErrorReceivedNoData;
        // Four TLS set-up failures share one request error: 53, 54 and 66 concern the crypto
        // engine, 64 a required TLS level that was not reached.
        case 53:
        case 54:
        case 64:
        case 66: return kWebErrorSSLNotSupported;
        case 55: return kWebErrorSend;
        case 56: return kWebErrorReceive;
        case 58: return kWebErrorSSLCertificate;
        case 59: return kWebErrorSSLCipher;
        case 60: return kWebErrorSSLCACertificate;
        case 61: return kWebErrorContentEncoding;
        case 67: return kWebErrorLoginFailed;
        case 80: return kWebErrorSSLShutdown;
        // Codes without a row end here, so a result libcurl adds later still gives an error and is
        // not taken for success. For example 18, a partial file, becomes kWebErrorUnknown.
        default: return kWebErrorUnknown;
    }
}
