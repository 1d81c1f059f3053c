/*
 * Answers the server's HTTP requests: the page's files, the JSON views of the recording, clip
 * files, exports and the event stream. Guard sees a request before its route does and either
 * answers it or lets it through. A route that reads the recording takes one snapshot from the
 * store and keeps that shared pointer while it uses a lane, because LaneOf returns a plain pointer
 * into it. Helpers that return false or null have already written the error answer, so their
 * caller just returns. Exports and event streams outlive their handler, and a counter in the
 * context bounds each kind; an increment needs its decrement on every way out.
 */
#include "serve/serve_routes.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

#include "clips/stamp.h"
#include "commands/command_line.h"
#include "commands/time_options.h"
#include "host/host.h"
#include "library/library_settings.h"
#include "output/ffconcat.h"
#include "output/json_text.h"
#include "platform/platform.h"
#include "serve/interval_video.h"
#include "serve/lane_queries.h"
#include "serve/page_files.h"
#include "serve/request_params.h"
#include "serve/served_files.h"

namespace torvane::tool {

namespace {

// Also the size of an array on the stack in Export, so raising it costs stack in the server's
// threads.
constexpr size_t kFileChunk = 64 * 1024;
constexpr const char kTokenCookie[] = "torvane_token";

std::string Json(const std::string& text) {
  std::string out;
  AppendJsonString(text, &out);
  return out;
}

// Returns a complete JSON value, quotes included, or null for a time that cannot be formatted;
// callers must not quote it again.
std::string IsoJson(int64_t time) {
  std::string iso;
  return clips::FormatIsoTime(time, &iso) ? Json(iso) : std::string("null");
}

// The recording changes while it is served, so no answer may be kept by a cache.
void Answer(httplib::Response& res, int status, const std::string& json) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(json, "application/json");
}

void Fail(httplib::Response& res, int status, const std::string& message) {
  Answer(res, status, "{\"error\":" + Json(message) + "}");
}

// A multimap keeps repeated names, which RequestParams::Check needs in order to refuse them.
std::multimap<std::string, std::string> ParamsOf(const httplib::Request& req) {
  return std::multimap<std::string, std::string>(req.params.begin(), req.params.end());
}

// The lane a request names by camera and sub, from `snapshot`; null with
// the answer given.
const LaneSnapshot* LaneOf(const RecordingSnapshot& snapshot, const RequestParams& params,
                           httplib::Response& res) {
  // A wrong query gives 400 and a lane that does not exist 404. The first error found is the one
  // sent, since the later tests are skipped once `error` is set.
  std::string error = params.Check();
  int64_t camera = 0;
  int64_t sub = 0;
  // The camera has to be given, so its fallback of 0 is never used; an absent sub means sub-index
  // 0.
  if (error.empty() && !params.Has("camera")) error = "camera is required";
  if (!error.empty() || !params.Integer("camera", 1, 64, 0, &camera, &error) ||
      !params.Integer("sub", 0, 99, 0, &sub, &error)) {
    Fail(res, 400, error);
    return nullptr;
  }
  std::string missing;
  const LaneSnapshot* lane =
      snapshot.Lane(static_cast<int32_t>(camera), static_cast<int32_t>(sub), &missing);
  if (lane == nullptr) Fail(res, 404, missing);
  return lane;
}

// The lane's extent: its first span or removed clip to its last.
std::pair<int64_t, int64_t> ExtentOf(const LaneSnapshot& lane) {
  // Starts inverted, so that the first real time replaces both ends. A lane with neither spans nor
  // removed clips keeps kLatest and kEarliest, which the callers test for.
  int64_t first = kLatest;
  int64_t last = kEarliest;
  if (!lane.bars().empty()) {
    first = lane.bars().front().start;
    last = lane.bars().back().end;
  }
  if (!lane.removed().empty()) {
    first = std::min(first, lane.removed().front());
    last = std::max(last, lane.removed().back());
  }
  return {first, last};
}

// Reads from and to (the lane's extent when absent); false with the
// answer given.
bool IntervalOf(const LaneSnapshot& lane, const RequestParams& params, bool required, int64_t* from,
                int64_t* to, httplib::Response& res) {
  std::string error;
  const auto [first, last] = ExtentOf(lane);
  // Only an export requires both ends; the other callers fall back to the lane's whole extent.
  if (required && (!params.Has("from") || !params.Has("to"))) {
    Fail(res, 400, "from and to are required");
    return false;
  }
  if (!params.Time("from", first, from, &error) || !params.Time("to", last, to, &error)) {
    Fail(res, 400, error);
    return false;
  }
  // The mark of an empty lane whose `from` was not given. Tested before the order of the two ends,
  // which would fail as well and send a less useful message.
  if (*from == kLatest) {
    Fail(res, 404, "the lane has no clip with a time: give from and to");
    return false;
  }
  if (*from >= *to) {
    Fail(res, 400, "from must be before to");
    return false;
  }
  return true;
}

// Names the clip by the three parameters ClipFile looks it up with, so the link carries no path.
std::string FileLink(const LaneSnapshot& lane, int32_t entry) {
  return "/api/file?camera=" + std::to_string(lane.camera()) +
         "&sub=" + std::to_string(lane.sub_index()) + "&name=" + lane.Name(entry);
}

// Lists the cameras and lanes with their counts and extents. A camera whose load failed still
// appears, with its problem and whatever lanes it has.
void Recording(const ServeContext& context, httplib::Response& res) {
  const auto snapshot = context.store->Get();
  std::string out = "{\"version\":" + std::to_string(snapshot->version) +
                    ",\"folder\":" + Json(snapshot->folder) +
                    ",\"export_video\":" + (context.ffmpeg.empty() ? "false" : "true") +
                    ",\"cameras\":[";
  bool first_camera = true;
  for (const auto& [camera, state] : snapshot->cameras) {
    out += first_camera ? "" : ",";
    first_camera = false;
    out += "{\"camera\":" + std::to_string(camera) +
           ",\"problem\":" + (state.problem.empty() ? std::string("null") : Json(state.problem)) +
           ",\"lanes\":[";
    for (size_t i = 0; i < state.lanes.size(); ++i) {
      const LaneSnapshot& lane = *state.lanes[i];
      const auto [first, last] = ExtentOf(lane);
      // The marks ExtentOf leaves for an empty lane come out as null.
      out += (i == 0 ? "{\"sub\":" : ",{\"sub\":") + std::to_string(lane.sub_index()) +
             ",\"clips\":" + std::to_string(lane.size()) +
             ",\"removed\":" + std::to_string(lane.removed().size()) +
             ",\"max_clip\":" + std::to_string(lane.max_clip()) +
             ",\"first\":" + (first == kLatest ? std::string("null") : IsoJson(first)) +
             ",\"last\":" + (last == kEarliest ? std::string("null") : IsoJson(last)) + "}";
    }
    out += "]}";
  }
  Answer(res, 200, out + "]}");
}

// Carries the snapshot's version, so a client can tell which load the stretches come from.
void CoverageAnswer(const ServeContext& context, const httplib::Request& req,
                    httplib::Response& res) {
  const auto snapshot = context.store->Get();
  RequestParams params(ParamsOf(req), {"camera", "sub", "from", "to", "buckets"});
  const LaneSnapshot* lane = LaneOf(*snapshot, params, res);
  int64_t from = 0;
  int64_t to = 0;
  // The lane is tested first because IntervalOf dereferences it; either failure has already been
  // answered.
  if (lane == nullptr || !IntervalOf(*lane, params, false, &from, &to, res)) return;
  int64_t buckets = 0;
  std::string error;
  if (!params.Integer("buckets", 1, kMostBuckets, 1000, &buckets, &error)) {
    return Fail(res, 400, error);
  }
  const Coverage coverage = CoverageOf(*lane, from, to, buckets);
  std::string out = "{\"camera\":" + std::to_string(lane->camera()) +
                    ",\"sub\":" + std::to_string(lane->sub_index()) +
                    ",\"version\":" + std::to_string(snapshot->version) +
                    ",\"from\":" + IsoJson(from) + ",\"to\":" + IsoJson(to) +
                    ",\"bucket\":" + std::to_string(coverage.bucket) + ",\"stretches\":[";
  for (size_t i = 0; i < coverage.stretches.size(); ++i) {
    const CoveredStretch& s = coverage.stretches[i];
    out += (i == 0 ? "{\"start\":" : ",{\"start\":") + IsoJson(s.start) +
           ",\"end\":" + IsoJson(s.end) + ",\"covered\":" + std::to_string(s.covered) +
           ",\"clips\":" + std::to_string(s.clips) + "}";
  }
  out += "],\"removed\":[";
  for (size_t i = 0; i < coverage.removed.size(); ++i) {
    out += (i == 0 ? "{\"at\":" : ",{\"at\":") + IsoJson(coverage.removed[i].at) +
           ",\"count\":" + std::to_string(coverage.removed[i].count) + "}";
  }
  Answer(res, 200, out + "]}");
}

// The start and end are the entry's own stamps, while span_start and span_end are those of the
// span computed for it. Whether the file exists is looked up while answering, not taken from the
// load, at the cost of one file check for each clip on the page.
std::string ClipJson(const LaneSnapshot& lane, const ClipSpan& span) {
  const std::string path = lane.Path(span.entry);
  const std::string host_path = platform::Platform::Default().HostPath(path);
  return "{\"name\":" + Json(lane.Name(span.entry)) +
         ",\"kind\":" + std::to_string(lane.Kind(span.entry)) +
         ",\"offset\":" + std::to_string(lane.Offset(span.entry)) +
         ",\"start\":" + Json(ShowStamp(lane.Start(span.entry), TimeForm::kIso)) +
         ",\"end\":" + Json(ShowStamp(lane.End(span.entry), TimeForm::kIso)) +
         ",\"span_start\":" + IsoJson(span.start) + ",\"span_end\":" + IsoJson(span.end) +
         ",\"path\":" + Json(path) + ",\"host_path\":" + Json(host_path) +
         ",\"exists\":" + (!host_path.empty() && PathExists(host_path) ? "true" : "false") +
         ",\"file\":" + Json(FileLink(lane, span.entry)) + "}";
}

// Gives one page of the interval's clips: `total` counts them all, so a client goes on by raising
// `offset` until it reaches that number.
void ClipsAnswer(const ServeContext& context, const httplib::Request& req, httplib::Response& res) {
  const auto snapshot = context.store->Get();
  RequestParams params(ParamsOf(req), {"camera", "sub", "from", "to", "offset", "limit"});
  const LaneSnapshot* lane = LaneOf(*snapshot, params, res);
  int64_t from = 0;
  int64_t to = 0;
  if (lane == nullptr || !IntervalOf(*lane, params, false, &from, &to, res)) return;
  int64_t skip = 0;
  int64_t limit = 0;
  std::string error;
  if (!params.Integer("offset", 0, 1000000000, 0, &skip, &error) ||
      !params.Integer("limit", 1, kMostClipsPerPage, 100, &limit, &error)) {
    return Fail(res, 400, error);
  }
  const ClipPage page = ClipsBetween(*lane, from, to, skip, limit);
  std::string out = "{\"camera\":" + std::to_string(lane->camera()) +
                    ",\"sub\":" + std::to_string(lane->sub_index()) +
                    ",\"version\":" + std::to_string(snapshot->version) +
                    ",\"total\":" + std::to_string(page.total) +
                    ",\"offset\":" + std::to_string(skip) + ",\"clips\":[";
  for (size_t i = 0; i < page.spans.size(); ++i) {
    out += (i == 0 ? "" : ",") + ClipJson(*lane, page.spans[i]);
  }
  Answer(res, 200, out + "]}");
}

// The one range of a Range header ("bytes=A-B", "bytes=A-", "bytes=-N")
// within a file of `size` bytes. False for a range the file cannot give
// (or several ranges): the answer is then 416.
bool RangeOf(const std::string& header, uint64_t size, uint64_t* first, uint64_t* last) {
  const std::string unit = "bytes=";
  if (header.compare(0, unit.size(), unit) != 0) return false;
  const std::string range = header.substr(unit.size());
  const size_t dash = range.find('-');
  // A comma means several ranges and a second dash a malformed one; both are refused.
  if (dash == std::string::npos || range.find_first_of(",-", dash + 1) != std::string::npos) {
    return false;
  }
  const std::string a = range.substr(0, dash);
  const std::string b = range.substr(dash + 1);
  int64_t low = 0;
  int64_t high = 0;
  // Checked digit by digit, so that no sign or space reaches ParseDecimal.
  const bool digits_a = !a.empty() && a.find_first_not_of("0123456789") == std::string::npos;
  const bool digits_b = !b.empty() && b.find_first_not_of("0123456789") == std::string::npos;
  if (digits_a && (b.empty() || digits_b)) {
    if (!ParseDecimal(a, &low) || (digits_b && !ParseDecimal(b, &high))) return false;
    // Also catches an empty file, for which `size - 1` below would wrap around. An end past the
    // file is cut instead of refused: in 1000 bytes, "bytes=900-5000" gives 900 to 999, as
    // "bytes=900-" does.
    if (static_cast<uint64_t>(low) >= size) return false;
    *first = static_cast<uint64_t>(low);
    *last = digits_b ? std::min<uint64_t>(static_cast<uint64_t>(high), size - 1) : size - 1;
    // "bytes=300-200" runs backwards and is refused.
    return digits_b ? low <= high : true;
  }
  if (a.empty() && digits_b) {
    // The last N bytes: of 1000, "bytes=-100" gives 900 to 999, and "bytes=-5000" the whole file.
    // "bytes=-0" asks for nothing and is refused.
    if (!ParseDecimal(b, &high) || high == 0 || size == 0) return false;
    *first = static_cast<uint64_t>(high) >= size ? 0 : size - static_cast<uint64_t>(high);
    *last = size - 1;
    return true;
  }
  return false;
}

// Chosen by the path's ending in either case, so "A.AVI" counts as avi; an unknown or absent
// ending is sent as plain bytes.
const char* ClipType(const std::string& path) {
  const size_t dot = path.rfind('.');
  std::string extension = dot == std::string::npos ? "" : path.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (extension == "avi") return "video/x-msvideo";
  if (extension == "m1v") return "video/mpeg";
  if (extension == "wav") return "audio/wav";
  return "application/octet-stream";
}

// Sends one clip, whole or a range of it. The request gives a stamp, which is looked up in the
// lane; the path comes from the snapshot.
void ClipFile(const ServeContext& context, const httplib::Request& req, httplib::Response& res) {
  const auto snapshot = context.store->Get();
  RequestParams params(ParamsOf(req), {"camera", "sub", "name"});
  const LaneSnapshot* lane = LaneOf(*snapshot, params, res);
  std::string name;
  std::string error;
  if (lane == nullptr) return;
  if (!params.Text("name", 64, &name, &error) || name.empty()) {
    return Fail(res, 400, error.empty() ? "name (the clip's stamp) is required" : error);
  }
  const int32_t entry = lane->Find(name);
  if (entry < 0) return Fail(res, 404, "the lane has no clip named " + name);
  // The one path this opens: the clip's, as the tables hold it.
  const std::string path = lane->Path(entry);
  // Shared, because the content provider below reads from it after this function has returned.
  auto file = std::make_shared<ReadFile>();
  std::string reason;
  if (!file->Open(platform::Platform::Default().HostPath(path), &reason)) {
    return Fail(res, 404, "cannot read the clip file " + PathForUser(path) + ": " + reason);
  }
  uint64_t first = 0;
  // An empty file has no last byte, and subtracting from its size of 0 would wrap.
  uint64_t last = file->size() == 0 ? 0 : file->size() - 1;
  uint64_t length = file->size();
  res.status = 200;
  if (req.has_header("Range")) {
    if (!RangeOf(req.get_header_value("Range"), file->size(), &first, &last)) {
      // A 416 answer names the file's size this way, so the client can ask again within it.
      res.set_header("Content-Range", "bytes */" + std::to_string(file->size()));
      return Fail(res, 416,
                  "the range is not within the file's " + std::to_string(file->size()) + " bytes");
    }
    // Both ends are inclusive: 200 to 299 is 100 bytes.
    length = last - first + 1;
    res.status = 206;
    res.set_header("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) +
                                        "/" + std::to_string(file->size()));
  }
  res.set_header("Accept-Ranges", "bytes");
  res.set_header("Cache-Control", "no-store");
  // The library calls the provider until `length` bytes are sent. Its offset counts from the start
  // of the answer, so the range's start is added: for a range from 200, offset 64 reads at 264.
  res.set_content_provider(static_cast<size_t>(length), ClipType(path),
                           [file, first](size_t offset, size_t wanted, httplib::DataSink& sink) {
                             std::vector<char> buffer(std::min(wanted, kFileChunk));
                             const size_t got =
                                 file->ReadAt(first + offset, buffer.data(), buffer.size());
                             // A file cut short under the server ends the answer early.
                             return got > 0 && sink.write(buffer.data(), got);
                           });
}

// The pieces of an export, each clip's host path by its place in `pieces`.
bool ExportPieces(const LaneSnapshot& lane, int64_t from, int64_t to,
                  std::vector<ConcatPiece>* pieces, httplib::Response& res) {
  const ClipPage page = ClipsBetween(lane, from, to, 0, kMostExportClips);
  // The page is cut at the limit but the total is not, so a larger total means the list is
  // incomplete; the export is refused rather than shortened.
  if (page.total > kMostExportClips) {
    Fail(res, 400,
         "the interval holds " + std::to_string(page.total) + " clips, more than " +
             std::to_string(kMostExportClips) + " that one export joins: choose a shorter one");
    return false;
  }
  std::vector<ClipSpan> spans;
  std::vector<std::string> host_paths;
  for (ClipSpan span : page.spans) {
    const std::string path = lane.Path(span.entry);
    // Absolute, as the list is read from wherever it is saved.
    std::string host_path = platform::Platform::Default().HostPath(path);
    if (!host_path.empty()) host_path = FromWorkingFolder(host_path);
    // A span of no length contributes no footage, so its file may be missing; any other missing
    // file fails the export instead of leaving a gap.
    if (span.end > span.start && (host_path.empty() || !PathExists(host_path))) {
      Fail(res, 404, "the clip file " + PathForUser(path) + " is not there");
      return false;
    }
    // From here on `entry` is a place in host_paths and no longer in the lane: entries 40 and 41
    // become 0 and 1. It is set before the push, so the old size is the new path's index.
    span.entry = static_cast<int32_t>(host_paths.size());
    host_paths.push_back(host_path);
    spans.push_back(span);
  }
  *pieces = ConcatPieces(spans, host_paths, from, to);
  if (pieces->empty()) {
    Fail(res, 404, "no clip covers the interval");
    return false;
  }
  return true;
}

// Built from numbers and stamps, so intervals that differ in their stamps give different file
// names.
std::string ExportName(const LaneSnapshot& lane, int64_t from, int64_t to, const char* ending) {
  std::string a;
  std::string b;
  clips::FormatStamp(from, &a);
  clips::FormatStamp(to, &b);
  return "camera" + std::to_string(lane.camera()) + "-sub" + std::to_string(lane.sub_index()) +
         "-" + a + "-" + b + ending;
}

// Answers with the list of pieces itself, or with the video ffmpeg makes from that list. Both
// start from the same pieces, so an interval refused for one is refused for the other.
void Export(ServeContext* context, const httplib::Request& req, httplib::Response& res) {
  const auto snapshot = context->store->Get();
  RequestParams params(ParamsOf(req), {"camera", "sub", "from", "to", "format"});
  const LaneSnapshot* lane = LaneOf(*snapshot, params, res);
  int64_t from = 0;
  int64_t to = 0;
  if (lane == nullptr || !IntervalOf(*lane, params, true, &from, &to, res)) return;
  std::string format;
  std::string error;
  params.Text("format", 16, &format, &error);
  if (format.empty()) format = "ffconcat";
  if (format != "ffconcat" && format != "mkv") {
    return Fail(res, 400, "format must be ffconcat or mkv");
  }
  if (format == "mkv" && context->ffmpeg.empty()) {
    return Fail(res, 404, "ffmpeg is not on the server's PATH: only format=ffconcat");
  }
  std::vector<ConcatPiece> pieces;
  if (!ExportPieces(*lane, from, to, &pieces, res)) return;
  std::vector<std::string> left_out;
  const std::string list = WriteConcatList(pieces, &left_out);
  // A piece the list cannot hold fails the whole export, with the first reason given.
  if (!left_out.empty()) return Fail(res, 404, left_out.front());
  if (format == "ffconcat") {
    res.set_header("Content-Disposition",
                   "attachment; filename=\"" + ExportName(*lane, from, to, ".ffconcat") + "\"");
    res.set_content(list, "text/plain; charset=utf-8");
    return;
  }
  // Counts first and tests the result, so two requests cannot both pass on the last free place;
  // the one over the bound takes its count back.
  if (++context->exports > kMostExports) {
    --context->exports;
    return Fail(res, 503, "as many exports as the server runs at once are running: try later");
  }
  auto video = std::make_shared<IntervalVideo>();
  // The provider that would give the count back is not set yet, so a failed start has to do it
  // here.
  if (!video->Start(context->ffmpeg, list, &error)) {
    --context->exports;
    return Fail(res, 500, error);
  }
  res.set_header("Content-Disposition",
                 "attachment; filename=\"" + ExportName(*lane, from, to, ".mkv") + "\"");
  // Sent in chunks because the length is not known beforehand. The last callback runs when the
  // response is finished with, also after the client has gone, and gives the count back; the
  // provider's copy of `video` keeps it alive until then.
  res.set_chunked_content_provider(
      "video/x-matroska",
      [video](size_t, httplib::DataSink& sink) {
        char buffer[kFileChunk];
        const size_t got = video->Read(buffer, sizeof(buffer));
        // Nothing more to read ends the video; done() writes the closing chunk.
        if (got == 0) {
          sink.done();
          return true;
        }
        return sink.write(buffer, got);
      },
      [context, video](bool) { --context->exports; });
}

// Keeps a stream open that tells the client of each load's changes. An open stream occupies one of
// the server's threads, which is why their number is bounded.
void Events(ServeContext* context, httplib::Response& res) {
  if (++context->event_streams > kMostEventStreams) {
    --context->event_streams;
    return Fail(res, 503, "as many event streams as the server keeps are open: try later");
  }
  // Taken before the version is read. A load published between the two is then still delivered as
  // events; in the other order the client could get the old version and miss them.
  auto cursor = std::make_shared<uint64_t>(context->events->Head());
  auto started = std::make_shared<bool>(false);
  const uint64_t version = context->store->Get()->version;
  res.set_header("Cache-Control", "no-store");
  res.set_chunked_content_provider(
      "text/event-stream",
      [context, cursor, started, version](size_t, httplib::DataSink& sink) {
        std::string out;
        if (!*started) {
          *started = true;
          // Sent at once, without waiting for an event: the version lets the client see whether
          // what it shows is out of date. The retry line has a browser reconnect after 1000 ms.
          out =
              "retry: 1000\nevent: hello\ndata: {\"version\":" + std::to_string(version) + "}\n\n";
        } else if (!context->events->Next(cursor.get(), std::chrono::seconds(15), &out)) {
          // Next returning false means that no more will come, so the stream is closed properly.
          sink.done();
          return true;
        }
        // No event came within the wait. A line starting with a colon is ignored by event stream
        // clients, but writing it reveals a connection that has gone.
        if (out.empty()) out = ": still here\n\n";
        return sink.write(out.data(), out.size());
      },
      [context](bool) { --context->event_streams; });
}

bool SameText(const std::string& a, const std::string& b) {
  // Compared in time that does not depend on where they differ.
  unsigned char differ = a.size() == b.size() ? 0 : 1;
  // Runs over all of `a`, with zeros standing in where `b` is shorter. Texts of unequal length
  // have already set `differ`, so "ab" and "abc" do not match even though the loop finds no
  // difference.
  for (size_t i = 0; i < a.size(); ++i) {
    differ = static_cast<unsigned char>(differ | (a[i] ^ (i < b.size() ? b[i] : 0)));
  }
  return differ == 0;
}

// Returns the value of the token cookie, or an empty text without one. Guard calls this only when
// a token is set, so the empty text cannot match.
std::string CookieToken(const httplib::Request& req) {
  const std::string cookies = req.get_header_value("Cookie");
  const std::string key = std::string(kTokenCookie) + "=";
  size_t at = 0;
  while (at < cookies.size()) {
    while (at < cookies.size() && (cookies[at] == ' ' || cookies[at] == ';')) ++at;
    size_t end = cookies.find(';', at);
    if (end == std::string::npos) end = cookies.size();
    // Compared at the start of a cookie only, so a longer name ending in the same letters does not
    // match. The key contains no ';', so a match ends at or before `end` and the length below
    // cannot go negative.
    if (cookies.compare(at, key.size(), key) == 0) {
      return cookies.substr(at + key.size(), end - at - key.size());
    }
    at = end;
  }
  return std::string();
}

// The checks before any route: the Host the server answers to (a page of
// another site cannot reach it through a name of its own), the token, and
// the methods.
httplib::Server::HandlerResponse Guard(const ServeContext& context, const httplib::Request& req,
                                       httplib::Response& res) {
  // The server reads Range itself, for the clip files only.
  const_cast<httplib::Request&>(req).ranges.clear();
  const std::string host = req.get_header_value("Host");
  // The whole header has to equal one of the hosts, port included.
  if (std::find(context.hosts.begin(), context.hosts.end(), host) == context.hosts.end()) {
    Fail(res, 403, "the server does not answer to the host \"" + host + "\"");
    return httplib::Server::HandlerResponse::Handled;
  }
  if (req.method != "GET" && req.method != "HEAD") {
    Fail(res, 405, "only GET and HEAD are answered");
    return httplib::Server::HandlerResponse::Handled;
  }
  // Without a token the checks end here.
  if (context.token.empty()) return httplib::Server::HandlerResponse::Unhandled;
  // The printed address leads here. The right token is turned into a cookie, and the redirect to
  // "/" takes it out of the address bar; the page itself refuses parameters, so the request could
  // not go on to it as it is.
  if (req.path == "/" && req.has_param("token")) {
    if (!SameText(req.get_param_value("token"), context.token)) {
      Fail(res, 401, "wrong token");
    } else {
      // HttpOnly keeps the cookie from the page's scripts, and SameSite=Strict has the browser
      // leave it out of requests that other sites start.
      res.set_header("Set-Cookie", std::string(kTokenCookie) + "=" + context.token +
                                       "; Path=/; HttpOnly; SameSite=Strict");
      res.set_redirect("/", 303);
    }
    return httplib::Server::HandlerResponse::Handled;
  }
  const std::string bearer = "Bearer ";
  const std::string authorization = req.get_header_value("Authorization");
  // The comparison comes first: a header shorter than the prefix fails it, so substr is not called
  // past the end.
  const bool by_header = authorization.compare(0, bearer.size(), bearer) == 0 &&
                         SameText(authorization.substr(bearer.size()), context.token);
  if (!by_header && !SameText(CookieToken(req), context.token)) {
    Fail(res, 401, "a token is needed: open the address the server printed");
    return httplib::Server::HandlerResponse::Handled;
  }
  return httplib::Server::HandlerResponse::Unhandled;
}

}  // namespace

