#pragma once
// The thumbnail tiles' own threads: their requests start and their pictures decode here, never on
// Qt's global pool, which the application's other background work shares, so no picture holds
// that work up. At most kThumbnailDecodes pictures decode at once, each in a reader process a
// thread of the pool waits for (a tile's readers: two of the decode budget's shares); a reply that
// finds them all busy waits on its connection's reply thread, so the answers behind it wait in the
// socket rather than in memory, and no longer than the time limit of the readers ahead of it.

#include <functional>

inline constexpr int kThumbnailDecodes = 2;

// Runs `work` on the tiles' pool.
void StartOnThumbnailPool(std::function<void()> work);
// Runs `decode` on the tiles' pool once one of its decodes is free, waiting for that here (at
// once when called on the pool).
void DecodeOnThumbnailPool(std::function<void()> decode);
// Waits until the pool has run all it was given (what the tiles asked for has been sent).
void WaitForThumbnailPool();
