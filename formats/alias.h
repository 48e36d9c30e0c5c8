// The sysop's two names: the board stores kBoardAlias where the net writes
// kNetAlias (the import matches the net name in any letter case).
#pragma once

namespace vostrel::formats {

constexpr const char* kBoardAlias = "TOBIAS VRELL";
constexpr const char* kNetAlias = "Odell Prayne";

}  // namespace vostrel::formats
