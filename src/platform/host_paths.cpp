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

struct tPathHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Directories resolved so far, by the path as written. A run names the same
// few directories for every file, so each is resolved (and stat'ed) once.
std::unordered_map<std::string, std::string, tPathHash, std::equal_to<>>& ResolvedDirs() {
  static std::unordered_map<std::string, std::string, tPathHash, std::equal_to<>> dirs;
  return dirs;
}

// The directory as resolved; `scratch` holds the text of one that is not kept.
const std::string& ResolveDirectory(std::string_view dir, std::string& scratch) {
  auto& dirs = ResolvedDirs();
  if (auto it = dirs.find(dir); it != dirs.end()) return it->second;
  scratch.assign(dir);
  if (dir == "." || dir == "/") return scratch;
  std::string resolved = Exists(scratch) ? scratch : ResolveMissing(scratch);
  // Only a directory that is there stays resolved; one still to be made is
  // looked for again.
  if (!IsDirectory(resolved)) {
    scratch = std::move(resolved);
    return scratch;
  }
  return dirs.emplace(std::string(dir), std::move(resolved)).first->second;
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

std::string ResolveMappedPath(std::string_view mapped, bool* absent) {
  if (absent != nullptr) *absent = false;
  if (mapped.empty()) return std::string();
  std::string_view path = mapped;
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const bool trailingSlash = path.size() < mapped.size();
  const size_t slash = path.find_last_of('/');
  if (slash == std::string_view::npos) {
    std::string resolved = ResolveMissing(std::string(path));
    if (trailingSlash) resolved += '/';
    return resolved;
  }
  std::string scratch;
  const std::string& parent = ResolveDirectory(slash == 0 ? "/" : path.substr(0, slash), scratch);
  const std::string_view name = path.substr(slash + 1);
  std::optional<std::string> other;
  if (!(name.empty() || name == "." || name == ".." || !HasLetter(name))) {
    other = FindIgnoringCase(parent, name, nullptr, absent);
  }
  std::string resolved;
  resolved.reserve(parent.size() + 2 + (other ? other->size() : name.size()));
  resolved = parent;
  if (resolved.back() != '/') resolved += '/';
  resolved += other ? std::string_view(*other) : name;
  if (trailingSlash) resolved += '/';
  return resolved;
}

std::string MapHostPath(std::string_view path) {
  return MapToHost(path, [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  });
}

std::string ResolveHostPath(std::string_view path, bool* absent) {
  // A POSIX path without drive or backslash maps to itself.
  const bool mapsToItself =
      path.find('\\') == std::string_view::npos && !(path.size() >= 2 && path[1] == ':');
  if (mapsToItself) return ResolveMappedPath(path, absent);
  return ResolveMappedPath(MapHostPath(path), absent);
}

}  // namespace kv
