#pragma once
// The script calls of level loading: the application's level properties and
// loads, keeping objects across loads, the asynchronous operations handed to
// scripts and the unused-asset pass.

void RegisterLevelBindings();
