// Tested by verify/verify_test.cc (every export there is written and read back).
#include "fair/export.h"

#include <boost/json.hpp>
#include <system_error>
#include <utility>

namespace nuruka {
namespace fair {
namespace {

namespace json = boost::json;

// Version 1 is refused, not read as far as it goes: its secret lines were
// hashed with nothing unguessable in them, its runs and names were partly
// outside the signature, and it cannot show whether a seed's client seed
// came after its commitment.  Checked as version 2 is, it would fail for
// what it lacks; checked less, it would pass what version 2 catches.
constexpr char kVersion1Refused[] =
    "export version 1, made by an earlier nuruka-table: this verifier checks "
    "version 2 only (its secret lines are sealed and everything it says of "
    "a run is signed); ask the game master for a new export";

json::string Text(std::string_view s) { return json::string(s); }

json::object EventJson(const ExportEvent& e) {
  const ChainEvent& c = e.event;
  json::object o;
  o["seq"] = c.seq;
  o["kind"] = Text(c.kind);
  o["member"] = Text(c.member);
  o["name"] = Text(e.name);
  o["secret"] = c.secret;
  o["sealed"] = Text(c.sealed);
  o["line"] = Text(c.line);
  o["output"] = Text(c.output);
  o["output_cut"] = c.output_cut;
  o["text"] = Text(c.text);
  o["ref"] = c.ref;
  o["time"] = c.time;
  o["run"] = c.run;
  o["commitment"] = Text(c.commitment);
  o["client_seed"] = Text(c.client_seed);
  o["server_seed"] = Text(c.server_seed);
  o["salt"] = Text(c.salt);
  o["files"] = Text(c.files);
  o["prev"] = Text(Hex(e.prev));
  o["hash"] = Text(Hex(e.hash));
  return o;
}

json::object RunJson(const ExportRun& r) {
  json::object o;
  o["id"] = r.id;
  o["member"] = Text(r.member);
  o["start_time"] = r.start_time;
  o["play_log"] = Text(r.play_log);
  json::object files;
  for (const auto& [name, bytes] : r.files_at_start) {
    files[name] = Text(Base64(bytes));
  }
  o["files_at_start"] = std::move(files);
  o["start_output"] = Text(Base64(r.start_output));
  json::array seeds;
  for (const ExportSeed& s : r.seeds) {
    json::object so;
    so["from_line"] = static_cast<uint64_t>(s.from_line);
    so["one_line"] = s.one_line;
    so["commit_seq"] = s.commit_seq;
    so["commitment"] = Text(s.commitment);
    so["client_seed"] = Text(s.client_seed);
    so["client_seq"] = s.client_seq;
    so["reveal_seq"] = s.reveal_seq;
    so["server_seed"] = Text(s.server_seed);
    seeds.push_back(std::move(so));
  }
  o["seeds"] = std::move(seeds);
  json::array lines;
  for (const ExportLine& l : r.lines) {
    json::object lo;
    lo["seq"] = l.seq;
    lo["line"] = Text(Base64(l.line));
    lo["output"] = Text(Base64(l.output));
    lines.push_back(std::move(lo));
  }
  o["lines"] = std::move(lines);
  return o;
}

// Reads the fields of one JSON object; the first problem is kept, with the
// path of the field ("runs[2].lines[0].seq").
class Reader {
 public:
  Reader(const json::value* value, std::string path, std::string* why)
      : object_(value != nullptr ? value->if_object() : nullptr),
        path_(std::move(path)),
        why_(why) {
    if (object_ == nullptr) Fail(path_, "is not an object");
  }

  bool ok() const { return why_->empty(); }

  const json::value* Field(std::string_view name) {
    if (object_ == nullptr) return nullptr;
    const json::value* v = object_->if_contains(name);
    if (v == nullptr) Fail(Path(name), "is missing");
    return v;
  }
  std::string Path(std::string_view name) const {
    return path_.empty() ? std::string(name) : path_ + "." + std::string(name);
  }

