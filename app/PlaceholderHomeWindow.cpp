/*
 * Builds a main window from a menu bar, a fixed-height navigation bar and a centred label that
 * fills the rest. Closing the window and calling QuitApp lead to the same confirmation, and only
 * its accept button goes on to exit. A language change in the home menu comes back through
 * UpdateLanguage, which refreshes the title, the layout direction and the header bar.
 */
#include "PlaceholderHomeWindow.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "NSColorExternal.h"
#include "NSHeadView.h"
#include "NSHomeWindowMenuView.h"
#include "NSLanguage.h"
#include "NSTools.h"
#include "NSViewColor.h"

namespace {

constexpr int kNavHeight = 45;

// Closing the window is a quit request.
class QuitOnClose : public QMainWindow {
 public:
  explicit QuitOnClose(std::function<void()> quit) : m_Quit(std::move(quit)) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    // The event is ignored so the window stays open while the question is asked; after a cancel it
    // is still there to use.
    event->ignore();
    m_Quit();
  }

 private:
  std::function<void()> m_Quit;
};

// The navigation bar keeps the home menu at its right end and the header bar left of it.
class NavBar : public NSViewColor {
 public:
  using NSViewColor::NSViewColor;
  std::function<void()> handlerResize;

 protected:
  void resizeEvent(QResizeEvent*) override {
    if (handlerResize) handlerResize();
  }
};

}  // namespace

PlaceholderHomeWindow::PlaceholderHomeWindow(const std::function<QMenuBar*(QWidget*)>& menuBar)
    : m_Window(std::make_unique<QuitOnClose>([this] { QuitApp(); })) {
  m_Window->resize(960, 640);
  m_Window->setMenuBar(menuBar(m_Window.get()));
  auto* central = new QWidget(m_Window.get());
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(NavView());
  auto* body = new QLabel(central);
  body->setAlignment(Qt::AlignCenter);
  body->setStyleSheet("background: white; color: #8a8f95");
  layout->addWidget(body, 1);
  m_Window->setCentralWidget(central);
  UpdateLanguage();
}

PlaceholderHomeWindow::~PlaceholderHomeWindow() = default;

QWidget* PlaceholderHomeWindow::NavView() {
  // Built once: later calls return the same bar, so the menu and header pointers stay matched to
  // it.
  if (m_NavView != nullptr) return m_NavView;
  auto* bar = new NavBar();
  bar->setBackgroundColor(ColorHex("eef3f7"));
  bar->setFixedHeight(kNavHeight);
  // The layout has not sized the bar yet, so it takes the window's width for the first placement
  // below.
  bar->resize(m_Window->width(), kNavHeight);
  m_NavView = bar;
  if (NSLanguage::shareInstance().International() != 0) {
    m_HomeMenu = new NSHomeWindowMenuView(static_cast<float>(bar->width()), 0, kNavHeight, bar);
    m_HomeMenu->handlerUpdateLanguage = [this] { UpdateLanguage(); };
  }
  // The header is 300 wide and ends 10 short of `right`: without a home menu in a 960 wide bar it
  // spans 650 to 950.
  const int right = m_HomeMenu != nullptr ? m_HomeMenu->x() : bar->width();
  m_HeadView = new NSHeadView(QRect(right - 310, 0, 300, kNavHeight), bar);
  // Set only after both children exist, since it uses m_HeadView without a null check. The menu
  // moves first because the header is placed from its new x.
  bar->handlerResize = [this, bar] {
    int right = bar->width();
    if (m_HomeMenu != nullptr) {
      m_HomeMenu->move(right - m_HomeMenu->width(), 0);
      right = m_HomeMenu->x();
    }
    m_HeadView->move(right - 310, 0);
  };
  return bar;
}

void PlaceholderHomeWindow::showWindow() { m_Window->show(); }

void PlaceholderHomeWindow::QuitApp() {
  const NSLanguage& language = NSLanguage::shareInstance();
  QMessageBox ask(m_Window.get());
  ask.setText(language.Localized(QStringLiteral("ExitApp")));
  QPushButton* confirm = ask.addButton(language.Localized(QStringLiteral("确定")), QMessageBox::AcceptRole);
  ask.addButton(language.Localized(QStringLiteral("取消")), QMessageBox::RejectRole);
  ask.setWindowModality(Qt::WindowModal);
  ask.exec();
  // Any way out of the box other than the accept button, Escape included, keeps the application
  // running.
  if (ask.clickedButton() != static_cast<QAbstractButton*>(confirm)) return;
  if (ShellServices::shared().unloadKext) ShellServices::shared().unloadKext();
  NSTools::shareInstance().Exit();
}

void PlaceholderHomeWindow::UpdateLanguage() {
  const NSLanguage& language = NSLanguage::shareInstance();
  m_Window->setWindowTitle(language.Localized(QStringLiteral("AppName")));
  m_Window->setLayoutDirection(language.Direction() == 1 ? Qt::RightToLeft : Qt::LeftToRight);
  if (m_HeadView != nullptr) m_HeadView->UpdateLanguage();
}
