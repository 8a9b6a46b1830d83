/*
 * Fills a resizable window with a scrolling PDF view and loads the guide that fits the processor
 * and the current language. The file is chosen once, when the window loads, so a later language
 * change does not replace it.
 */
#include "NSSIPWindow.h"

#include "ProcessWide.h"

#include <QFile>
#include <QVBoxLayout>

#include "NSLanguage.h"
#include "NSTools.h"
#include "StandardPaths.h"

// Both conditions must hold. The id is compared as chosen, so 10001 gives "MacSIP_CN".
QString SipGuideName(bool appleCpu, int64_t language) {
  return appleCpu && language == 1 ? QStringLiteral("M1SIP_CN") : QStringLiteral("MacSIP_CN");
}

NSSIPWindow& NSSIPWindow::shareInstance() {
  static ProcessWide<NSSIPWindow> shared;
  return shared.Get([] { return std::unique_ptr<NSSIPWindow>(new NSSIPWindow()); });
}

void NSSIPWindow::windowDidLoad() {
  NSSmallWindow* shown = window();
  shown->setResizable(true);
  shown->setContentSize(QSize(620, 760));
  // Parented to the window, so the document lives as long as the view that shows it.
  pdfDocumen = new QPdfDocument(shown);
  PDF = new QPdfView(shown->contentView());
  PDF->setPageMode(QPdfView::PageMode::MultiPage);
  PDF->setZoomMode(QPdfView::ZoomMode::FitToWidth);
  PDF->setStyleSheet("background: white");
  auto* layout = new QVBoxLayout(shown->contentView());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(PDF);
  const QString path = QString::fromStdString(foundation::ResourceDir()) + "/" +
                       SipGuideName(NSTools::shareInstance().AppleCPU(), NSLanguage::shareInstance().Language()) +
                       ".pdf";
  // A missing guide leaves the view empty.
  if (QFile::exists(path)) pdfDocumen->load(path);
  PDF->setDocument(pdfDocumen);
}
