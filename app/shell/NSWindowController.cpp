/*
 * Creates a window on first need and puts it on screen. Both showWindow and SetUpCardWindow reach
 * it through window(), which makes the object and then has the subclass fill it in windowDidLoad.
 * The position is computed on the first show alone, so later shows do not move the window.
 */
#include "NSWindowController.h"

#include <QGuiApplication>
#include <QScreen>

#include "NSColorExternal.h"
#include "NSViewColor.h"

NSWindowController::NSWindowController() = default;
NSWindowController::~NSWindowController() = default;

NSSmallWindow* NSWindowController::window() {
  if (!m_Window) {
    m_Window = std::make_unique<NSSmallWindow>();
    // m_Window is already set here, so window() called from inside windowDidLoad returns the new
    // window instead of building another.
    windowDidLoad();
  }
  return m_Window.get();
}

void NSWindowController::showWindow(QWidget* sender) {
  NSSmallWindow* shown = window();
  if (!m_Placed) {
    m_Placed = true;
    const QWidget* host = sender != nullptr ? sender->window() : nullptr;
    QRect area = host != nullptr && host->isVisible() ? host->frameGeometry() : QRect();
    // A missing or hidden host leaves the area empty, and the primary screen stands in.
    if (area.isEmpty() && QGuiApplication::primaryScreen() != nullptr) {
      area = QGuiApplication::primaryScreen()->availableGeometry();
    }
    if (!area.isEmpty()) shown->move(area.center() - QPoint(shown->width() / 2, shown->height() / 2));
  }
  // A question stays above the window it was asked over.
  if (shown->windowModality() != Qt::NonModal && sender != nullptr && sender->window()->isVisible())
    shown->setShownOver(sender);
  shown->show();
  shown->raise();
  shown->activateWindow();
}

NSViewColor* NSWindowController::SetUpCardWindow(const QSize& contentSize, int cardMargin) {
  NSSmallWindow* shown = window();
  shown->windowButtons()->minitButton->hide();
  shown->windowButtons()->zoomButton->hide();
  shown->setBackgroundColor(ColorHex("eef3f7"));
  shown->setContentSize(contentSize);
  auto* card = new NSViewColor(shown->contentView());
  card->setBackgroundColor(Qt::white);
  card->setCornerRadius(5);
  // Content of 360 by 220 with a margin of 10 gives a card of 340 by 200.
  card->setGeometry(cardMargin, cardMargin, contentSize.width() - 2 * cardMargin,
                    contentSize.height() - 2 * cardMargin);
  YinyingNSView(card, QColor(0, 0, 0, 26));
  return card;
}
