#include "DiskItemLayout.h"

int DiskTileColumns(int pageWidth) {
  const int room = pageWidth - 20;
  int columns = room / kDiskTileWidth;
  if (columns * kDiskTileWidth + (columns - 1) * 10 > room) --columns;
  // A page narrower than one tile still gets one column instead of dividing by zero.
  return columns < 1 ? 1 : columns;
}

DiskGroupPlacement PlaceDiskTiles(int count, int headerBottom, int columns) {
  DiskGroupPlacement placement;
  if (columns < 1) columns = 1;
  int y = headerBottom + 15;
  for (int i = 0; i < count; ++i) {
    const int column = i % columns;
    placement.tiles.emplace_back(10 + column * (kDiskTileWidth + 10), y, kDiskTileWidth, kDiskTileHeight);
    if (column == columns - 1) y += 70;
  }
  placement.end = count % columns == 0 ? y : y + kDiskTileHeight;
  return placement;
}
