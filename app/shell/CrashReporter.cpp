/*
 * Records a fatal signal as a small text file and, in a later run, reads that file back and turns
 * it into a readable report. enableCrashReporter fills the globals that CrashHandler depends on
 * and only then installs it, since a crash can come at once. The handler opens the record with
 * truncation, so a pending one has to be loaded and purged before capture starts or a new crash
 * may replace it. ParseCrashReport relies on the exact labels and line order the handler writes;
 * change both together.
 */
#include "CrashReporter.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sstream>

#include "AtomicFile.h"
#include "Dates.h"
#include "HomeFiles.h"
#include "ReadDevices.h"
#include "StandardPaths.h"

namespace {

constexpr char kRecordMagic[] = "MirendaleCrashRecord 1\n";
// 4 << 20 is 4194304 bytes, the limit handed to ReadHomeFile.
constexpr size_t kMaxRecordBytes = 4u << 20;
constexpr int kMaxFrames = 128;
// The handler's frame array lies on this stack too: 128 pointers of 8 bytes take 1024 of the 65536
// bytes.
constexpr size_t kAlternateStackBytes = 64 * 1024;
// A signal added here also needs a case in SignalName, or its record says UNKNOWN.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// Everything the handler needs is prepared before a crash: no allocation happens inside it.
// The walks to the record's folder and its stand-in, and the record's name in them.
foundation::PreparedHomeWalk g_PendingWalk;
foundation::PreparedHomeWalk g_StandInWalk;
constexpr char kRecordName[] = "pending.crashrecord";
char g_Header[1024];
// Never set back: the first crash writes the record, and a further one, from another thread or
// from the handler itself, goes straight to raise.
std::atomic<bool> g_Handling{false};
// Set while the storage folder may lie on a device read: 1 the stand-in takes the record, 2 nothing does.
std::atomic<int> g_Diverted{0};

const char* SignalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
    case SIGSYS: return "SIGSYS";
    default: return "UNKNOWN";
  }
}

// The codes common to all signals come first; the others have a meaning only together with their
// signal, as SEGV_MAPERR and BUS_ADRALN are both 1 on Linux. An abort() usually shows as SI_TKILL.
const char* SignalCodeName(int signal, int code) {
  if (code == SI_USER) return "SI_USER";
  if (code == SI_TKILL) return "SI_TKILL";
  if (code == SI_QUEUE) return "SI_QUEUE";
  switch (signal) {
    case SIGSEGV:
      if (code == SEGV_MAPERR) return "SEGV_MAPERR";
      if (code == SEGV_ACCERR) return "SEGV_ACCERR";
      break;
    case SIGBUS:
      if (code == BUS_ADRALN) return "BUS_ADRALN";
      if (code == BUS_ADRERR) return "BUS_ADRERR";
      if (code == BUS_OBJERR) return "BUS_OBJERR";
      break;
    case SIGFPE:
      if (code == FPE_INTDIV) return "FPE_INTDIV";
      if (code == FPE_FLTDIV) return "FPE_FLTDIV";
      break;
    case SIGILL:
      if (code == ILL_ILLOPC) return "ILL_ILLOPC";
      if (code == ILL_ILLOPN) return "ILL_ILLOPN";
      break;
    default: break;
  }
  // CrashHandler writes the bare number for a code without a name here.
  return nullptr;
}

// write may take only part of the text, so the loop goes on with the rest. On an error it gives up
// silently, as a crashing process has nobody to tell.
void WriteText(int fd, const char* text) {
  size_t left = strlen(text);
  while (left > 0) {
    const ssize_t written = write(fd, text, left);
    if (written <= 0) return;
    text += written;
    left -= static_cast<size_t>(written);
  }
}

// Builds the digits from the end of the buffer backwards, with no call that could allocate: 255 in
// base 16 gives "ff", and the do loop makes 0 a "0". The largest 64-bit value has 20 decimal
// digits, which with sign and terminator fits in 32. The test of at keeps one place free for the
// sign.
void WriteNumber(int fd, uint64_t value, unsigned base, bool negative = false) {
  char digits[32];
  size_t at = sizeof(digits);
  digits[--at] = '\0';
  do {
    const unsigned digit = static_cast<unsigned>(value % base);
    digits[--at] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
    value /= base;
  } while (value != 0 && at > 1);
  if (negative) digits[--at] = '-';
  WriteText(fd, digits + at);
}

