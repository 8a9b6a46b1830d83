#include "ClippedTexts.h"

#include <QHeaderView>
#include <QLabel>
#include <QTextDocumentFragment>

#include "NSButton.h"

std::string ClippedTexts(const QWidget* root) {
  std::string clipped;
  for (const QLabel* label : root->findChildren<QLabel*>()) {
    if (!label->isVisibleTo(root) || label->text().isEmpty() || label->wordWrap()) continue;
    // A rich text is measured by what it shows, not by its markup.
    const QString shown = Qt::mightBeRichText(label->text()) && label->textFormat() != Qt::PlainText
                              ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
                              : label->text();
    const int needed = label->fontMetrics().horizontalAdvance(shown);
    if (needed > label->contentsRect().width()) {
      clipped += "label \"" + shown.toStdString() + "\" needs " + std::to_string(needed) + " has " +
                 std::to_string(label->contentsRect().width()) + "; ";
    }
  }
  for (const QLabel* label : root->findChildren<QLabel*>()) {
    if (!label->isVisibleTo(root) || label->text().isEmpty() || !label->wordWrap()) continue;
    const int needed = label->heightForWidth(label->contentsRect().width());
    if (needed > label->contentsRect().height()) {
      clipped += "wrapped label \"" + label->text().toStdString() + "\" needs height " + std::to_string(needed) +
                 " has " + std::to_string(label->contentsRect().height()) + "; ";
    }
  }
  for (const NSButton* button : root->findChildren<NSButton*>()) {
    if (!button->isVisibleTo(root) || button->text().isEmpty()) continue;
    if (button->contentWidth() > button->width()) {
      clipped += "button \"" + button->text().toStdString() + "\" needs " + std::to_string(button->contentWidth()) +
                 " has " + std::to_string(button->width()) + "; ";
    }
  }
  for (const QHeaderView* header : root->findChildren<QHeaderView*>()) {
    if (!header->isVisibleTo(root) || header->model() == nullptr) continue;
    for (int section = 0; section < header->count(); ++section) {
      const QString title = header->model()->headerData(section, header->orientation()).toString();
      if (title.isEmpty() || header->isSectionHidden(section)) continue;
      if (header->sectionSize(section) < header->sectionSizeHint(section)) {
        clipped += "column \"" + title.toStdString() + "\" needs " + std::to_string(header->sectionSizeHint(section)) +
                   " has " + std::to_string(header->sectionSize(section)) + "; ";
      }
    }
  }
  return clipped;
}

// The test programs keep one Qt application until the process ends, so fontconfig's caches,
// which only that application's end would release, show up as leaks of the system library. The
// media backend's process-wide parts (plugin registry, device monitor, sound server client) are
// kept the same way.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libgstreamer-1.0.so\n"
         "leak:libpulse.so\n";
}
