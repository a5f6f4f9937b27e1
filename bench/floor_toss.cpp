// floor_toss: the least work a toss of a node's inbound can get away with.
//
// It runs on a node made by bench/toss_bench.py (make_node) and does, with plain
// POSIX calls and nothing else, what every toss has to do for each TIC: read and
// parse the TIC, read the file and check its CRC-32, move the file into its area,
// add the files.bbs line, write one forwarded TIC per receiving link and append
// it to the link's BinkleyTerm flow file, add the dupe record, remove the TIC.
// No logging, no fsync, no locking, no announcements.  bench/toss_floor.py
// compares `kelvane TOSS` against it: the ratio of the two is how much kelvane
// spends beyond the unavoidable.
//
// Per TIC with one downlink that is 20 system calls (plus the amortised share of
// the one inbound directory scan):
//   TIC   open fstat read close          4
//   file  open fstat read close          4
//   rename into the area                 1
//   files.bbs open write close           3
//   forwarded TIC open write close       3   (per receiving link)
//   flow file open write close           3   (per receiving link)
//   dupe record write                    1
//   unlink the TIC                       1
//
// Usage: floor_toss ROOT      (ROOT holds kelvane.cfg, kelvane.dup, inbound/ ...)
// Exit code 0 when every TIC was tossed, 1 when some were not, 2 on setup errors.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

// ---- configuration --------------------------------------------------------

struct Link {
  std::string addr;  // "2:240/10"
  std::string name;  // for the "To" line of a forwarded TIC
  std::string pwd;   // for the "Pw" line
  std::string flow;  // OUTBOUND/00f0000a.flo
};

struct Area {
  std::string path;               // where its files go
  std::string bbs;                // path + "/files.bbs"
  std::vector<const Link*> recv;  // links that receive the area
};

struct Config {
  std::string root, inbound, ticout, outbound;
  std::vector<Link> links;  // stable: reserved before pointers are taken
  std::map<std::string, Area> areas;
};

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

std::string upper(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

bool read_whole(const std::string& path, std::string& out) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0;
  if (ok) {
    out.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (ok && got < out.size()) {
      ssize_t n = read(fd, out.data() + got, out.size() - got);
      if (n <= 0)
        ok = false;
      else
        got += static_cast<size_t>(n);
    }
  }
  close(fd);
  return ok;
}

// BinkleyTerm flow file of a link in the own zone: 4 hex digits net, 4 node.
std::string flow_name(const std::string& outbound, const std::string& addr) {
  unsigned zone = 0, net = 0, node = 0;
  std::sscanf(addr.c_str(), "%u:%u/%u", &zone, &net, &node);
  char buf[32];
  std::snprintf(buf, sizeof buf, "/%04x%04x.flo", net & 0xFFFF, node & 0xFFFF);
  return outbound + buf;
}

// Reads only what the toss needs: the directories, the areas' paths and which
// links receive which area (AREA=tag receives; AREA=tag,flags receives with R).
bool load_config(const std::string& root, Config& cfg) {
  std::string text;
  if (!read_whole(root + "/kelvane.cfg", text)) return false;
  cfg.root = root;
  struct Pending {
    size_t link;
    std::string area;
  };
  std::vector<Pending> links_areas;
  std::string section, area_tag;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line = trim(std::string_view(text).substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      section = upper(line);
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string key = upper(trim(line.substr(0, eq)));
    std::string_view val = trim(line.substr(eq + 1));
    if (section == "[GENERAL]") {
      if (key == "INBOUND")
        cfg.inbound = val;
      else if (key == "TICOUT")
        cfg.ticout = val;
      else if (key == "OUTBOUND")
        cfg.outbound = val;
    } else if (section == "[FILEAREAS]") {
      if (key == "AREA") {
        area_tag = upper(val);
        cfg.areas[area_tag];
      } else if (key == "PATH" && !area_tag.empty())
        cfg.areas[area_tag].path = val;
    } else if (section == "[USER]") {
      if (key == "USER")
        cfg.links.push_back(Link{"", std::string(val), "", ""});
      else if (cfg.links.empty())
        continue;
      else if (key == "ADDR")
        cfg.links.back().addr = val;
      else if (key == "PWD")
        cfg.links.back().pwd = val;
      else if (key == "AREA") {
        size_t comma = val.find(',');
        bool receives = comma == std::string_view::npos ||
                        upper(val.substr(comma + 1)).find('R') != std::string::npos;
        if (receives)
          links_areas.push_back({cfg.links.size() - 1, upper(trim(val.substr(0, comma)))});
      }
    }
  }
  for (Link& l : cfg.links) l.flow = flow_name(cfg.outbound, l.addr);
  for (const Pending& p : links_areas) {
    auto it = cfg.areas.find(p.area);
    if (it != cfg.areas.end()) it->second.recv.push_back(&cfg.links[p.link]);
  }
  for (auto& [tag, area] : cfg.areas) area.bbs = area.path + "/files.bbs";
  return !cfg.inbound.empty() && !cfg.ticout.empty() && !cfg.outbound.empty();
}

