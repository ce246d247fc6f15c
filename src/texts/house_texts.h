// The texts of our own that the program shows: the banner's notice, the
// support line of the farewell, the main menu's notice and the defaults of a
// new configuration file. Kept together so they read as one voice.
#pragma once

// Follows "TARV PRO Version 2.10 " on the banner line.
inline constexpr const char* kBannerNotice = "(c) 2026 Lantern Hill Software - free for all SysOps";
// The farewell's second line: the support BBS and its modem number.
inline constexpr const char* kSupportLine =
    "Support: Lantern Hill BBS, modem (503) 555-0142, 28800 bps, 24 hours";
// Row 4 of the configuration main screen, after 22 blanks.
inline constexpr const char* kConfigNotice = "Lantern Hill Software - (503) 555-0142";
// A new configuration file's BBS name (at most 32) and reserved text (at most 12).
inline constexpr const char* kPlaceholderBbsName = "Your BBS Name Here";
inline constexpr const char* kDefaultReservedText = "UNREGISTERED";
