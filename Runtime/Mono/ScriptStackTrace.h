#pragma once
// Script stack traces in the engine's log. While a script runs on the main
// thread, the log hook attaches the script's stack trace to every message
// the engine reports and moves the entry's file and line to the script frame
// that caused it. Managed exceptions that scripts throw into the engine are
// logged with their own traces.

#include <mono/metadata/object.h>
#include <string>

// The error reporter's preprocess callback (SetLogPreprocessCallback).
void ScriptStackTraceLogHook(const std::string& message, std::string& cleanedTrace, std::string& fullTrace,
                             int errorNum, std::string& file, int* line, int mode, int instanceID);

// The trace in its display form, through the engine library; the output is
// left alone when that cannot be done.
void PostprocessScriptStackTrace(const char* trace, std::string& output);

// File and line of the first "(at file:line)" frame. When that file is an
// absolute path outside the base directory, the first later frame with a
// relative path wins, if there is one. Unchanged without a frame.
void ExtractFileAndLineFromStackTrace(const std::string& trace, int& line, std::string& file);

// Writes one exception entry with the exception's message, its trace, and
// the file and line of its script frame. The prefix goes before the message.
void LogManagedException(MonoObject* exception, int instanceID, const std::string& prefix);
