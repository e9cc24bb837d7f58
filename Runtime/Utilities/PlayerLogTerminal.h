#pragma once
// The terminal the player was started from, while the console goes into a
// log file (see PlayerLog.h).

// Prints to the console and, while the console goes into a log file, to the
// standard error the player was started with: a failure that ends the player
// reaches a user at a terminal.
void ConsolePrintAlsoToTerminal(const char* text);

// Only to that standard error, for what the console already holds; nothing
// while the console is the terminal itself.
void PrintToTerminal(const char* text);