// ---- CRC-32 ---------------------------------------------------------------

struct Crc32 {
  uint32_t table[256];
  Crc32() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
  }
  uint32_t operator()(std::string_view data) const {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : data) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
  }
};

// ---- dupe base ------------------------------------------------------------
// 80-byte records: Pascal string area[40], Pascal string name[30], CRC u32 LE,
// time i32 LE.  Read once to check against, appended to through one descriptor.

constexpr size_t kDupeRecord = 80;

// A 64-bit FNV-1a hash of area, name (both upper case) and CRC stands for the
// record in the in-memory set: the least memory a dupe check can need.
uint64_t dupe_key(std::string_view area, std::string_view name, uint32_t crc) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](unsigned char b) { h = (h ^ b) * 1099511628211ull; };
  for (char c : area) mix(static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c));
  mix(0);
  for (char c : name) mix(static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c));
  mix(0);
  for (int i = 0; i < 4; ++i) mix(static_cast<unsigned char>(crc >> (8 * i)));
  return h;
}

void put_pstr(unsigned char* at, std::string_view s, size_t room) {
  size_t n = s.size() < room ? s.size() : room;
  at[0] = static_cast<unsigned char>(n);
  std::memcpy(at + 1, s.data(), n);
}

void put_u32(unsigned char* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}

bool load_dupes(const std::string& path, std::unordered_set<uint64_t>& seen) {
  std::string data;
  if (!read_whole(path, data)) return errno == ENOENT;
  seen.reserve(data.size() / kDupeRecord * 2);
  for (size_t off = 0; off + kDupeRecord <= data.size(); off += kDupeRecord) {
    const auto* r = reinterpret_cast<const unsigned char*>(data.data() + off);
    size_t alen = r[0] < 40 ? r[0] : 40, nlen = r[41] < 30 ? r[41] : 30;
    uint32_t crc = r[72] | r[73] << 8 | r[74] << 16 | static_cast<uint32_t>(r[75]) << 24;
    seen.insert(dupe_key({reinterpret_cast<const char*>(r + 1), alen},
                         {reinterpret_cast<const char*>(r + 42), nlen}, crc));
  }
  return true;
}

// ---- one TIC --------------------------------------------------------------

struct Tic {
  std::string_view area, file, desc, from;
  uint32_t crc = 0;
  bool has_crc = false;
};

bool ieq_prefix(std::string_view line, std::string_view key) {
  if (line.size() <= key.size() || line[key.size()] != ' ') return false;
  for (size_t i = 0; i < key.size(); ++i)
    if ((line[i] | 0x20) != (key[i] | 0x20)) return false;
  return true;
}

Tic parse_tic(std::string_view text) {
  Tic t;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = trim(text.substr(pos, end - pos));
    pos = end + 1;
    auto value = [&](std::string_view key) { return trim(line.substr(key.size() + 1)); };
    if (ieq_prefix(line, "Area"))
      t.area = value("Area");
    else if (ieq_prefix(line, "File"))
      t.file = value("File");
    else if (ieq_prefix(line, "Desc"))
      t.desc = value("Desc");
    else if (ieq_prefix(line, "From"))
      t.from = value("From");
    else if (ieq_prefix(line, "Crc")) {
      t.crc = static_cast<uint32_t>(std::strtoul(std::string(value("Crc")).c_str(), nullptr, 16));
      t.has_crc = true;
    }
  }
  return t;
}

// One open, one write, one close; O_APPEND keeps concurrent appenders sane.
bool append(const std::string& path, std::string_view data) {
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
  if (fd < 0) return false;
  bool ok = write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
  return close(fd) == 0 && ok;
}

class Tosser {
 public:
  Tosser(const Config& cfg, int dupe_fd, std::unordered_set<uint64_t>& seen)
      : cfg_(cfg), dupe_fd_(dupe_fd), seen_(seen) {}