  void Get(std::string_view name, std::string* out) {
    const json::value* v = Field(name);
    if (v == nullptr) return;
    const json::string* s = v->if_string();
    if (s == nullptr) return Fail(Path(name), "is not a string");
    out->assign(s->data(), s->size());
  }
  void Get(std::string_view name, int64_t* out) {
    const json::value* v = Field(name);
    if (v == nullptr) return;
    if (const int64_t* i = v->if_int64()) {
      *out = *i;
    } else if (const uint64_t* u = v->if_uint64();
               u != nullptr && *u <= static_cast<uint64_t>(INT64_MAX)) {
      *out = static_cast<int64_t>(*u);
    } else {
      Fail(Path(name), "is not an integer");
    }
  }
  void Get(std::string_view name, bool* out) {
    const json::value* v = Field(name);
    if (v == nullptr) return;
    const bool* b = v->if_bool();
    if (b == nullptr) return Fail(Path(name), "is not true or false");
    *out = *b;
  }
  void GetHex(std::string_view name, Bytes32* out) {
    std::string hex;
    Get(name, &hex);
    if (ok() && !FromHex(hex, out)) Fail(Path(name), "is not 64 hex digits");
  }
  void GetBase64(std::string_view name, std::string* out) {
    std::string text;
    Get(name, &text);
    if (ok() && !FromBase64(text, out)) Fail(Path(name), "is not base64");
  }
  const json::array* Array(std::string_view name) {
    const json::value* v = Field(name);
    if (v == nullptr) return nullptr;
    const json::array* a = v->if_array();
    if (a == nullptr) Fail(Path(name), "is not an array");
    return a;
  }

  void Fail(const std::string& path, const char* what) {
    if (why_->empty()) *why_ = path + " " + what;
  }

