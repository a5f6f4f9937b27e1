// Host path mapping, letter-case resolution and the errno translation.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <unordered_map>

#include "platform/dos_path.h"
#include "platform/errors.h"
#include "platform/host_internal.h"

namespace kv {

namespace {

bool Exists(const std::string& hostPath) {
  struct stat st;
  return lstat(hostPath.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& hostPath) {
  struct stat st;
  return stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool HasLetter(std::string_view name) {
  for (char c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  }
  return false;
}

std::string ParentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The slow path: the path does not exist as written. The parent is resolved
// first (itself taking the fast path when it exists), then the last name is
// looked up in it.
std::string ResolveMissing(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string parent;
  std::string name = path;
  if (slash != std::string::npos) {
    parent = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
  auto join = [&](std::string_view leaf) {
    if (slash == std::string::npos) return std::string(leaf);
    std::string out = parent;
    if (out.back() != '/') out += '/';
    out += leaf;
    return out;
  };
  // The lookup in the parent tells on the way whether the parent exists as
  // written; only when it does not is the parent resolved first.
  bool canHaveTwin = !(name.empty() || name == "." || name == ".." || !HasLetter(name));
  bool parentMissing = false;
  if (canHaveTwin) {
    if (std::optional<std::string> other = FindIgnoringCase(parent, name, &parentMissing)) {
      return join(*other);
    }
    if (!parentMissing) return join(name);
  } else if (!parent.empty() && parent != "/" && !Exists(parent)) {
    parentMissing = true;
  }
  if (!parentMissing || parent.empty() || parent == "/") return join(name);
  std::string resolved = ResolveMappedPath(parent);
  if (resolved == parent) return join(name);
  parent = std::move(resolved);
  std::string asWritten = join(name);
  if (!canHaveTwin || Exists(asWritten)) return asWritten;
  if (std::optional<std::string> other = FindIgnoringCase(parent, name)) return join(*other);
  return asWritten;
}

}  // namespace

int16_t DosErrorFromErrno(int err, tIoKind kind, const std::string& hostPath) {
  switch (err) {
    case 0:
      return kErrOk;
    case ENOENT: {
      if (hostPath.empty()) return kErrFileNotFound;
      std::string parent = ParentOf(hostPath);
      return (parent.empty() || IsDirectory(parent)) ? kErrFileNotFound : kErrPathNotFound;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kErrPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
    case ENOTEMPTY:
    case EBUSY:
      return kErrAccessDenied;
    case EEXIST:
      return kErrFileExists;
    case EXDEV:
      return kErrNotSameDevice;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kErrDiskWrite;
    case EMFILE:
    case ENFILE:
      return kErrTooManyOpenFiles;
    case EBADF:
      return kErrInvalidHandle;
    case EAGAIN:
      return kErrLockViolation;
    case EIO:
      return kind == ikRead ? kErrDiskRead : kErrDiskWrite;
    default:
      if (kind == ikRead) return kErrDiskRead;
      if (kind == ikWrite) return kErrDiskWrite;
      return kErrAccessDenied;
  }
}

namespace {

// Directories resolved so far, by the path as written. A run names the same
// few directories for every file, so each is resolved (and stat'ed) once.
std::unordered_map<std::string, std::string>& ResolvedDirs() {
  static std::unordered_map<std::string, std::string> dirs;
  return dirs;
}

std::string ResolveDirectory(const std::string& dir) {
  if (dir.empty() || dir == "." || dir == "/") return dir;
  auto& dirs = ResolvedDirs();
  if (auto it = dirs.find(dir); it != dirs.end()) return it->second;
  std::string resolved = Exists(dir) ? dir : ResolveMissing(dir);
  // Only a directory that is there stays resolved; one still to be made is
  // looked for again.
  if (IsDirectory(resolved)) dirs.emplace(dir, resolved);
  return resolved;
}

}  // namespace

bool ResolvedPrefix(const std::string& path) {
  for (const auto& [written, resolved] : ResolvedDirs()) {
    if (resolved.starts_with(path) &&
        (resolved.size() == path.size() || resolved[path.size()] == '/')) {
      return true;
    }
  }
  return false;
}

void ForgetResolvedDirectories() {
  ResolvedDirs().clear();
  ForgetDirectories();
}

std::string ResolveMappedPath(const std::string& mapped) {
  if (mapped.empty()) return mapped;
  size_t end = mapped.size();
  while (end > 1 && mapped[end - 1] == '/') --end;
  std::string trimmed = mapped.substr(0, end);
  size_t slash = trimmed.find_last_of('/');
  std::string resolved;
  if (slash == std::string::npos) {
    resolved = ResolveMissing(trimmed);
  } else {
    std::string parent = ResolveDirectory(slash == 0 ? "/" : trimmed.substr(0, slash));
    std::string name = trimmed.substr(slash + 1);
    resolved = parent;
    if (resolved.back() != '/') resolved += '/';
    if (name.empty() || name == "." || name == ".." || !HasLetter(name)) {
      resolved += name;
    } else if (std::optional<std::string> other = FindIgnoringCase(parent, name)) {
      resolved += *other;
    } else {
      resolved += name;
    }
  }
  if (end < mapped.size()) resolved += '/';
  return resolved;
}

std::string MapHostPath(std::string_view path) {
  return MapToHost(path, [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  });
}

std::string ResolveHostPath(std::string_view path) { return ResolveMappedPath(MapHostPath(path)); }

}  // namespace kv
