/*
 * Lays a dimming overlay with a centred text panel over a window, and builds one-button alerts. A
 * message creates its views hidden in the constructor, takes its text, and then becomes busy or
 * timed; that kind decides the panel's layout, which is worked out again when the window is
 * resized. Busy messages belong to the caller through a shared pointer, while those from ShowInfo
 * delete themselves when their timer fires. The views are children of the window and are held by
 * guarded pointers, so the window may be destroyed first.
 */
#include "NSProgressHUD.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QPainter>
#include <cmath>

#include "LocalizedText.h"
#include "NSAlert.h"
#include "NSColorExternal.h"
#include "NSLanguage.h"
#include "TextMeasure.h"
#include "ShellFont.h"
#include "ShellGeometry.h"

namespace {

// Used both for the label's font and for measuring in Layout. The two must agree, or the text
// won't fit its panel.
constexpr float kFontSize = 17;
constexpr float kWrapWidth = 400;
constexpr int kIndicatorSize = 30;

}  // namespace

NSProgressHUDView::NSProgressHUDView(QWidget* parent) : QWidget(parent) {}

void NSProgressHUDView::paintEvent(QPaintEvent*) {
  // A default QColor is invalid, so the view paints nothing until a colour is set.
  if (!backgroundColor.isValid()) return;
  QPainter painter(this);
  painter.fillRect(rect(), backgroundColor);
}

// An accepted mouse event isn't passed on to the parent widget, which keeps clicks away from the
// window below.
void NSProgressHUDView::mousePressEvent(QMouseEvent* event) { event->accept(); }
void NSProgressHUDView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void NSProgressHUDView::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

NSSpinningIndicator::NSSpinningIndicator(QWidget* parent) : QWidget(parent) {
  m_Timer.setInterval(80);
  connect(&m_Timer, &QTimer::timeout, this, [this] {
    // Twelve steps of 80 ms make one turn in 0.96 seconds.
    m_Step = (m_Step + 1) % 12;
    update();
  });
}

void NSSpinningIndicator::startAnimation() { m_Timer.start(); }
void NSSpinningIndicator::stopAnimation() { m_Timer.stop(); }

void NSSpinningIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(width() / 2.0, height() / 2.0);
  const qreal radius = qMin(width(), height()) / 2.0;
  for (int spoke = 0; spoke < 12; ++spoke) {
    // Steps since this spoke was the leading one; adding 12 keeps the value from going negative.
    // At step 2, spoke 11 has age 3 and an alpha of 1 - 3/13, about 0.77, while the oldest, age
    // 11, still shows at about 0.15.
    const int age = (m_Step - spoke + 12) % 12;
    QColor color(60, 60, 60);
    color.setAlphaF(static_cast<float>(1.0 - age / 13.0));
    painter.setPen(QPen(color, radius / 6.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius * 0.9));
    painter.rotate(30);
  }
}

NSProgressHUD::NSProgressHUD(QWidget* window) {
  // Any child widget may be passed, as window() finds its top-level window. With no active window
  // either, the views stay null and the other methods do nothing.
  Window = window != nullptr ? window->window() : QApplication::activeWindow();
  if (!Window) return;
  MainView = new NSProgressHUDView(Window);
  MainView->backgroundColor = QColor(0, 0, 0, 51);
  MainView->setGeometry(0, 0, Window->width(), Window->height());
  MainView->hide();
  backgroundColor = new NSViewColor(MainView);
  backgroundColor->setBackgroundColor(ColorHex("F5F5F5"));
  backgroundColor->setCornerRadius(5.0f);
  LoadAnimation = new NSSpinningIndicator(backgroundColor);
  LoadAnimation->resize(kIndicatorSize, kIndicatorSize);
  LoadAnimation->hide();
  Title = CreateLabel(QRect(), backgroundColor);
  Title->setText(QString());
  Title->setFont(SystemFontOfSize(kFontSize));
  Title->setStyleSheet("color: black");
  Title->setAlignment(Qt::AlignCenter);
  Title->setWordWrap(true);
  Window->installEventFilter(this);
}

NSProgressHUD::~NSProgressHUD() {
  // The overlay is not removed here: it belongs to the window, so a busy message has to be ended
  // with Hidden before its owner lets go of it.
  if (Window) Window->removeEventFilter(this);
}

void NSProgressHUD::sTitle(const QString& text) {
  if (Title) Title->setText(text);
}

