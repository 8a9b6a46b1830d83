#pragma once

// One tile of the disk page: a rounded card with an icon by the disk's kind, its name and a line
// with its file-system kind and sizes. The whole card is one button. The tile follows its model
// through the model's update handler (mounts and unmounts).

#include <QColor>
#include <QLabel>
#include <QWidget>
#include <functional>

#include "NSButton.h"
#include "NSDiskModel.h"

class NSDiskItemView : public QWidget {
  Q_OBJECT
 public:
  explicit NSDiskItemView(QWidget* parent = nullptr);
  ~NSDiskItemView() override;

  const NSDiskModelPtr& DiskModel() const { return m_DiskModel; }
  void setDiskModel(const NSDiskModelPtr& model);
  // Icon, name and kind line from the model.
  void ShowDiskInfo();
  // The name followed by the device name, for a tile that would read like another.
  void setShowsDeviceName(bool shows);
  // The name as shown before eliding.
  const QString& ShownName() const { return m_Name; }
  void DefaultSelectTextColor();
  void SelectTextColor();
  void SelectBtEvent();

  QColor backgroundColor() const { return m_BackgroundColor; }
  void setBackgroundColor(const QColor& color);

  std::function<void(NSDiskItemView*)> handlerSelectDiskModel;

  QLabel* IconImageView = nullptr;
  QLabel* DiskName = nullptr;
  QLabel* DiskType = nullptr;
  NSButton* SelectBt = nullptr;
  // The picture shown by the icon ("Disk_Logic_Icon", "Disk_OS_Icon", "Disk_Icon").
  QString iconName() const { return m_IconName; }

  void Layout();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowName();

  NSDiskModelPtr m_DiskModel;
  QColor m_BackgroundColor;
  QString m_Name;
  bool m_ShowsDeviceName = false;
  QString m_IconName = QStringLiteral("Disk_Logic_Icon");
};

// The kind-and-size line of a tile.
QString DiskTypeLine(const NSDiskModel& model, bool rightToLeft);
