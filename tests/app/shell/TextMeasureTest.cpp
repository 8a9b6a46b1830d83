/*
 * Compares text measures with each other instead of with fixed numbers, since the results depend
 * on the font in use.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "../../support/ProgramRuntimeFolder.h"
#include "TextMeasure.h"

using namespace MyExtensions;

TEST(TextMeasure, WidthGrowsWithTextAndHeightWithWrapping) {
  int argc = 1;
  char name[] = "shell_text_measure_test";
  char* argv[] = {name, nullptr};
  ProgramRuntimeFolder runtime;
  // Qt's font classes need a living application object.
  QGuiApplication app(argc, argv);

  const float shortWidth = WidthForString("Recover", 13);
  const float longWidth = WidthForString("Recover deleted files", 13);
  EXPECT_GT(shortWidth, 0);
  EXPECT_GT(longWidth, shortWidth);

  const std::string paragraph = "Mirendale Recovery finds files that were deleted from a volume or lost when it was formatted.";
  EXPECT_LE(WidthForString(paragraph, 13, 100), 100.5f);
  // At 2000 the paragraph needs fewer lines than at 100.
  EXPECT_GT(HeightForString(paragraph, 13, 100), HeightForString(paragraph, 13, 2000));
}
