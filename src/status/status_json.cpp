// The STATUS document for programs. Texts are the node's bytes: each byte
// above 127 is written as the code point of the same number (\u0080 to
// \u00ff), so the document is plain ASCII whatever code page the node uses.
#include <string>

#include "status/node_status.h"
#include "util/strings.h"

namespace kv {
namespace {

// Builds the text in one string and does not check nesting: the caller pairs each Open with its
// Close and gives each Key exactly one value.
// Open('{').Key("a").Number(1).Key("b").Null().Close('}') gives {"a":1,"b":null}, as only the
// second Key finds fresh_ false.
class tJson {
 public:
  // An object's member or an array's element: the comma before every one
  // but the first of its container.
  tJson& Key(std::string_view name) {
    Separate();
    String(name);
    out_ += ':';
    // The value that follows belongs to this key, so its Separate must put no comma between them.
    fresh_ = true;
    return *this;
  }
  tJson& Open(char bracket) {
    Separate();
    out_ += bracket;
    fresh_ = true;
    return *this;
  }
  tJson& Close(char bracket) {
    out_ += bracket;
    // The closed container was itself an element, so what follows it takes a comma. Without this,
    // an empty one would leave fresh_ set from its Open and the next key would lack its comma.
    fresh_ = false;
    return *this;
  }
  tJson& Text(std::string_view text) {
    Separate();
    String(text);
    return *this;
  }
  // Callers cast their unsigned counts to this signed type; they keep their value up to 2^63 - 1.
  tJson& Number(int64_t number) {
    Separate();
    out_ += IntToStr(number);
    return *this;
  }
  // A time: null for none.
  tJson& Time(int64_t time) { return time == 0 ? Null() : Number(time); }
  tJson& Bool(bool value) {
    Separate();
    out_ += value ? "true" : "false";
    return *this;
  }
  tJson& Null() {
    Separate();
    out_ += "null";
    return *this;
  }
  // An empty list still gives [], so a reader finds an array either way.
  tJson& Texts(const std::vector<std::string>& texts) {
    Open('[');
    for (const std::string& text : texts) Text(text);
    return Close(']');
  }
  // Moves the text out, so this is the last call on a writer.
  std::string Take() { return std::move(out_) + "\n"; }

 private:
  // Runs ahead of each key, value and opening bracket. It clears fresh_, so the next sibling takes
  // a comma; Key and Open set it again once they have written.
  void Separate() {
    if (!fresh_) out_ += ',';
    fresh_ = false;
  }
  void String(std::string_view text) {
    constexpr std::string_view kHex = "0123456789abcdef";
    out_ += '"';
    for (char ch : text) {
      // Where char is signed, the byte 0xE4 would be -28 and its shift by 4 a negative index into
      // kHex.
      const auto c = static_cast<unsigned char>(ch);
      if (c == '"' || c == '\\') {
        out_ += '\\';
        out_ += ch;
      } else if (c < 0x20 || c >= 0x7F) {
        out_ += "\\u00";
        out_ += kHex[c >> 4];
        out_ += kHex[c & 0xF];
      } else {
        out_ += ch;
      }
    }
    out_ += '"';
  }

