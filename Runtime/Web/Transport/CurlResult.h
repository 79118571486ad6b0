#pragma once
// libcurl's transfer results as request error codes. Pure function: any thread.
#include <cstdint>

/// The request error code of a CURLcode (codes above 80 and those without a row: 2).
int32_t MapCurlResult(int32_t curlCode);
