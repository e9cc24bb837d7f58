#pragma once
// One frame of the game, and the player's pause state and frame pacing.

// Runs one frame; always true. A call from inside a frame is refused.
bool PlayerLoop(bool batchMode, bool performRendering);

enum PlayerState
{
    kPlayerRunning = 0,
    kPlayerPaused = 2,
};
int GetPlayerPause();
// Pausing stops time and tells every game object; nothing happens before
// the engine has its build settings.
void SetPlayerPause(int state);
// The quit path sets the state without sending anything.
void SetPlayerStateDirectly(int state);

// The raw setting (-1 at first) and the rate the shell's timer follows:
// 1000 for a negative setting, else the setting capped at 1000.
void SetTargetFrameRate(int rate);
int GetTargetFrameRateSetting();
int GetTargetFrameRate();

bool GetPlayerRunInBackground();
void SetPlayerRunInBackground(bool run);

// Frames completed since start-up.
int GetGlobalFrameCount();
