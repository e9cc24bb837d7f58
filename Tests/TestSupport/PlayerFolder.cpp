/*
 * Puts the player, under the fixed name "player", into a fresh mkdtemp folder whose removal is
 * left to the caller.
 */
#include "Tests/TestSupport/PlayerFolder.h"

#include <cstdlib>

namespace fs = std::filesystem;

fs::path MakePlayerFolder(const fs::path& player)
{
    char name[] = "/tmp/mivra-player-XXXXXX";
    const fs::path root = mkdtemp(name);
    std::error_code error;
    fs::create_hard_link(player, root / "player", error);
    if (error)
        fs::copy_file(player, root / "player");
    return root;
}
