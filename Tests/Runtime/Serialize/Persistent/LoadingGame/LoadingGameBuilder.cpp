// persistent_loading_game_builder <description.json> <output folder>: the
// game builder with the loading tests' stand-in classes registered besides
// its own. Exit code 0 on success, 1 when the game cannot be built, 2 for a
// wrong command line.
#include "Runtime/Utilities/MainThread.h"
#include "Runtime/Utilities/PlayerLog.h"
#include "Tests/Runtime/Serialize/Persistent/LoadingTestClasses.h"
#include "Tools/GameBuilder/GameBuilder.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: persistent_loading_game_builder <description.json> <output folder>\n");
        return 2;
    }
    RecordMainThread();
    RedirectStandardOutput(nullptr);
    AddLoadingTestClasses();
    RegisterGameBuilderClasses();

    nlohmann::json description;
    if (!ReadGameDescription(argv[1], description))
        return 1;
    return BuildGameFolder(description, argv[2]) ? 0 : 1;
}
