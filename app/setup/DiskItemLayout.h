#pragma once

// Where the disk page puts its tiles: columns of 260-point tiles 10 apart, rows 70 apart.

#include <QRect>
#include <vector>

inline constexpr int kDiskTileWidth = 260;
inline constexpr int kDiskTileHeight = 60;

// Columns that fit a page of that width; at least one, so a narrow page still lays out.
int DiskTileColumns(int pageWidth);

struct DiskGroupPlacement {
  std::vector<QRect> tiles;
  int end = 0;  // y where the group ends
};

// Tiles of one expanded group below a header whose bottom is at headerBottom.
DiskGroupPlacement PlaceDiskTiles(int count, int headerBottom, int columns);