// Connects the paths with their handlers. The handlers keep the `context` pointer, so it has to
// stay valid for as long as the server answers.
void AddRoutes(ServeContext* context, httplib::Server* server) {
  using httplib::Request;
  using httplib::Response;
  server->set_pre_routing_handler(
      [context](const Request& req, Response& res) { return Guard(*context, req, res); });
  for (const PageFile& file : PageFiles()) {
    // The index page is served at "/" and gets no route under its own name.
    const std::string route = std::string(file.path) == "/index.html" ? "/" : file.path;
    // Holds a reference to the table's entry, so the page table has to outlive the server.
    server->Get(route, [&file](const Request& req, Response& res) {
      if (!req.params.empty()) return Fail(res, 400, "the page takes no parameters");
      // A browser may keep the page but has to ask again before using its copy.
      res.set_header("Cache-Control", "no-cache");
      res.set_content(reinterpret_cast<const char*>(file.data), file.size, file.type);
    });
  }
  server->Get("/api/recording", [context](const Request& req, Response& res) {
    if (!req.params.empty()) return Fail(res, 400, "the recording takes no parameters");
    Recording(*context, res);
  });
  server->Get("/api/coverage",
              [context](const Request& req, Response& res) { CoverageAnswer(*context, req, res); });
  server->Get("/api/clips",
              [context](const Request& req, Response& res) { ClipsAnswer(*context, req, res); });
  server->Get("/api/file",
              [context](const Request& req, Response& res) { ClipFile(*context, req, res); });
  server->Get("/api/export",
              [context](const Request& req, Response& res) { Export(context, req, res); });
  server->Get("/api/events", [context](const Request& req, Response& res) {
    if (!req.params.empty()) return Fail(res, 400, "the event stream takes no parameters");
    Events(context, res);
  });
  // Runs for error answers, including those the routes gave themselves. Only an empty body is
  // filled in, so a message from Fail stays; the status is kept either way.
  server->set_error_handler([](const Request&, Response& res) {
    if (res.body.empty()) Fail(res, res.status, "no such page");
  });
}

}  // namespace torvane::tool
