#pragma once
// The outcome codes of a web request and their texts. 0 and 1 both mean success (1: nothing had
// to be transferred); the transport's results, the request's own checks and the script API's
// refusals share the one table. Pure functions: any thread.
#include <cstdint>

enum WebRequestError : int32_t
{
    kWebErrorNone = 0,
    kWebErrorNoTransferNeeded = 1,
    kWebErrorUnknown = 2,
    kWebErrorBackendInitialization = 3,
    kWebErrorUnsupportedProtocol = 4,
    kWebErrorMalformedURL = 5,
    kWebErrorCannotResolveProxy = 6,
    kWebErrorCannotResolveHost = 7,
    kWebErrorCannotConnect = 8,
    kWebErrorAccessDenied = 9,
    kWebErrorHTTP = 10,
    kWebErrorWriteData = 11,
    kWebErrorReadData = 12,
    kWebErrorOutOfMemory = 13,
    kWebErrorTimeout = 14,
    kWebErrorHTTPPost = 15,
    kWebErrorSSLConnect = 16,
    kWebErrorAborted = 17,
    kWebErrorRedirectLimitExceeded = 18,
    kWebErrorReceivedNoData = 19,
    kWebErrorSSLNotSupported = 20,
    kWebErrorSend = 21,
    kWebErrorReceive = 22,
    kWebErrorSSLCertificate = 23,
    kWebErrorSSLCipher = 24,
    kWebErrorSSLCACertificate = 25,
    kWebErrorContentEncoding = 26,
    kWebErrorLoginFailed = 27,
    kWebErrorSSLShutdown = 28,
    kWebErrorRedirectLimitInvalid = 29,
    kWebErrorInvalidRedirect = 30,
    kWebErrorCannotModify = 31,
    kWebErrorHeaderName = 32,
    kWebErrorHeaderValue = 33,
    kWebErrorSystemHeader = 34,
    kWebErrorAlreadySent = 35,
    kWebErrorInvalidMethod = 36,
    kWebErrorNotImplemented = 37,
    kWebErrorNoInternetConnection = 38,
};

/// The text of a code, or null for 0, 1 and every value outside the table.
const char* WebRequestErrorString(int32_t error);
/// True for the two success codes (0 and 1).
inline bool IsWebRequestSuccess(int32_t error)
{
    return error == kWebErrorNone || error == kWebErrorNoTransferNeeded;
}