  std::string out_;
  bool fresh_ = true;
};

void Inbound(tJson& json, const tNodeStatus& status) {
  json.Key("inbound").Open('[');
  for (const tInboundTic& tic : status.Inbound) {
    json.Open('{').Key("name").Text(tic.Name).Key("area").Text(tic.Area);
    json.Key("file").Text(tic.File).Key("from").Text(tic.From).Key("time").Time(tic.Time);
    json.Key("state").Text(TicStateName(tic.State)).Key("seconds_left");
    // Null keeps a ready or missing TIC apart from a late one with 0 seconds left.
    if (tic.State == tsLate) {
      json.Number(tic.SecondsLeft);
    } else {
      json.Null();
    }
    json.Close('}');
  }
  json.Close(']');
}

void Bad(tJson& json, const tBadStatus& bad) {
  // The total is the gathered one, not a sum of the group counts written below.
  json.Key("bad").Open('{').Key("tics").Number(static_cast<int64_t>(bad.Tics));
  json.Key("other_files").Number(static_cast<int64_t>(bad.OtherFiles));
  json.Key("other_bytes").Number(static_cast<int64_t>(bad.OtherBytes));
  json.Key("groups").Open('[');
  for (const tBadGroup& group : bad.Groups) {
    json.Open('{').Key("reason").Number(group.Reason).Key("text").Text(group.Text);
    json.Key("from").Text(group.From).Key("count").Number(static_cast<int64_t>(group.Tics.size()));
    // Needs at least one TIC in the group, as front() of an empty vector is undefined. The TICs
    // run newest first, so the front one gives the time.
    json.Key("newest").Time(group.Tics.front().Time).Key("tics").Open('[');
    for (const tBadTic& tic : group.Tics) {
      json.Open('{').Key("name").Text(tic.Name).Key("area").Text(tic.Area);
      json.Key("file").Text(tic.File).Key("time").Time(tic.Time).Close('}');
    }
    json.Close(']').Close('}');
  }
  json.Close(']').Close('}');
}

void Links(tJson& json, const tNodeStatus& status) {
  json.Key("links").Open('[');
  for (const tLinkQueue& link : status.Links) {
    json.Open('{').Key("address").Text(link.Address).Key("name").Text(link.Name);
    // The figures go out as gathered: missing_files is not taken off files, and the ArcList's
    // share is not added in.
    json.Key("files").Number(static_cast<int64_t>(link.Files));
    json.Key("bytes").Number(static_cast<int64_t>(link.Bytes));
    json.Key("missing_files").Number(static_cast<int64_t>(link.Missing));
    json.Key("arclist_files").Number(static_cast<int64_t>(link.ArcFiles));
    json.Key("arclist_bytes").Number(static_cast<int64_t>(link.ArcBytes));
    json.Key("oldest").Time(link.Oldest).Key("readable").Bool(link.Readable);
    json.Key("old").Bool(link.Old).Close('}');
  }
  json.Close(']');
}

void Passthrough(tJson& json, const tNodeStatus& status) {
  json.Key("passthrough").Open('[');
  for (const tPassthroughFile& file : status.Passthrough) {
    json.Open('{').Key("name").Text(file.Name).Key("bytes").Number(static_cast<int64_t>(file.Size));
    // An empty waiting_for array means that nobody waits for the file, which the screen says in
    // words.
    json.Key("time").Time(file.Time).Key("waiting_for").Texts(file.WaitFor).Close('}');
  }
  json.Close(']');
}

void Requests(tJson& json, const tNodeStatus& status) {
  json.Key("uplink_requests").Open('[');
  for (const tPendingRequest& request : status.Requests) {
    json.Open('{').Key("area").Text(request.Area).Key("uplink").Text(request.Uplink);
    // The date is passed on as text, unlike the members written by Time, which are seconds or
    // null.
    json.Key("date").Text(request.Date).Key("age_days").Number(request.AgeDays);
    json.Key("links").Texts(request.Links).Close('}');
  }
  json.Close(']');
}

// The object has the same members whether or not the base is there; a reader tells the cases apart
// by present.
void Dupes(tJson& json, const tDupeStatus& dupes) {
  json.Key("dupe_base").Open('{').Key("file").Text(dupes.File).Key("present").Bool(dupes.Present);
  json.Key("records").Number(static_cast<int64_t>(dupes.Records));
  json.Key("bytes").Number(static_cast<int64_t>(dupes.Bytes));
  json.Key("oldest").Time(dupes.Oldest).Key("newest").Time(dupes.Newest).Close('}');
}

void Semaphore(tJson& json, const tSemaphoreStatus& sem) {
  json.Key("semaphore").Open('{').Key("path").Text(sem.Path);
  json.Key("state").Text(SemaphoreStateName(sem.State)).Key("pid");
  // Process number 0 means that the semaphore names no run, so it must not appear as a number.
  if (sem.Pid != 0) {
    json.Number(sem.Pid);
  } else {
    json.Null();
  }
  json.Key("time").Time(sem.Time).Close('}');
}

}  // namespace

// Each part's function adds one key with its value to the root object opened here, so all of them
// must run before the final Close, and Take after it.
std::string StatusJson(const tNodeStatus& status) {
  tJson json;
  json.Open('{').Key("schema").Number(kStatusSchema).Key("node").Text(status.Node);
  json.Key("time").Time(status.Now).Key("ticwait_hours").Number(status.TicWait);
  json.Key("queue_days").Number(status.QueueDays);
  // Taken from the same list that decides the exit code, so the two agree.
  json.Key("needs_person").Bool(!status.Attention.empty()).Key("attention").Open('[');
  for (const tAttention& item : status.Attention) {
    json.Open('{').Key("kind").Text(item.Kind).Key("text").Text(item.Text).Close('}');
  }
  json.Close(']');
  Inbound(json, status);
  Bad(json, status.Bad);
  Links(json, status);
  Passthrough(json, status);
  Requests(json, status);
  Dupes(json, status.Dupes);
  Semaphore(json, status.Semaphore);
  return json.Close('}').Take();
}

}  // namespace kv
