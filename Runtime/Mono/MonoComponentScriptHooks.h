#pragma once
// The script host's answers to what adding and removing components asks
// about scripts and script behaviours.

void InstallMonoComponentScriptHooks();
