/*
 * Sets up the caller's window and creates a panel and a button in its content view, returned as
 * plain pointers. Neither gets a position here, and the button gets no text or click handler, so
 * the caller has to supply these.
 */
#include "ProgressWindowFrame.h"

#include "NSButton.h"
#include "NSColorExternal.h"
#include "NSSmallWindow.h"
#include "NSViewColor.h"
#include "NamedImage.h"
#include "ShellFont.h"

ProgressWindowFrame BuildProgressWindowFrame(NSSmallWindow& window, const QSize& contentSize) {
  window.windowButtons()->minitButton->hide();
  window.windowButtons()->zoomButton->hide();
  window.setBackgroundColor(ColorHex("eef3f7"));
  window.setContentSize(contentSize);
  ProgressWindowFrame frame;
  frame.panel = CreateColorView("ffffff", window.contentView());
  frame.panel->setCornerRadius(5);
  // An alpha of 26 out of 255 is about 10 percent black.
  YinyingNSView(frame.panel, QColor(0, 0, 0, 26));
  frame.stop = new NSButton(window.contentView());
  frame.stop->setImage(NamedImage("OtheBtIcon"));
  frame.stop->setIconSize(QSize(18, 18));
  frame.stop->setFont(SystemFontOfSize(14));
  frame.stop->setTextColor(ColorHex("0789fa"));
  return frame;
}
