#pragma once

// The feedback form of the domestic edition: one of three feedback types, a text and up to five
// pictures, signed with a token over the feedback server's time and posted as one multipart form.

#include <QImage>
#include <QList>
#include <QPlainTextEdit>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "HttpExchange.h"
#include "NSButton.h"
#include "NSViewColor.h"
#include "NSWindowController.h"
#include "ShellServices.h"
#include "UserFileRights.h"

class NSWindowControllerNewFeedback : public NSWindowController, public SmallWindowInterface {
  Q_OBJECT
 public:
  static constexpr int kContentWidth = 560;
  static constexpr int kContentHeight = 400;
  static constexpr int kMaxPictures = 5;

  static NSWindowControllerNewFeedback& shareInstance();
  // The feedback server (with its scheme) and the secret of the token.
  NSWindowControllerNewFeedback(std::string feedbackServer, std::string secret);

  void Show(QWidget* sender) override;
  bool isWindowLoaded() const override { return NSWindowController::isWindowLoaded(); }
  void UpdateLanguage() override;
  void InitData();

  void SelectType1BtEvent();
  void SelectType2BtEvent();
  void SelectType3BtEvent();
  // The picture button of a slot: removes its picture, or adds pictures from a file chooser.
  void AddPhoto1BtEvent(int slot);
  void DeletePhotoBtEvent(int slot);
  // Sends without waiting: the form stays usable, and Submit shows that it is sending until the
  // answer or the time-out.
  void SubmitBtEvent();
  bool isSending() const { return m_Sending; }

  QList<QImage> SelectImageArr;
  NSViewColor* ContentView = nullptr;
  NSButton* SelectType1Bt = nullptr;
  NSButton* SelectType2Bt = nullptr;
  NSButton* SelectType3Bt = nullptr;
  int32_t nSelectType = 1;
  NSButton* SubmitBt = nullptr;
  QPlainTextEdit* ContentTextField = nullptr;
  std::array<NSButton*, kMaxPictures> SelectPhotoBt{};
  std::array<NSButton*, kMaxPictures> DeletePhotoBt{};

  // Picture files the user picks; a file dialog unless replaced (tests). Empty: cancelled.
  std::function<QStringList()> choosePictures;
  // Whose rights the picked pictures are read with: the user's a root run acts for; none for a
  // run of its own.
  std::optional<foundation::FileUser> pictureReader;
  int requestTimeoutMs = kDefaultRequestTimeoutMs;

 protected:
  void windowDidLoad() override;

 private:
  void SelectType(NSButton* chosen, int32_t typeId);
  void ClearPhotoSlots();
  void ShowPhotoSlots();
  void RemovePhoto(int slot);
  // A sheet on the form with the informative text; the handler runs when it is dismissed.
  void ShowMessage(const QString& text, std::function<void()> dismissed = nullptr);
  QUrl ServerUrl(const QString& path, int32_t random) const;
  void SetSending(bool sending);
  // The signed post once the server's time is known.
  void PostFeedback(const std::string& content, int32_t random, const std::string& serverTime);
  void ShowAnswer(const HttpReply& reply);

  std::string m_FeedbackServer;
  std::string m_Secret;
  bool m_Sending = false;
};