void NSProgressHUD::Layout() {
  if (!Window || !MainView || m_Kind == Kind::None) return;
  MainView->setGeometry(0, 0, Window->width(), Window->height());
  const std::string text = Title->text().toStdString();
  // A text measuring 100 by 20 gives w 130 and h 20. The busy panel is then 210 by 60, with the
  // spinner at 20 and the text from 60 to 190, leaving 20 on the right; a timed panel is 170 by
  // 60.
  const int w = static_cast<int>(std::ceil(MyExtensions::WidthForString(text, kFontSize, kWrapWidth) + 30));
  const int h = static_cast<int>(std::ceil(MyExtensions::HeightForString(text, kFontSize, kWrapWidth)));
  const bool busy = m_Kind == Kind::Busy;
  const int panelWidth = busy ? w + 80 : w + 40;
  const int panelHeight = h + 40;
  const int windowHeight = Window->height();
  backgroundColor->setGeometry(FrameFromBottomLeft((Window->width() - panelWidth) / 2,
                                                   (windowHeight - panelHeight) / 2, panelWidth, panelHeight,
                                                   windowHeight));
  if (busy) {
    LoadAnimation->setGeometry(FrameFromBottomLeft(20, (panelHeight - kIndicatorSize) / 2, kIndicatorSize,
                                                   kIndicatorSize, panelHeight));
    Title->setGeometry(FrameFromBottomLeft(20 + kIndicatorSize + 10, (panelHeight - h) / 2, w, h, panelHeight));
  } else {
    Title->setGeometry(FrameFromBottomLeft((panelWidth - w) / 2, (panelHeight - h) / 2, w, h, panelHeight));
  }
}

void NSProgressHUD::ShowMessage() {
  if (!MainView) return;
  // Must be set before Layout, which returns early while the kind is None.
  m_Kind = Kind::Busy;
  Layout();
  MainView->show();
  MainView->raise();
  LoadAnimation->show();
  LoadAnimation->startAnimation();
}

void NSProgressHUD::Show(float seconds) {
  if (!MainView) return;
  m_Kind = Kind::Timed;
  Layout();
  MainView->show();
  MainView->raise();
  CloseTimer = new QTimer(this);
  CloseTimer->setSingleShot(true);
  connect(CloseTimer, &QTimer::timeout, this, [this] {
    // deleteLater is used below because this runs inside a signal of a timer that is the message's
    // own child.
    Hidden();
    // The timer owned a message that nobody else keeps.
    if (m_OwnedByTimer) deleteLater();
  });
  CloseTimer->start(static_cast<int>(seconds * 1000));
}

void NSProgressHUD::Hidden() {
  if (LoadAnimation) LoadAnimation->stopAnimation();
  if (MainView) {
    MainView->hide();
    MainView->deleteLater();
  }
  // Keeps a resize from laying out the overlay while it still waits for its deferred deletion.
  m_Kind = Kind::None;
}

bool NSProgressHUD::eventFilter(QObject* watched, QEvent* event) {
  // The event is only observed; the base class result lets the window go on handling its resize.
  if (watched == Window && event->type() == QEvent::Resize) Layout();
  return QObject::eventFilter(watched, event);
}

std::shared_ptr<NSProgressHUD> NSProgressHUD::ShowMessage(const QString& text, QWidget* window) {
  auto hud = std::make_shared<NSProgressHUD>(window);
  // Without a window the caller still gets a non-null pointer, whose views are null and on which
  // Hidden has no effect.
  if (!hud->Window) return hud;
  hud->sTitle(text);
  hud->ShowMessage();
  return hud;
}

void NSProgressHUD::ShowInfo(const QString& text, QWidget* window) {
  auto* hud = new NSProgressHUD(window);
  // No timer would ever run to delete the message, so it's freed here.
  if (!hud->Window) {
    delete hud;
    return;
  }
  hud->sTitle(text);
  hud->m_OwnedByTimer = true;
  hud->Show(2.0f);
}

QMessageBox* NSProgressHUD::MakeAlert(const QString& messageText, const QString& informativeText, QWidget* parent) {
  return ::MakeAlert({messageText, informativeText, {Tr("确定")},
                      QMessageBox::Warning},
                     parent);
}

namespace {

// One button: whichever way the sheet ends, it answers as that button.
void ShowSheet(QMessageBox* alert, AlertHandler handler) {
  BeginSheet(alert, [handler = std::move(handler)](int) {
    if (handler) handler(NSProgressHUD::kFirstButtonReturn);
  });
}

}  // namespace

void NSProgressHUD::ShowAlert(const QString& message, QWidget* window, AlertHandler handler) {
  ShowSheet(MakeAlert(QString(), message, window), std::move(handler));
}

void NSProgressHUD::ShowAlertTitle(const QString& title, QWidget* window, AlertHandler handler) {
  ShowSheet(MakeAlert(title, title, window), std::move(handler));
}
