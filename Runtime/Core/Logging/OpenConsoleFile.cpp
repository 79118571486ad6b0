#include "Runtime/Core/Logging/OpenConsoleFile.h"

#include "Runtime/Core/Logging/LogFilePath.h"
#include "Runtime/Core/Services/ApplicationLauncher.h"

void OpenConsoleFile()
{
    // The opener's result is not the script's business: the call has no result.
    OpenWithDefaultApplication(GetLogFilePath());
}
