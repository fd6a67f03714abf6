/*
 * Chooses the sound system from the globals: ALSA when no virtual cards file is named, otherwise
 * the cards loaded from that file, run on clock().
 */
#include "cli/cliSoundSystem.h"

#include "platform/alsaSoundSystem.h"
#include "platform/virtualSoundSystem.h"

CliSoundSystem::CliSoundSystem(const CliGlobals& globals, bool steppedClock) : stepped(steppedClock)
{
    if (globals.virtualCardsFile.empty()) {
        stepped = false; // real cards run in real time
        system = std::make_unique<AlsaSoundSystem>();
        return;
    }
    std::vector<VirtualCardDescription> cards;
    std::string error;
    if (!loadVirtualCards(globals.virtualCardsFile, &cards, &error))
        throw CommandFailure{globals.virtualCardsFile + ": " + error};
    // stepped is final by this point, so clock() hands the virtual system the clock it will keep
    // using.
    system = std::make_unique<VirtualSoundSystem>(std::move(cards), clock());
    virtualCards = true;
}
