// mivra_game_builder <description.json> <output folder>: writes the
// serialized files of a game folder. Exit code 0 on success, 1 when the
// description cannot be read or carried out, 2 for a wrong command line.
#include "Runtime/Utilities/MainThread.h"
#include "Runtime/Utilities/PlayerLog.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/GameFolderClasses.h"
#include "Tools/GameBuilder/GameScripts.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: mivra_game_builder <description.json> <output folder>\n");
        return 2;
    }
    RecordMainThread();
    RedirectStandardOutput(nullptr);
    RegisterGameFolderClasses();

    nlohmann::json description;
    if (!ReadGameDescription(argv[1], description))
        return 1;
    GameScripts scripts;
    const nlohmann::json scriptSection =
        description.is_object() ? description.value("scripts", nlohmann::json()) : nlohmann::json();
    bool built = scripts.Start(scriptSection, argv[2]);
    built = built && BuildGameFolder(description, argv[2], [&scripts] { scripts.BindScripts(); });
    scripts.Stop();
    return built ? 0 : 1;
}
