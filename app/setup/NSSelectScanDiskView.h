#pragma once

// The wizard's disk page: every volume and every partition without a file system, and every whole
// disk that can be read or holds a listed volume, as tiles in two collapsible groups, kept live
// by disk discovery (this page is its delegate).
// The scroll view around it is what the main window places.

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <functional>

#include "NSButton.h"
#include "NSDiskItemView.h"
#include "NSDiskManager.h"
#include "NSViewColor.h"

class NSSelectScanDiskView : public QWidget, public NSDiskManagerDelegate {
  Q_OBJECT
 public:
  // Becomes the manager's delegate and starts discovery.
  NSSelectScanDiskView(const QRect& frame, NSDiskManager& manager, QWidget* parent = nullptr);
  ~NSSelectScanDiskView() override;

  void AddLogicalDisk(const NSDiskModelPtr& model) override;
  void AddPhysicalDisk(const NSDiskModelPtr& model) override;
  void RemoveDisk(const NSDiskModelPtr& model) override;

  void DevicePartitionShowBtEvent();
  void DeviceDiskShowBtEvent();
  void RefreshBtEvent();
  void SetDiskItemNoSelectState();
  void setSelectDiskItemView(NSDiskItemView* tile);
  NSDiskItemView* SelectDiskItemView() const { return m_SelectDiskItemView; }
  // Lays the tiles out for the page's width and takes the content's height.
  void DiskItemAdapter();
  void UpdateLanguage();

  QList<NSDiskItemView*> DevicePartitionItem;
  QList<NSDiskItemView*> DeviceDiskItem;
  NSViewColor* DevicePartitionView = nullptr;
  QLabel* DevicePartitionText = nullptr;
  NSButton* DevicePartitionShowBt = nullptr;
  bool isShowDevicePartition = true;
  NSButton* RefreshBt = nullptr;
  NSViewColor* DeviceDiskView = nullptr;
  QLabel* DeviceDiskText = nullptr;
  NSButton* DeviceDiskShowBt = nullptr;
  bool isShowDeviceDisk = true;
  // Under the devices header while whole disks are left out because this user may not read them:
  // the message a refused disk gives, with the way to get the rights.
  QLabel* NeedsRightsText = nullptr;

  std::function<void(const NSDiskModelPtr&)> handlerSelectScanDisk;

 private:
  NSDiskItemView* MakeTile(const NSDiskModelPtr& model, bool device);
  void AddDeviceOfVolume(const NSDiskModelPtr& volume);
  void SizeHeaders();
  // True when a whole disk has no tile because its device was refused for want of rights.
  bool DisksHiddenForRights() const;
  void Relayout();

  NSDiskManager& m_Manager;
  QPointer<NSDiskItemView> m_SelectDiskItemView;
};

class NSSelectScanDiskScrollView : public QScrollArea {
  Q_OBJECT
 public:
  NSSelectScanDiskScrollView(const QRect& frame, NSDiskManager& manager, QWidget* parent = nullptr);

  NSSelectScanDiskView* SelectScanDiskView = nullptr;
  std::function<void(const NSDiskModelPtr&)> handlerSelectScanDisk;

  void UpdateLanguage() { SelectScanDiskView->UpdateLanguage(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};
