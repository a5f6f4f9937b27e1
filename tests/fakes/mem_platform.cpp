// The file tree of tMemPlatform.
#include "fakes/mem_platform.h"

#include <cstdio>

#include "fakes/mem_node.h"
#include "platform/dos_path.h"
#include "platform/errors.h"

namespace kv {

// A path looked up component by component: Nodes[i] is the node of the
// first i components (Nodes[0] the root), null from the first missing one.
struct tMemPlatform::tWalk {
  // One entry more than Names. The shared pointers keep the nodes alive while the walk exists,
  // even after an entry is erased from its directory.
  std::vector<std::shared_ptr<tMemNode>> Nodes;
  std::vector<std::string> Names;  // as stored, or as written where missing

  [[nodiscard]] const std::shared_ptr<tMemNode>& Node() const { return Nodes.back(); }
  // Null for the root, and when the containing component is missing or is a file; a non-null
  // result also means Names is not empty.
  [[nodiscard]] std::shared_ptr<tMemNode> Parent() const {
    if (Nodes.size() < 2) return nullptr;
    const std::shared_ptr<tMemNode>& p = Nodes[Nodes.size() - 2];
    return (p && p->IsDir) ? p : nullptr;
  }
  [[nodiscard]] std::string Path() const {
    if (Names.empty()) return "/";
    std::string out;
    for (const std::string& n : Names) out += "/" + n;
    return out;
  }
  // Needs a non-null Parent(). Searches anew on each call, so the index is right after an earlier
  // erase in the same directory.
  [[nodiscard]] size_t IndexInParent() const { return FindChildIndex(*Parent(), Names.back()); }
};

tMemPlatform::tMemPlatform() : root_(std::make_shared<tMemNode>()), random_(1) {
  root_->IsDir = true;
  SetNow(1704067200);  // 2024-01-01 00:00:00
}

tMemPlatform::~tMemPlatform() = default;

// Turns a path into the names below the root. Dots are resolved on the text alone, before links
// are looked at: with cwd_ "/work", a mapped path "a/../b" gives work, b. The root gives an empty
// list.
std::vector<std::string> tMemPlatform::Components(std::string_view path) const {
  std::string host = MapToHost(path, [this](std::string_view name) -> std::optional<std::string> {
    auto it = env_.find(name);
    if (it == env_.end()) return std::nullopt;
    return it->second;
  });
  if (host.empty() || host[0] != '/') host = cwd_ + "/" + host;
  std::vector<std::string> comps;
  size_t start = 0;
  while (start <= host.size()) {
    size_t end = host.find('/', start);
    if (end == std::string::npos) end = host.size();
    std::string comp = host.substr(start, end - start);
    if (comp == "..") {
      if (!comps.empty()) comps.pop_back();
    } else if (!comp.empty() && comp != ".") {
      comps.push_back(comp);
    }
    start = end + 1;
  }
  return comps;
}

// Links are not followed: a link is no directory, so components below one come out missing. From
// the first missing component on, null nodes are still pushed, which keeps Nodes one longer than
// Names and lets callers tell a missing file from a missing directory.
tMemPlatform::tWalk tMemPlatform::Walk(std::string_view path) const {
  tWalk walk;
  walk.Nodes.push_back(root_);
  for (std::string& comp : Components(path)) {
    const std::shared_ptr<tMemNode>& cur = walk.Nodes.back();
    std::shared_ptr<tMemNode> next;
    if (cur && cur->IsDir) {
      size_t i = FindChildIndex(*cur, comp);
      if (i < cur->Children.size()) {
        next = cur->Children[i].second;
        // The stored spelling replaces the written one, so Path() reports an entry in one letter
        // case however it was asked for.
        comp = cur->Children[i].first;
      }
    }
    walk.Names.push_back(std::move(comp));
    walk.Nodes.push_back(std::move(next));
  }
  return walk;
}

// Works on path text and returns the path where the chain ends, which may not exist when a link
// dangles. After 40 hops it gives up; in a loop the result then still names a link, which Open
// refuses.
std::string tMemPlatform::Follow(std::string_view path) const {
  constexpr int kMaxLinks = 40;
  std::string at(path);
  for (int i = 0; i < kMaxLinks; ++i) {
    tWalk walk = Walk(at);
    if (!walk.Node() || walk.Node()->LinkTarget.empty()) break;
    const std::string& target = walk.Node()->LinkTarget;
    // Without the link's own name Path() is the link's directory: target b/f of link /a/l gives
    // /a/b/f, and target f of /l gives /f, with no second slash.
    walk.Names.pop_back();
    at = target.front() == '/' ? target : walk.Path() + (walk.Names.empty() ? "" : "/") + target;
  }
  return at;
}

// For a dangling link the names and parent are those of the missing target, so Open creates the
// file there, not at the link.
tMemPlatform::tWalk tMemPlatform::WalkFollowing(std::string_view path) const {
  tWalk walk = Walk(path);
  if (walk.Node() && !walk.Node()->LinkTarget.empty()) walk = Walk(Follow(path));
  return walk;
}

std::string tMemPlatform::FinalPath(std::string_view path) {
  tWalk walk = Walk(path);
  if (!walk.Node() || walk.Node()->LinkTarget.empty()) return std::string(path);
  return Walk(Follow(path)).Path();
}

bool tMemPlatform::MakeSymlink(std::string_view path, std::string_view target) {
  tWalk walk = Walk(path);
  if (walk.Node() || !walk.Parent() || target.empty()) return false;
  std::shared_ptr<tMemNode> link = AddChild(*walk.Parent(), walk.Names.back(), false);
  link->Kind = ekLink;
  link->LinkTarget = target;
  return true;
}

// For /a/x the file is missing when /a is a directory; the path is missing when /a is absent or a
// file.
int16_t tMemPlatform::MissingCode(const tWalk& walk) const {
  return walk.Parent() ? kErrFileNotFound : kErrPathNotFound;
}

std::shared_ptr<tMemNode> tMemPlatform::AddChild(tMemNode& dir, std::string_view name, bool isDir) {
  auto node = std::make_shared<tMemNode>();
  node->IsDir = isDir;
  node->MTime = UnixNow();
  dir.Children.emplace_back(std::string(name), node);
  return node;
}

int16_t tMemPlatform::Open(std::string_view path, tOpenMode mode, std::unique_ptr<tFile>& file) {
  file.reset();
  tWalk walk = WalkFollowing(path);
  std::shared_ptr<tMemNode> node = walk.Node();
  std::shared_ptr<tMemNode> parent = walk.Parent();
  // The root has a node but no parent; it goes on to the directory check below.
  if (!parent && !node) return kErrPathNotFound;
  if (node) {
    if (mode == omCreateNew) return kErrFileExists;
    if (!node->LinkTarget.empty()) return kErrAccessDenied;  // a loop of links
    if (node->IsDir) return kErrAccessDenied;
    if (mode == omRead && node->Kind == ekOther) return kErrAccessDenied;
    if (mode == omCreate) {
      // Emptied in place, not swapped for a new node, so hard links to it see the change and its
      // mode stays.
      node->Data.clear();
      node->MTime = UnixNow();
    }
  } else {
    if (mode == omRead || mode == omReadWrite) return kErrFileNotFound;
    node = AddChild(*parent, walk.Names.back(), false);
    created_.push_back(walk.Path());
  }
  file = MakeMemFile(*this, node, mode != omRead, mode == omAppend);
  return kErrOk;
}

// Takes the entry and the file from one walk, so both describe the same node. A link at the end is
// not followed but refused.
int16_t tMemPlatform::OpenEntry(std::string_view path, std::unique_ptr<tFile>& file,
                                tDirEntry& entry) {
  file.reset();
  entry = tDirEntry{};
  tWalk walk = Walk(path);
  const std::shared_ptr<tMemNode>& node = walk.Node();
  if (!node) return MissingCode(walk);
  entry.Name = walk.Names.empty() ? std::string() : walk.Names.back();
  entry.IsDir = node->IsDir;
  entry.Kind = node->IsDir ? ekDir : node->Kind;
  // Name and kind are filled in before the refusal, so the caller can see what stood in the way.
  if (entry.Kind != ekFile) return kErrAccessDenied;
  entry.Size = node->Data.size();
  entry.MTime = node->MTime;
  entry.HardLinks = node->HardLinks;
  file = MakeMemFile(*this, node, false);
  return kErrOk;
}

std::optional<tFileInfo> tMemPlatform::Stat(std::string_view path) {
  tWalk walk = WalkFollowing(path);
  const std::shared_ptr<tMemNode>& node = walk.Node();
  if (!node) return std::nullopt;
  tFileInfo info;
  info.IsDir = node->IsDir;
  info.Size = node->IsDir ? 0 : node->Data.size();
  info.MTime = node->MTime;
  return info;
}

int16_t tMemPlatform::Remove(std::string_view path) {
  tWalk walk = Walk(path);
  if (!walk.Node()) return MissingCode(walk);
  if (walk.Node()->IsDir) return kErrAccessDenied;
  std::shared_ptr<tMemNode> parent = walk.Parent();
  if (walk.Node()->HardLinks > 1) --walk.Node()->HardLinks;
  parent->Children.erase(parent->Children.begin() + static_cast<ptrdiff_t>(walk.IndexInParent()));
  removed_.push_back(walk.Path());
  return kErrOk;
}

int16_t tMemPlatform::Rename(std::string_view from, std::string_view to) {
  tWalk src = Walk(from);
  if (!src.Node() || !src.Parent()) return src.Node() ? kErrAccessDenied : MissingCode(src);
  tWalk dst = Walk(to);
  std::shared_ptr<tMemNode> dstParent = dst.Parent();
  if (!dstParent) return kErrPathNotFound;
  // Taken from the path as written: dst.Names holds the stored spelling when the entry exists,
  // which would undo a change of letter case.
  std::string newName = Components(to).back();
  if (dst.Node()) {
    if (dst.Node() != src.Node()) return kErrAccessDenied;
    // The same entry in another letter case: it takes the name as written.
    src.Parent()->Children[src.IndexInParent()].first = newName;
    return kErrOk;
  }
  std::string srcPath = src.Path();
  // A directory can't move below itself, which would cut it off from the root. Moving /a to /a/b
  // compares the first three characters with "/a/"; the slash lets /ab through.
  if (dst.Path().compare(0, srcPath.size() + 1, srcPath + "/") == 0) return kErrAccessDenied;
  std::shared_ptr<tMemNode> node = src.Node();
  src.Parent()->Children.erase(src.Parent()->Children.begin() +
                               static_cast<ptrdiff_t>(src.IndexInParent()));
  dstParent->Children.emplace_back(newName, node);
  return kErrOk;
}

// Unlike Rename, takes the place of an existing file; with a directory on either side the
// destination must be free.
int16_t tMemPlatform::Replace(std::string_view from, std::string_view to) {
  tWalk src = Walk(from);
  if (!src.Node() || !src.Parent()) return src.Node() ? kErrAccessDenied : MissingCode(src);
  tWalk dst = Walk(to);
  std::shared_ptr<tMemNode> dstParent = dst.Parent();
  if (!dstParent) return kErrPathNotFound;
  std::shared_ptr<tMemNode> node = src.Node();
  // One node under both names leaves nothing to do. Going on with from and to the same entry would
  // erase it and then look for it in vain.
  if (dst.Node() == node) return kErrOk;
  if (dst.Node() && (dst.Node()->IsDir || node->IsDir)) return kErrAccessDenied;
  std::string srcPath = src.Path();
  if (dst.Path().compare(0, srcPath.size() + 1, srcPath + "/") == 0) return kErrAccessDenied;
  if (dst.Node()) {
    dstParent->Children.erase(dstParent->Children.begin() +
                              static_cast<ptrdiff_t>(dst.IndexInParent()));
  }
  // The index is found after the erase above, which may have shifted it: with a, b, c, replacing a
  // by c moves c from 2 to 1.
  src.Parent()->Children.erase(src.Parent()->Children.begin() +
                               static_cast<ptrdiff_t>(src.IndexInParent()));
  // Keeps the stored spelling of a replaced file, where Rename takes the new one.
  dstParent->Children.emplace_back(dst.Names.back(), node);
  return kErrOk;
}

int16_t tMemPlatform::MakeDir(std::string_view path) {
  tWalk walk = Walk(path);
  if (walk.Node()) return kErrFileExists;
  std::shared_ptr<tMemNode> parent = walk.Parent();
  if (!parent) return kErrPathNotFound;
  (void)AddChild(*parent, walk.Names.back(), true);
  return kErrOk;
}

// A file or a link gives path not found; the root and a directory with entries are denied.
int16_t tMemPlatform::RemoveDir(std::string_view path) {
  tWalk walk = Walk(path);
  std::shared_ptr<tMemNode> node = walk.Node();
  if (!node || !node->IsDir) return kErrPathNotFound;
  if (!walk.Parent() || !node->Children.empty()) return kErrAccessDenied;
  std::shared_ptr<tMemNode> parent = walk.Parent();
  parent->Children.erase(parent->Children.begin() + static_cast<ptrdiff_t>(walk.IndexInParent()));
  return kErrOk;
}

int16_t tMemPlatform::SetFileTime(std::string_view path, int64_t mtime) {
  tWalk walk = Walk(path);
  if (!walk.Node()) return MissingCode(walk);
  walk.Node()->MTime = mtime;
  return kErrOk;
}

std::vector<tDirEntry> tMemPlatform::FindFiles(std::string_view pattern, uint8_t attrs) {
  std::vector<tDirEntry> found;
  std::string_view mask = NamePart(pattern);
  if (mask.empty()) return found;
  std::string_view dir = DirPart(pattern);
  tWalk walk = Walk(dir.empty() ? std::string_view(".") : dir);
  if (!walk.Node() || !walk.Node()->IsDir) return found;
  for (const auto& [name, node] : walk.Node()->Children) {
    if (!MatchMask(name, mask)) continue;
    if (name[0] == '.' && (attrs & saHidden) == 0) continue;
    if ((attrs & (node->IsDir ? saDirs : saFiles)) == 0) continue;
    found.push_back({name, node->IsDir, node->IsDir ? 0 : node->Data.size(), node->MTime,
                     node->IsDir ? ekDir : node->Kind, node->HardLinks});
  }
  return found;
}

int16_t tMemPlatform::CreateUnique(std::string_view dir, std::string& path) {
  path.clear();
  tWalk walk = Walk(dir.empty() ? std::string_view(".") : dir);
  std::shared_ptr<tMemNode> node = walk.Node();
  if (!node || !node->IsDir) return kErrPathNotFound;
  for (;;) {
    char name[16];
    // The increment applies before the mask, so the first name is KV000001 and KVFFFFFF is
    // followed by KV000000. The counter lives on between calls, so names of removed files are not
    // soon handed out again.
    std::snprintf(name, sizeof name, "KV%06X", ++uniqueCounter_ & 0xFFFFFF);
    if (FindChildIndex(*node, name) < node->Children.size()) continue;
    (void)AddChild(*node, name, false);
    std::string host = walk.Path();
    created_.push_back(host == "/" ? host + name : host + "/" + name);
    path = JoinPath(dir, name);
    return kErrOk;
  }
}

int16_t tMemPlatform::CopyAccess(std::string_view model, std::string_view path) {
  tWalk from = WalkFollowing(model);
  if (!from.Node()) return MissingCode(from);
  tWalk to = Walk(path);
  if (!to.Node()) return MissingCode(to);
  to.Node()->Mode = from.Node()->Mode;
  return kErrOk;
}

int16_t tMemPlatform::CreateNewLike(std::string_view path, std::string_view model,
                                    std::unique_ptr<tFile>& file) {
  // Read before Open creates path, which may be the model's own name. A missing model is no error:
  // the file keeps the default 0644.
  std::optional<uint32_t> mode = Mode(model);
  if (int16_t rc = Open(path, omCreateNew, file); rc != kErrOk) return rc;
  if (mode) (void)SetMode(path, *mode);
  return kErrOk;
}

std::string tMemPlatform::HostPath(std::string_view path) { return Walk(path).Path(); }

bool tMemPlatform::SetKind(std::string_view path, tEntryKind kind) {
  tWalk walk = Walk(path);
  if (!walk.Node() || walk.Node()->IsDir) return false;
  walk.Node()->Kind = kind;
  return true;
}

// Both entries share one node, hence data, time, mode and locks. Refusing directories keeps the
// tree free of cycles.
bool tMemPlatform::MakeHardLink(std::string_view existing, std::string_view path) {
  tWalk from = Walk(existing);
  tWalk to = Walk(path);
  if (!from.Node() || from.Node()->IsDir || to.Node() || !to.Parent()) return false;
  to.Parent()->Children.emplace_back(std::string(Components(path).back()), from.Node());
  ++from.Node()->HardLinks;
  return true;
}

bool tMemPlatform::SetMode(std::string_view path, uint32_t mode) {
  tWalk walk = Walk(path);
  if (!walk.Node()) return false;
  walk.Node()->Mode = mode;
  return true;
}

std::optional<uint32_t> tMemPlatform::Mode(std::string_view path) {
  tWalk walk = WalkFollowing(path);
  if (!walk.Node()) return std::nullopt;
  return walk.Node()->Mode;
}

bool tMemPlatform::WriteFile(std::string_view path, std::string_view content) {
  std::string dir(DirPart(path));
  if (!dir.empty() && !MakeDirs(dir)) return false;
  tWalk walk = Walk(path);
  std::shared_ptr<tMemNode> node = walk.Node();
  if (node && node->IsDir) return false;
  if (!node) {
    if (!walk.Parent()) return false;
    node = AddChild(*walk.Parent(), walk.Names.back(), false);
  }
  // Written into the existing node, so its mode and its other names are kept.
  node->Data = content;
  node->MTime = UnixNow();
  return true;
}

std::optional<std::string> tMemPlatform::ReadFile(std::string_view path) {
  tWalk walk = Walk(path);
  if (!walk.Node() || walk.Node()->IsDir) return std::nullopt;
  return walk.Node()->Data;
}

// Creates nothing when it returns false: a directory made here is empty, so a file can only be met
// before the first creation.
bool tMemPlatform::MakeDirs(std::string_view path) {
  std::shared_ptr<tMemNode> cur = root_;
  for (const std::string& comp : Components(path)) {
    size_t i = FindChildIndex(*cur, comp);
    std::shared_ptr<tMemNode> next =
        i < cur->Children.size() ? cur->Children[i].second : AddChild(*cur, comp, true);
    if (!next->IsDir) return false;
    cur = next;
  }
  return true;
}

bool tMemPlatform::Exists(std::string_view path) { return Walk(path).Node() != nullptr; }

}  // namespace kv
