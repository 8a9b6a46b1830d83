// A PDF found by a deep scan of the real service is previewed in the picture window through the
// real preview client: the service's answer passes the client's picture check as a PDF, and the
// window shows its first page.
#include "BuiltService.h"
#include "LocalizedText.h"
#include "NSDiskModel.h"
#include "NSPreViewImage.h"
#include "NSScanDataManager.h"
#include "PreviewTestSupport.h"
#include "QtPreviewImageCodec.h"
#include "XPCTestSupport.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>

namespace {

constexpr int64_t kDiskBytes = 4 * 1024 * 1024;
constexpr int64_t kPdfOffset = 1024 * 1024 + 3 * 512;

TEST(PdfPreview, FirstPageOfAFoundPdfShowsThroughTheService) {
  TestApplication();
  InstallQtPreviewImageCodec();
  TemporaryRuntime runtime;
  TemporaryFolder devices;
  const PreviewBytes pdf = ReadFixture("carving/linearized.pdf");
  ASSERT_GT(pdf.size(), 4096u);
  const std::string disk = devices.file("pdfdisk");
  const int fd = ::open(disk.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, kDiskBytes), 0);
  ASSERT_EQ(::pwrite(fd, pdf.data(), pdf.size(), kPdfOffset), static_cast<ssize_t>(pdf.size()));
  ::close(fd);
  UseBuiltService(devices.path());

  auto driver = NSScanDataManager::Create();
  auto ended = std::make_shared<std::atomic<bool>>(false);
  driver->setHandlerScanComplete([ended](const std::optional<std::string>&) { *ended = true; });
  driver->DeepScan("pdfdisk", "", 512, {"DOCUMENT"}, 0, kDiskBytes);
  ASSERT_TRUE(WaitFor([&] { return ended->load(); }, 60000));
  NSFileDataPtr found;
  for (const NSFileDataPtr& file : driver->AllScanFileList())
    if (file->DeepScanFile() && file->DeepScanFile()->Extname == "pdf") found = file;
  ASSERT_TRUE(found);
  EXPECT_EQ(found->FileSize(), pdf.size());

  diskarbitration::DADescription description;
  description[diskarbitration::kDAMediaBSDName] = std::string("pdfdisk");
  NSPreViewImage window;
  window.resize(600, 500);
  window.ShowFilePreview(found, ServicePreviewSource(found, NSDiskModel::Create(description)));
  ASSERT_TRUE(WaitFor([&] { return window.LoadingText()->text() != Tr("Loading"); }, 30000));
  EXPECT_EQ(window.LoadingText()->text(), QCoreApplication::applicationName());
  ASSERT_FALSE(window.PreViewImage()->pixmap().isNull());
  // The page is drawn: not a single colour.
  const QImage shown = window.PreViewImage()->pixmap().toImage();
  bool varies = false;
  for (int y = 0; y < shown.height() && !varies; y += 4)
    for (int x = 0; x < shown.width() && !varies; x += 4) varies = shown.pixel(x, y) != shown.pixel(0, 0);
  EXPECT_TRUE(varies);
  ForgetBuiltService();
}

}  // namespace
