#pragma once
// The script host's part of engine start-up, before RegisterAllClasses and
// before the script runtime starts: attaches TextAsset, MonoScript,
// MonoBehaviour and MonoManager to the all-classes table and installs the
// hooks through which adding components reaches scripts.

void AttachScriptHostClasses();
