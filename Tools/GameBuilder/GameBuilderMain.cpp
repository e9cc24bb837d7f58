// mivra_game_builder <description.json> <output folder>: writes the
// serialized files of a game folder. Exit code 0 on success, 1 when the
// description cannot be read or carried out, 2 for a wrong command line.
// mivra_game_builder --fields [class]: lists the classes and their IDs, or
// the class's stored fields.
#include "Runtime/Utilities/MainThread.h"
#include "Runtime/Utilities/PlayerLog.h"
#include "Tools/GameBuilder/FieldListing.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/GameFolderClasses.h"
#include "Tools/GameBuilder/GameScripts.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace
{
int ListFields(int argc, char** argv)
{
    if (argc == 2)
    {
        std::fputs(ListClasses().c_str(), stdout);
        return 0;
    }
    std::string listing;
    if (!ListClassFields(argv[2], listing))
    {
        std::fprintf(stderr, "'%s' is not a class the builder can make; --fields lists them\n", argv[2]);
        return 1;
    }
    std::fputs(listing.c_str(), stdout);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    const bool listsFields = argc >= 2 && argc <= 3 && std::strcmp(argv[1], "--fields") == 0;
    if (argc != 3 && !listsFields)
    {
        std::fprintf(stderr, "usage: mivra_game_builder <description.json> <output folder>\n"
                             "       mivra_game_builder --fields [class]\n");
        return 2;
    }
    RecordMainThread();
    RedirectStandardOutput(nullptr);
    RegisterGameFolderClasses();
    if (listsFields)
        return ListFields(argc, argv);

    nlohmann::json description;
    if (!ReadGameDescription(argv[1], description))
        return 1;
    GameScripts scripts;
    const nlohmann::json scriptSection =
        description.is_object() ? description.value("scripts", nlohmann::json()) : nlohmann::json();
    bool built = scripts.Start(scriptSection, argv[2]);
    built = built && BuildGameFolder(
                         description, argv[2], [&scripts] { return scripts.BindScripts(); },
                         std::filesystem::path(argv[1]).stem().string());
    scripts.Stop();
    return built ? 0 : 1;
}
