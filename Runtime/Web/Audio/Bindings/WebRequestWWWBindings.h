#pragma once
// The WWW bridge's internal calls: a new audio clip or movie texture over any download handler on
// every call. Main thread, when the managed runtime starts.

void RegisterWebRequestWWWBindings();