  // True when the TIC was tossed (file moved, links served, TIC removed).
  bool toss(const std::string& tic_path) {
    if (!read_whole(tic_path, tic_text_)) return false;
    Tic t = parse_tic(tic_text_);
    auto area_it = cfg_.areas.find(upper(t.area));
    if (t.file.empty() || area_it == cfg_.areas.end()) return false;
    const Area& area = area_it->second;

    std::string src = cfg_.inbound + "/" + std::string(t.file);
    if (!read_whole(src, file_data_)) return false;
    uint32_t crc = crc_(file_data_);
    if (t.has_crc && crc != t.crc) return false;
    uint64_t key = dupe_key(t.area, t.file, crc);
    if (seen_.count(key)) return false;

    std::string dst = area.path + "/" + std::string(t.file);
    if (rename(src.c_str(), dst.c_str()) != 0) return false;
    if (!append(area.bbs, upper(t.file) + " " + std::string(t.desc) + "\r\n")) return false;

    for (const Link* link : area.recv) {
      if (link->addr == t.from) continue;
      std::string out;
      if (!write_tic(t, crc, *link, out)) return false;
      if (!append(link->flow, dst + "\r\n^" + out + "\r\n")) return false;
    }

    unsigned char rec[kDupeRecord] = {};
    put_pstr(rec, t.area, 40);
    put_pstr(rec + 41, t.file, 30);
    put_u32(rec + 72, crc);
    put_u32(rec + 76, static_cast<uint32_t>(std::time(nullptr)));
    if (write(dupe_fd_, rec, sizeof rec) != static_cast<ssize_t>(sizeof rec)) return false;
    seen_.insert(key);
    return unlink(tic_path.c_str()) == 0;
  }

 private:
  // A forwarded TIC of the usual size under a fresh name in TICOUT.
  bool write_tic(const Tic& t, uint32_t crc, const Link& link, std::string& path) {
    char text[1024];
    long now = static_cast<long>(std::time(nullptr));
    int len =
        std::snprintf(text, sizeof text,
                      "Area %.*s\r\nOrigin %.*s\r\nFrom 2:240/500\r\nTo %s, %s\r\nFile %.*s\r\n"
                      "Desc %.*s\r\nCRC %08x\r\nCreated by floor_toss\r\n"
                      "Path %.*s 6943d1c0 Fri Dec 18 09:00:00 2026\r\n"
                      "Path 2:240/500 %08lx Sat Dec 19 00:00:00 2026 floor_toss\r\n"
                      "SeenBy %.*s\r\nSeenBy 2:240/500\r\nSeenBy %s\r\nPW %s\r\n",
                      int(t.area.size()), t.area.data(), int(t.from.size()), t.from.data(),
                      link.name.c_str(), link.addr.c_str(), int(t.file.size()), t.file.data(),
                      int(t.desc.size()), t.desc.data(), crc, int(t.from.size()), t.from.data(),
                      now, int(t.from.size()), t.from.data(), link.addr.c_str(), link.pwd.c_str());
    for (;;) {
      char name[32];
      std::snprintf(name, sizeof name, "/fl%06x.tic", next_tic_++ & 0xFFFFFF);
      path = cfg_.ticout + name;
      int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (fd < 0 && errno == EEXIST) continue;
      if (fd < 0) return false;
      bool ok = write(fd, text, static_cast<size_t>(len)) == len;
      return close(fd) == 0 && ok;
    }
  }

  const Config& cfg_;
  int dupe_fd_;
  std::unordered_set<uint64_t>& seen_;
  Crc32 crc_;
  std::string tic_text_, file_data_;  // reused buffers
  unsigned next_tic_ = 0;
};

// mkdir -p: the areas' directories may be nested below a missing parent.
void make_dirs(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0755);
  mkdir(path.c_str(), 0755);
}

bool is_tic(const char* name) {
  size_t n = std::strlen(name);
  return n > 4 && name[n - 4] == '.' && (name[n - 3] | 0x20) == 't' &&
         (name[n - 2] | 0x20) == 'i' && (name[n - 1] | 0x20) == 'c';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: floor_toss ROOT\n");
    return 2;
  }
  Config cfg;
  cfg.links.reserve(64);
  if (!load_config(argv[1], cfg)) {
    std::fprintf(stderr, "floor_toss: cannot read %s/kelvane.cfg\n", argv[1]);
    return 2;
  }
  if (cfg.links.size() > 64) return 2;  // pointers into links must stay valid

  // Once per run: the directories the toss writes into, and the dupe base.
  make_dirs(cfg.ticout);
  make_dirs(cfg.outbound);
  for (auto& [tag, area] : cfg.areas) make_dirs(area.path);
  std::string dupe_path = cfg.root + "/kelvane.dup";
  std::unordered_set<uint64_t> seen;
  if (!load_dupes(dupe_path, seen)) return 2;
  int dupe_fd = open(dupe_path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
  if (dupe_fd < 0) return 2;

  // One scan of the inbound for the whole run, tossed in directory order.
  std::vector<std::string> tics;
  DIR* dir = opendir(cfg.inbound.c_str());
  if (!dir) return 2;
  while (dirent* e = readdir(dir))
    if (is_tic(e->d_name)) tics.push_back(cfg.inbound + "/" + e->d_name);
  closedir(dir);

  Tosser tosser(cfg, dupe_fd, seen);
  size_t failed = 0;
  for (const std::string& tic : tics)
    if (!tosser.toss(tic)) ++failed;
  close(dupe_fd);
  if (failed) std::fprintf(stderr, "floor_toss: %zu of %zu TICs not tossed\n", failed, tics.size());
  return failed ? 1 : 0;
}
