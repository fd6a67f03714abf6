#pragma once
// Texts the main view shows from more than one of its operations, exactly as the user
// reads them.

inline constexpr const char* kSoundCardErrorText =
    "A SoundCard error has occurred.  Please recheck the connections to your removable sound card(s).";
inline constexpr const char* kOnCdRomModifyText = "This file is on a CD-ROM and can't be modified.";