void CrashHandler(int signal, siginfo_t* info, void*) {
  // Read once, so that the test below and the choice of folder rest on the same decision.
  const int diverted = g_Diverted.load();
  if (!g_Handling.exchange(true) && diverted != 2) {
    const int folder = foundation::OpenPreparedFolder(diverted == 1 ? g_StandInWalk : g_PendingWalk, 0700);
    // O_NOFOLLOW refuses a link under the record's name, and mode 0600 keeps a new record to its
    // owner.
    const int fd =
        folder < 0 ? -1 : openat(folder, kRecordName, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (folder >= 0) close(folder);
    if (fd >= 0) {
      WriteText(fd, kRecordMagic);
      WriteText(fd, "Timestamp: ");
      WriteNumber(fd, static_cast<uint64_t>(time(nullptr)), 10);
      WriteText(fd, "\n");
      WriteText(fd, g_Header);
      WriteText(fd, "Signal: ");
      WriteText(fd, SignalName(signal));
      WriteText(fd, "\nCode: ");
      const int code = info != nullptr ? info->si_code : 0;
      if (const char* name = SignalCodeName(signal, code)) {
        WriteText(fd, name);
      } else {
        // Widened before the sign is turned, because the smallest int has no positive counterpart:
        // -60 is passed as 60 with the negative flag and comes out as "-60".
        WriteNumber(fd, static_cast<uint64_t>(code < 0 ? -static_cast<int64_t>(code) : code), 10, code < 0);
      }
      WriteText(fd, "\nAddress: 0x");
      WriteNumber(fd, info != nullptr ? reinterpret_cast<uintptr_t>(info->si_addr) : 0, 16);
      // The backtrace comes last: the parser takes all that follows as frames, and the fields
      // above are already written should unwinding fail.
      WriteText(fd, "\nBacktrace:\n");
      void* frames[kMaxFrames];
      const int count = backtrace(frames, kMaxFrames);
      // Writes straight to the descriptor, where backtrace_symbols would allocate its result.
      backtrace_symbols_fd(frames, count, fd);
      fsync(fd);
      close(fd);
    }
  }
  // SA_RESETHAND restored the default action: the re-raised signal ends the process once the
  // handler returns, with the crash's own signal.
  raise(signal);
}

// Empty both for another field's line and for a field without a value, so ParseCrashReport skips
// either.
std::string FieldValue(const std::string& line, const std::string& name) {
  return line.rfind(name, 0) == 0 ? line.substr(name.size()) : std::string();
}

}  // namespace

CrashReporter::CrashReporter(std::string storageFolder, std::string standInFolder)
    : m_StorageFolder(std::move(storageFolder)),
      m_PendingPath(m_StorageFolder + "/" + kRecordName),
      m_StandInPendingPath(standInFolder.empty() ? std::string() : standInFolder + "/" + kRecordName) {}

std::string CrashReporter::PendingPath() const {
  if (!m_StandInPendingPath.empty() && access(m_StandInPendingPath.c_str(), F_OK) == 0) return m_StandInPendingPath;
  return m_PendingPath;
}

bool CrashReporter::hasPendingCrashReport() const { return foundation::HomeFileExists(PendingPath()); }

std::optional<std::string> CrashReporter::loadPendingCrashReport(std::string& error) const {
  const std::string path = PendingPath();
  auto data = foundation::ReadHomeFile(path, kMaxRecordBytes);
  if (!data) error = std::string("cannot read ") + path;
  return data;
}

void CrashReporter::purgePendingCrashReport() const { foundation::RemoveHomeFile(PendingPath()); }

