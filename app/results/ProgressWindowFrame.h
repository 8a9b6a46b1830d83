#pragma once
// What the two job windows of the results page (recovery, scan records) share: the light window
// with only a close button, the white rounded panel with its shadow, and the stop button.

class NSButton;
class NSSmallWindow;
class NSViewColor;
class QSize;

struct ProgressWindowFrame {
  NSViewColor* panel = nullptr;
  NSButton* stop = nullptr;
};

ProgressWindowFrame BuildProgressWindowFrame(NSSmallWindow& window, const QSize& contentSize);
