#pragma once

// A window showing the PDF guide on disk access, chosen by processor kind and language.
// Nothing in the application opens it yet.

#include <QPdfDocument>
#include <QPdfView>

#include "NSWindowController.h"

class NSSIPWindow : public NSWindowController {
  Q_OBJECT
 public:
  static NSSIPWindow& shareInstance();

  QPdfDocument* pdfDocumen = nullptr;
  QPdfView* PDF = nullptr;

 protected:
  void windowDidLoad() override;
};

// "M1SIP_CN" on an Apple-processor machine in Simplified Chinese (id 1), else "MacSIP_CN".
QString SipGuideName(bool appleCpu, int64_t language);