bool CrashReporter::enableCrashReporter(const std::string& version, std::string& error) {
  const std::string standIn =
      m_StandInPendingPath.empty() ? std::string() : foundation::ParentFolder(m_StandInPendingPath);
  if (!foundation::PrepareHomeWalk(m_StorageFolder, g_PendingWalk) ||
      !foundation::PrepareHomeWalk(standIn, g_StandInWalk)) {
    error = "storage path too long";
    return false;
  }
  // Which of the two a crash writes is decided as devices come to be read, not inside the handler.
  // A run that has read no disk cannot tell which one is about to be recovered: with a stand-in,
  // its record goes there too.
  const auto decide = [own = m_StorageFolder, standIn = foundation::ParentFolder(m_StandInPendingPath),
                       hasStandIn = !m_StandInPendingPath.empty()] {
    const bool noDiskRead = foundation::DevicesRead().empty();
    if (!(hasStandIn && noDiskRead) && !foundation::MayLandOnReadDevice(own))
      g_Diverted = 0;
    else
      g_Diverted = hasStandIn && !foundation::MayLandOnReadDevice(standIn) ? 1 : 2;
  };
  // Decided once now, so the handler has an answer before the callback is registered for later
  // devices.
  decide();
  foundation::WhenDeviceRead(decide);
  snprintf(g_Header, sizeof(g_Header), "Process: %s [%d]\nVersion: %s\n", foundation::ExecutableName().c_str(),
           static_cast<int>(getpid()), version.c_str());
  // backtrace() loads its unwinder on first use; do that now, not inside a crash.
  void* warmUp[4];
  backtrace(warmUp, 4);

  // A stack overflow needs a stack of its own to run the handler on.
  static char* alternateStack = new char[kAlternateStackBytes];
  // The stack is static and never freed, since the handler may need it until the process ends.
  // sigaltstack applies to the calling thread alone.
  stack_t stack{};
  stack.ss_sp = alternateStack;
  stack.ss_size = kAlternateStackBytes;
  sigaltstack(&stack, nullptr);

  struct sigaction action {};
  action.sa_sigaction = CrashHandler;
  // SA_SIGINFO passes the code and address the record needs, SA_ONSTACK selects the stack above,
  // and SA_RESETHAND makes the handler's raise fatal.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (const int signal : kSignals) {
    if (sigaction(signal, &action, nullptr) != 0) {
      // The signals before the failing one keep their handler although false is returned.
      error = std::string("cannot handle ") + SignalName(signal) + ": " + strerror(errno);
      return false;
    }
  }
  return true;
}

std::optional<CrashReport> ParseCrashReport(const std::string& data) {
  if (data.rfind(kRecordMagic, 0) != 0) return std::nullopt;
  std::istringstream lines(data.substr(strlen(kRecordMagic)));
  CrashReport report;
  bool haveTime = false;
  bool haveSignal = false;
  std::string line;
  while (std::getline(lines, line)) {
    if (line == "Backtrace:") {
      // Everything after this line is a frame, even text that looks like a field.
      std::string frame;
      while (std::getline(lines, frame)) report.backtrace += frame + "\n";
      break;
    }
    if (auto value = FieldValue(line, "Timestamp: "); !value.empty()) {
      char* end = nullptr;
      report.timestamp = std::strtoll(value.c_str(), &end, 10);
      // The number must reach the end of the line: "12x" stops at the x and counts as no time.
      haveTime = end != nullptr && *end == '\0';
    } else if (auto process = FieldValue(line, "Process: "); !process.empty()) {
      report.process = process;
    } else if (auto version = FieldValue(line, "Version: "); !version.empty()) {
      report.version = version;
    } else if (auto name = FieldValue(line, "Signal: "); !name.empty()) {
      report.signalName = name;
      haveSignal = true;
    } else if (auto code = FieldValue(line, "Code: "); !code.empty()) {
      report.signalCode = code;
    } else if (auto address = FieldValue(line, "Address: "); !address.empty()) {
      report.faultAddress = std::strtoull(address.c_str(), nullptr, 16);
    }
  }
  // Time and signal are the least a report needs. A record cut off after its Signal line still
  // passes, with the later fields left at their initial values.
  if (!haveTime || !haveSignal) return std::nullopt;
  return report;
}

std::string FormatCrashReport(const CrashReport& report) {
  std::ostringstream text;
  char address[32];
  // Padded to 16 digits: 0x10 becomes 0x0000000000000010.
  snprintf(address, sizeof(address), "0x%016llx", static_cast<unsigned long long>(report.faultAddress));
  // The record holds a single stack and no thread number, so the report always calls it thread 0.
  text << "Process:               " << report.process << "\n"
       << "Version:               " << report.version << "\n"
       << "Date/Time:             " << foundation::FormatLocalTime(static_cast<time_t>(report.timestamp), "yyyy-MM-dd HH:mm:ss")
       << "\n\n"
       << "Exception Type:        " << report.signalName << "\n"
       << "Exception Codes:       " << report.signalCode << " at " << address << "\n"
       << "Crashed Thread:        0\n\n"
       << "Thread 0 Crashed:\n";
  std::istringstream frames(report.backtrace);
  std::string frame;
  for (int index = 0; std::getline(frames, frame); ++index) {
    char number[16];
    snprintf(number, sizeof(number), "%-4d", index);
    text << number << frame << "\n";
  }
  return text.str();
}

// Local time to the second; two moments within one second give the same name.
std::string CrashFileName(time_t moment) { return foundation::FormatLocalTime(moment, "yyyyMMdd-HHmmss") + ".crash"; }
