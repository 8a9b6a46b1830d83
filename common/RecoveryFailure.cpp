/*
 * Translates in both directions between failure causes and the fixed recovery texts. On the way
 * out, errno values become texts, with folder failures building on the target mapping; on the way
 * back, a text becomes the reason shown to the user. The texts are the shared key, so a new one
 * needs a branch in the reverse mapping.
 */
#include "RecoveryFailure.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

RecoveryFailureReason ReasonOfRecoveryFailure(const std::optional<std::string>& failure) {
  if (!failure || failure->empty()) return RecoveryFailureReason::None;
  if (*failure == kRecoveryTargetFull) return RecoveryFailureReason::TargetFull;
  if (*failure == kRecoveryTargetReadOnly) return RecoveryFailureReason::TargetReadOnly;
  if (*failure == kRecoveryTargetNotPermitted) return RecoveryFailureReason::TargetNotPermitted;
  if (*failure == kRecoveryNameRefused) return RecoveryFailureReason::NameRefused;
  if (*failure == kRecoveryFolderNameRefused) return RecoveryFailureReason::FolderNameRefused;
  if (*failure == kRecoveryPathTooLong) return RecoveryFailureReason::PathTooLong;
  if (*failure == kRecoveryNotReplaceable) return RecoveryFailureReason::NotReplaceable;
  if (*failure == kRecoveryReadFailed || *failure == kRecoveryNoInfo) return RecoveryFailureReason::SourceUnreadable;
  if (*failure == kRecoveryLineFull) return RecoveryFailureReason::ServiceBusy;
  if (*failure == kRecoveryFolderReplaced) return RecoveryFailureReason::FolderReplaced;
  if (*failure == kRecoveryFolderNotPermitted) return RecoveryFailureReason::FolderNotPermitted;
  if (*failure == kRecoveryNameTaken) return RecoveryFailureReason::NameTaken;
  if (*failure == kRecoveryFolderNotOpened) return RecoveryFailureReason::FolderNotOpened;
  if (*failure == kRecoveryNoDescriptors) return RecoveryFailureReason::NoDescriptors;
  // kRecoveryOpenFailed, kRecoveryWriteFailed and kRecoveryStopped have no branch above and end
  // here, as does any text that differs from a constant by even one character.
  return RecoveryFailureReason::Other;
}

const char* TargetFailureText(int error, bool naming, const char* otherwise) {
  // FUSE file systems (fusefat) answer EPERM for a name they cannot store, in a writable folder.
  if (naming && (error == EPERM || error == EINVAL || error == ENAMETOOLONG || error == EILSEQ))
    return kRecoveryNameRefused;
  // With `naming` set, EPERM has already been answered as a refused name, while EACCES still
  // arrives here and speaks of permission.
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kRecoveryTargetFull;
    case EROFS:
      return kRecoveryTargetReadOnly;
    case EACCES:
    case EPERM:
      return kRecoveryTargetNotPermitted;
    case EMFILE:
    case ENFILE:
      return kRecoveryNoDescriptors;
    default:
      return otherwise;
  }
}

const char* FolderFailureText(int error, const char* otherwise) {
  const char* text = TargetFailureText(error, true, otherwise);
  // This compares addresses, not characters. It holds because TargetFailureText returns the
  // constant itself, so its result must not be copied into another buffer on the way.
  return text == kRecoveryNameRefused ? kRecoveryFolderNameRefused : text;
}

std::optional<std::string> WithDescriptorsLooked(const std::optional<std::string>& failure) {
  if (!failure || (*failure != kRecoveryReadFailed && *failure != kRecoveryOpenFailed && *failure != kRecoveryNoInfo))
    return failure;
  // A descriptor of no file: making one fails only for want of descriptors.
  const int probe = ::eventfd(0, EFD_CLOEXEC);
  if (probe >= 0) {
    ::close(probe);
    return failure;
  }
  // errno is still the one eventfd left, as close runs only on the other path.
  return errno == EMFILE || errno == ENFILE ? std::optional<std::string>(kRecoveryNoDescriptors) : failure;
}
