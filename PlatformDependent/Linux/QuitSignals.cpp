#include "PlatformDependent/Linux/QuitSignals.h"

#include <csignal>

namespace
{
constexpr int kQuitSignals[] = {SIGINT, SIGTERM};
struct sigaction g_EventLayerActions[2];

void RestoreDefaultActions()
{
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    for (const int quitSignal : kQuitSignals)
        sigaction(quitSignal, &fallback, nullptr);
}

void OnQuitSignal(int received)
{
    const struct sigaction& eventLayer = g_EventLayerActions[received == SIGINT ? 0 : 1];
    // The event layer's handler turns the signal into a quit event and may
    // install itself again: the default actions are set after it.
    if ((eventLayer.sa_flags & SA_SIGINFO) == 0 && eventLayer.sa_handler != SIG_DFL &&
        eventLayer.sa_handler != SIG_IGN)
        eventLayer.sa_handler(received);
    RestoreDefaultActions();
}
} // namespace

void InstallQuitSignals()
{
    struct sigaction action = {};
    action.sa_handler = &OnQuitSignal;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 2; ++i)
    {
        sigaction(kQuitSignals[i], nullptr, &g_EventLayerActions[i]);
        // A signal ignored by whoever started the player stays ignored.
        if (g_EventLayerActions[i].sa_handler != SIG_IGN)
            sigaction(kQuitSignals[i], &action, nullptr);
    }
}
