#pragma once
// The base of every preview window: one found file, the white panel that shows it, a status
// label, and the recover button that saves that single file into a folder the user picks.

#include "NSFileData.h"
#include "PreviewSource.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QTimer;
class QPushButton;

class NSPreViewObject : public QWidget {
  Q_OBJECT
 public:
  explicit NSPreViewObject(QWidget* parent = nullptr);

  // Shows the window and starts the preview of the file; every window kind loads its own way.
  virtual void ShowFilePreview(NSFileDataPtr file, PreviewSource source) = 0;
  // Lets go of what the preview holds (a cached copy, a player) before the window closes.
  virtual void Clear() {}

  const NSFileDataPtr& PreviewFile() const { return m_PreviewFile; }
  QLabel* LoadingText() const { return m_LoadingText; }
  QPushButton* SaveBt() const { return m_SaveBt; }

  // The recover flow: folder chooser, then the file under its own (made safe) name in that folder.
  void SaveFile();
  void UpdateLanguage();

  // The folder chooser: nullopt when cancelled. Defaults to the platform's folder dialog.
  std::function<std::optional<QString>(QWidget* parent)> handlerChooseFolder;
  // The closing message of the recover flow. Defaults to a modal alert.
  std::function<void(const QString& text)> handlerShowMessage;
  // A question about the chosen folder with its buttons: 1000 + the index of the button pressed,
  // or -1 when closed without one. Defaults to a modal alert.
  std::function<int(const QString& text, const QStringList& buttons)> handlerAsk;

  // What a failed recovery of the file named `name` tells: that it failed and why, in the reason's
  // words of the recovery of the selected files.
  static QString FailureText(const std::optional<std::string>& failure, const std::string& name = {});

 protected:
  // Stores the file and its data source and titles the window.
  void setPreview(NSFileDataPtr file, PreviewSource source);
  const PreviewSource& Source() const { return m_Source; }
  QFrame* ContentView() const { return m_ContentView; }

  void ShowLoading();
  // The application's name over the shown preview, or no label at all.
  void ShowLoaded(bool keepLabel);
  void ShowFailure(const QString& text);
  // Runs in place of a preview's handler when the service gave no answer (any thread): the window
  // says the disk or the service did not answer, not that the file has no preview.
  FileUnansweredHandler NoAnswerHandler();

  void resizeEvent(QResizeEvent* event) override;
  // The window's own close button lets go of what the preview holds, as closing through the page does.
  void closeEvent(QCloseEvent* event) override;
  // Escape closes the window, as it closes the application's alerts and dialogs.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void ShowMessage(const QString& text);
  int Ask(const QString& text, const QStringList& buttons);
  // The checks the recovery of the selected files makes, told in its words; true to go on.
  bool TargetAccepted(const QString& folder);
  void PlaceSaveBt();
  // While loading: asks whether the disk has kept the service waiting past the answer limit, and
  // says so in place of "Loading…" (and "Loading…" again once it answers).
  void AskDiskSilence();

  NSFileDataPtr m_PreviewFile;
  PreviewSource m_Source;
  QFrame* m_ContentView = nullptr;
  QLabel* m_LoadingText = nullptr;
  QPushButton* m_SaveBt = nullptr;
  QTimer* m_SilenceTimer = nullptr;
  bool m_Loading = false;
};

// "name(size)" cut for a title bar.
QString PreviewWindowTitle(const NSFileData& file);