 private:
  const json::object* object_;
  std::string path_;
  std::string* why_;
};

std::string Item(const std::string& path, std::size_t i) {
  return path + "[" + std::to_string(i) + "]";
}

bool ReadEvent(const json::value& v, const std::string& path, ExportEvent* e,
               std::string* why) {
  Reader r(&v, path, why);
  ChainEvent& c = e->event;
  r.Get("seq", &c.seq);
  r.Get("kind", &c.kind);
  r.Get("member", &c.member);
  r.Get("name", &e->name);
  r.Get("secret", &c.secret);
  r.Get("sealed", &c.sealed);
  r.Get("line", &c.line);
  r.Get("output", &c.output);
  r.Get("output_cut", &c.output_cut);
  r.Get("text", &c.text);
  r.Get("ref", &c.ref);
  r.Get("time", &c.time);
  r.Get("run", &c.run);
  r.Get("commitment", &c.commitment);
  r.Get("client_seed", &c.client_seed);
  r.Get("server_seed", &c.server_seed);
  r.Get("salt", &c.salt);
  r.Get("files", &c.files);
  r.GetHex("prev", &e->prev);
  r.GetHex("hash", &e->hash);
  return r.ok();
}

bool ReadRun(const json::value& v, const std::string& path, ExportRun* run,
             std::string* why) {
  Reader r(&v, path, why);
  r.Get("id", &run->id);
  r.Get("member", &run->member);
  r.Get("start_time", &run->start_time);
  r.Get("play_log", &run->play_log);
  r.GetBase64("start_output", &run->start_output);
  if (const json::value* files = r.Field("files_at_start")) {
    const json::object* o = files->if_object();
    if (o == nullptr) r.Fail(r.Path("files_at_start"), "is not an object");
    static const json::object kNone;
    for (const json::key_value_pair& entry : o != nullptr ? *o : kNone) {
      const json::string* s = entry.value().if_string();
      std::string bytes;
      if (s == nullptr || !FromBase64(*s, &bytes)) {
        r.Fail(r.Path("files_at_start") + "." + std::string(entry.key()),
               "is not base64");
        break;
      }
      run->files_at_start[std::string(entry.key())] = std::move(bytes);
    }
  }
  if (const json::array* seeds = r.Array("seeds")) {
    for (std::size_t i = 0; i < seeds->size() && r.ok(); ++i) {
      Reader s(&(*seeds)[i], Item(r.Path("seeds"), i), why);
      ExportSeed seed;
      int64_t from_line = 0;
      s.Get("from_line", &from_line);
      if (from_line < 0) s.Fail(s.Path("from_line"), "is negative");
      seed.from_line = static_cast<std::size_t>(from_line);
      s.Get("one_line", &seed.one_line);
      s.Get("commit_seq", &seed.commit_seq);
      s.Get("commitment", &seed.commitment);
      s.Get("client_seed", &seed.client_seed);
      s.Get("client_seq", &seed.client_seq);
      s.Get("reveal_seq", &seed.reveal_seq);
      s.Get("server_seed", &seed.server_seed);
      run->seeds.push_back(std::move(seed));
    }
  }
  if (const json::array* lines = r.Array("lines")) {
    for (std::size_t i = 0; i < lines->size() && r.ok(); ++i) {
      Reader l(&(*lines)[i], Item(r.Path("lines"), i), why);
      ExportLine line;
      l.Get("seq", &line.seq);
      l.GetBase64("line", &line.line);
      l.GetBase64("output", &line.output);
      run->lines.push_back(std::move(line));
    }
  }
  return r.ok();
}

}  // namespace

std::string WriteExport(const Export& x) {
  json::object o;
  o["format"] = kExportFormat;
  o["version"] = kExportVersion;
  json::object room;
  room["id"] = Text(x.room);
  room["name"] = Text(x.room_name);
  o["room"] = std::move(room);
  o["server_key"] = Text(Hex(x.server_key));
  o["output_cap"] = x.output_cap;
  json::array events;
  for (const ExportEvent& e : x.events) events.push_back(EventJson(e));
  o["events"] = std::move(events);
  json::array runs;
  for (const ExportRun& r : x.runs) runs.push_back(RunJson(r));
  o["runs"] = std::move(runs);
  json::object head;
  head["seq"] = x.head_seq;
  head["hash"] = Text(Hex(x.head_hash));
  head["signature"] = Text(HexOf(x.head_signature));
  o["head"] = std::move(head);
  return json::serialize(o);
}

bool ParseExport(std::string_view text, Export* x, std::string* why) {
  why->clear();
  *x = Export{};
  std::error_code ec;
  json::value root = json::parse(text, ec);
  if (ec) {
    *why = "not JSON: " + ec.message();
    return false;
  }
  Reader r(&root, "", why);
  std::string format;
  int64_t version = 0;
  r.Get("format", &format);
  r.Get("version", &version);
  if (r.ok() && format != kExportFormat) {
    *why = "not a nuruka room export (format \"" + format + "\")";
    return false;
  }
  if (r.ok() && version == 1) {
    *why = kVersion1Refused;
    return false;
  }
  if (r.ok() && version != kExportVersion) {
    *why = "export version " + std::to_string(version) +
           " is not one this verifier reads (" +
           std::to_string(kExportVersion) + ")";
    return false;
  }
  Reader room(r.Field("room"), "room", why);
  room.Get("id", &x->room);
  room.Get("name", &x->room_name);
  r.GetHex("server_key", &x->server_key);
  r.Get("output_cap", &x->output_cap);
  if (r.ok() && x->output_cap < 1) r.Fail("output_cap", "is below 1");
  if (const json::array* events = r.Array("events")) {
    x->events.resize(events->size());
    for (std::size_t i = 0; i < events->size() && r.ok(); ++i) {
      ReadEvent((*events)[i], Item("events", i), &x->events[i], why);
    }
  }
  if (const json::array* runs = r.Array("runs")) {
    x->runs.resize(runs->size());
    for (std::size_t i = 0; i < runs->size() && r.ok(); ++i) {
      ReadRun((*runs)[i], Item("runs", i), &x->runs[i], why);
    }
  }
  Reader head(r.Field("head"), "head", why);
  head.Get("seq", &x->head_seq);
  head.GetHex("hash", &x->head_hash);
  std::string signature_hex;
  head.Get("signature", &signature_hex);
  if (head.ok() && (signature_hex.size() != 128 ||
                    !BytesFromHex(signature_hex, &x->head_signature))) {
    head.Fail("head.signature", "is not 128 hex digits");
  }
  return why->empty();
}

}  // namespace fair
}  // namespace nuruka
