#pragma once
// The script calls of web requests and of the download cache.

void RegisterWebBindings();
// At shut-down: the requests of managed WWWs that were never disposed or
// finalized are cancelled and released; the managed objects read as disposed.
void ReleaseScriptDownloads();
