#pragma once
// Time texts of the players: whole seconds as colon-separated parts of at least two digits.

#include <QString>

#include <cstdint>

// Hours, minutes and seconds, always all three ("01:02:05"); the fraction is cut off.
QString SoundTimeText(double seconds);
// Minutes and seconds below an hour ("59:59"), hours, minutes and seconds from then on.
QString VideoTimeText(int64_t seconds);
