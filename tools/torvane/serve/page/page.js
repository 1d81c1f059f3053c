// The recording in a browser: the lanes of every camera and sub-index over
// a time axis, zoomable and pannable, following the recording as the
// server's event stream tells of clips appearing and going. Times are
// milliseconds on the stamps' own scale, handled as UTC so that no time
// zone enters them, as none enters the stamps.
"use strict";

const SECOND = 1000, MINUTE = 60 * SECOND, HOUR = 60 * MINUTE, DAY = 24 * HOUR;
const SHORTEST_VIEW = 2 * SECOND;
const MOST_BUCKETS = 4000;
// Round steps of the time axis; months and years go by the calendar.
const STEPS = [100, 200, 500, SECOND, 2 * SECOND, 5 * SECOND, 10 * SECOND, 15 * SECOND,
  30 * SECOND, MINUTE, 2 * MINUTE, 5 * MINUTE, 10 * MINUTE, 15 * MINUTE, 30 * MINUTE, HOUR,
  2 * HOUR, 3 * HOUR, 6 * HOUR, 12 * HOUR, DAY, 2 * DAY, { months: 1 }, { months: 2 },
  { months: 3 }, { months: 6 }, { months: 12 }, { months: 24 }, { months: 60 },
  { months: 120 }, { months: 600 }, { months: 1200 }];

const state = {
  recording: null,
  lanes: [],            // {camera, sub, first, last, element, track}
  from: 0, to: 1,       // the view
  whole: true,          // the view follows the whole recording as it grows
  generation: 0,
  selection: null,      // {lane, from, to}
  clips: null,          // the span whose clips are listed
};

const $ = (id) => document.getElementById(id);

function parseIso(text) { return text === null ? null : Date.parse(text + "Z"); }
function iso(ms) { return new Date(Math.round(ms)).toISOString().slice(0, 23); }
function showTime(ms) { return iso(ms).replace("T", " "); }

function showError(text) {
  const element = $("error");
  element.hidden = !text;
  element.textContent = text || "";
}

async function getJson(url, signal) {
  const response = await fetch(url, { signal, cache: "no-store" });
  const body = await response.json();
  if (!response.ok) throw new Error(body.error || response.statusText);
  return body;
}

function extent() {
  let first = Infinity, last = -Infinity;
  for (const lane of state.lanes) {
    if (lane.first !== null) first = Math.min(first, lane.first);
    if (lane.last !== null) last = Math.max(last, lane.last);
  }
  if (first === Infinity) { const now = Date.now(); return [now - HOUR, now]; }
  if (last - first < SHORTEST_VIEW) last = first + SHORTEST_VIEW;
  return [first, last];
}

function setView(from, to, whole) {
  const [first, last] = extent();
  const longest = Math.max((last - first) * 1.5, SHORTEST_VIEW);
  let length = Math.min(Math.max(to - from, SHORTEST_VIEW), longest);
  const middle = (from + to) / 2;
  from = middle - length / 2;
  // Never panned past the recording by more than half a view.
  from = Math.min(Math.max(from, first - length / 2), last - length / 2);
  state.from = from;
  state.to = from + length;
  state.whole = !!whole;
  scheduleDraw();
}

function showWhole() {
  const [first, last] = extent();
  const margin = (last - first) * 0.01;
  setView(first - margin, last + margin, true);
}

// --- Loading the recording and its lanes.

async function loadRecording() {
  const recording = await getJson("/api/recording");
  state.recording = recording;
  $("folder").textContent = recording.folder;
  $("export-video").hidden = !recording.export_video;
  const known = new Map(state.lanes.map((lane) => [lane.camera + "/" + lane.sub, lane]));
  const lanes = [];
  for (const camera of recording.cameras) {
    for (const slot of camera.lanes) {
      const key = camera.camera + "/" + slot.sub;
      const lane = known.get(key) || makeLane(camera.camera, slot.sub);
      lane.first = parseIso(slot.first);
      lane.last = parseIso(slot.last);
      lane.clips = slot.clips;
      lane.problem.textContent = camera.problem || "";
      lanes.push(lane);
    }
  }
  const container = $("lanes");
  container.replaceChildren(...lanes.map((lane) => lane.element));
  state.lanes = lanes;
  if (lanes.length === 0) showError("no video database in " + recording.folder);
}

function makeLane(camera, sub) {
  const element = document.createElement("div");
  element.className = "lane";
  element.dataset.camera = camera;
  element.dataset.sub = sub;
  const label = document.createElement("div");
  label.className = "lane-label";
  label.textContent = "Camera " + camera + (sub ? " \u00b7 " + sub : "");
  const track = document.createElement("div");
  track.className = "track";
  const problem = document.createElement("span");
  problem.className = "problem";
  element.append(label, track, problem);
  const lane = { camera, sub, first: null, last: null, element, track, problem, abort: null };
  attachTrack(lane);
  return lane;
}

// --- Drawing.

let drawPending = false;
function scheduleDraw() {
  if (drawPending) return;
  drawPending = true;
  requestAnimationFrame(() => { drawPending = false; draw(); });
}

function draw() {
  drawAxis();
  $("view-range").textContent = showTime(state.from) + " \u2013 " + showTime(state.to) +
    "  (" + showLength(state.to - state.from) + ")";
  const generation = ++state.generation;
  for (const lane of state.lanes) drawLane(lane, generation);
  drawSelection();
}

function showLength(ms) {
  if (ms < 2 * MINUTE) return (ms / SECOND).toFixed(ms < 10 * SECOND ? 1 : 0) + " s";
  if (ms < 2 * HOUR) return (ms / MINUTE).toFixed(0) + " min";
  if (ms < 2 * DAY) return (ms / HOUR).toFixed(1) + " h";
  return (ms / DAY).toFixed(1) + " days";
}

async function drawLane(lane, generation) {
  const width = Math.max(1, Math.min(MOST_BUCKETS, Math.floor(lane.track.clientWidth)));
  const from = state.from, to = state.to;
  if (lane.abort) lane.abort.abort();
  lane.abort = new AbortController();
  const url = "/api/coverage?camera=" + lane.camera + "&sub=" + lane.sub + "&from=" + iso(from) +
    "&to=" + iso(to) + "&buckets=" + width;
  let coverage;
  try {
    coverage = await getJson(url, lane.abort.signal);
  } catch (error) {
    if (error.name !== "AbortError") showError(error.message);
    return;
  }
  if (generation !== state.generation) return;
  const scale = 100 / (to - from);
  const pieces = [];
  for (const stretch of coverage.stretches) {
    const start = parseIso(stretch.start), end = parseIso(stretch.end);
    const bar = document.createElement("div");
    bar.className = stretch.covered < end - start ? "bar partial" : "bar";
    bar.style.left = ((start - from) * scale) + "%";
    bar.style.width = ((end - start) * scale) + "%";
    bar.dataset.start = stretch.start;
    bar.dataset.end = stretch.end;
    bar.dataset.clips = stretch.clips;
    bar.title = showTime(start) + " \u2013 " + showTime(end) + "\n" + stretch.clips + " clips" +
      (stretch.covered < end - start ? ", " + showLength(stretch.covered) + " covered" : "");
    pieces.push(bar);
  }
  for (const mark of coverage.removed) {
    const removed = document.createElement("div");
    removed.className = "removed";
    removed.style.left = ((parseIso(mark.at) - from) * scale) + "%";
    removed.dataset.at = mark.at;
    removed.dataset.count = mark.count;
    pieces.push(removed);
  }
  if (lane.last !== null && lane.last > from && lane.last < to) {
    // Where the lane ends: the last clip's end, as the load probed it from
    // its file.
    const end = document.createElement("div");
    end.className = "last-end";
    end.style.left = ((lane.last - from) * scale) + "%";
    end.title = "end of the recording: " + showTime(lane.last);
    pieces.push(end);
  }
  lane.track.replaceChildren(...pieces);
  lane.element.dataset.drawn = String(generation);
  if (state.selection && state.selection.lane === lane) drawSelection();
}

function* ticks(from, to, step) {
  if (typeof step === "number") {
    for (let t = Math.ceil(from / step) * step; t < to; t += step) yield t;
    return;
  }
  const start = new Date(from);
  let year = start.getUTCFullYear(), month = start.getUTCMonth();
  month -= month % Math.min(step.months, 12);
  if (step.months > 12) year -= year % (step.months / 12);
  for (;;) {
    const t = Date.UTC(year, month, 1);
    if (t >= to) return;
    if (t >= from) yield t;
    month += step.months;
    year += Math.floor(month / 12);
    month %= 12;
  }
}

function stepLength(step) { return typeof step === "number" ? step : step.months * 30 * DAY; }

function tickLabel(t, step) {
  const text = iso(t);
  const length = stepLength(step);
  if (length >= 360 * DAY) return text.slice(0, 4);
  if (length >= 28 * DAY) return text.slice(0, 7);
  if (length >= DAY) return text.slice(0, 10);
  const midnight = t % DAY === 0;
  if (length >= MINUTE) return midnight ? text.slice(0, 10) : text.slice(11, 16);
  if (length >= SECOND) return midnight ? text.slice(0, 10) : text.slice(11, 19);
  return text.slice(11, 23);
}

function drawAxis() {
  const axis = $("axis");
  const width = Math.max(1, axis.clientWidth);
  const most = Math.max(2, Math.floor(width / 110));
  const length = state.to - state.from;
  const step = STEPS.find((s) => length / stepLength(s) <= most) || STEPS[STEPS.length - 1];
  const pieces = [];
  for (const t of ticks(state.from, state.to, step)) {
    const fraction = (t - state.from) / length;
    const left = (fraction * 100) + "%";
    const tick = document.createElement("div");
    tick.className = "tick";
    tick.style.left = left;
    const label = document.createElement("div");
    label.className = "tick-label";
    label.style.left = left;
    label.textContent = tickLabel(t, step);
    // Labels at the ends stay inside the axis.
    if (fraction < 0.04) label.style.transform = "none";
    if (fraction > 0.96) label.style.transform = "translateX(-100%)";
    label.dataset.time = iso(t);
    pieces.push(tick, label);
  }
  axis.replaceChildren(...pieces);
}

function drawSelection() {
  for (const old of document.querySelectorAll(".chosen-range")) old.remove();
  const selection = state.selection;
  $("selection").hidden = !selection;
  if (!selection) return;
  const scale = 100 / (state.to - state.from);
  const range = document.createElement("div");
  range.className = "chosen-range";
  range.style.left = ((selection.from - state.from) * scale) + "%";
  range.style.width = ((selection.to - selection.from) * scale) + "%";
  selection.lane.track.append(range);
}

function choose(lane, from, to) {
  state.selection = { lane, from, to };
  const query = "camera=" + lane.camera + "&sub=" + lane.sub + "&from=" + iso(from) + "&to=" + iso(to);
  $("selection-text").textContent = "Camera " + lane.camera + " sub-index " + lane.sub + ": " +
    showTime(from) + " \u2013 " + showTime(to) + " (" + showLength(to - from) + ")";
  $("export-list").href = "/api/export?" + query + "&format=ffconcat";
  $("export-video").href = "/api/export?" + query + "&format=mkv";
  drawSelection();
}

// --- The clips of a span.

async function listClips(lane, start, end, offset) {
  const url = "/api/clips?camera=" + lane.camera + "&sub=" + lane.sub + "&from=" + iso(start) +
    "&to=" + iso(end) + "&offset=" + offset + "&limit=200";
  let page;
  try {
    page = await getJson(url);
  } catch (error) {
    showError(error.message);
    return;
  }
  state.clips = { lane, start, end, shown: offset + page.clips.length, total: page.total };
  $("clips").hidden = false;
  $("clips-title").textContent = "Clips of camera " + lane.camera + " sub-index " + lane.sub +
    ", " + showTime(start) + " \u2013 " + showTime(end) + ": " + page.total;
  const rows = $("clips-rows");
  if (offset === 0) rows.replaceChildren();
  for (const clip of page.clips) {
    const row = document.createElement("tr");
    const cells = [clip.start, clip.end, clip.span_start + " \u2013 " + clip.span_end, clip.path];
    for (const text of cells) {
      const cell = document.createElement("td");
      cell.textContent = text;
      row.append(cell);
    }
    const file = document.createElement("td");
    if (clip.exists) {
      const link = document.createElement("a");
      link.href = clip.file;
      link.textContent = "open";
      file.append(link);
    } else {
      file.className = "missing";
      file.textContent = "not there";
    }
    row.append(file);
    rows.append(row);
  }
  $("clips-more").hidden = state.clips.shown >= page.total;
}

// --- Zooming, panning, selecting.

function timeAt(element, clientX) {
  const box = element.getBoundingClientRect();
  return state.from + (clientX - box.left) / box.width * (state.to - state.from);
}

function zoom(factor, around) {
  const at = around === undefined ? (state.from + state.to) / 2 : around;
  setView(at - (at - state.from) * factor, at + (state.to - at) * factor, false);
}

function pan(fraction) {
  const shift = (state.to - state.from) * fraction;
  setView(state.from + shift, state.to + shift, false);
}

function attachTrack(lane) {
  const track = lane.track;
  track.addEventListener("pointerdown", (event) => {
    if (event.button !== 0 || event.pointerType === "touch") return;
    const start = timeAt(track, event.clientX);
    const startX = event.clientX;
    const target = event.target;
    track.setPointerCapture(event.pointerId);
    const move = (e) => {
      if (Math.abs(e.clientX - startX) < 3) return;
      const now = timeAt(track, e.clientX);
      choose(lane, Math.min(start, now), Math.max(start, now));
    };
    const up = (e) => {
      track.removeEventListener("pointermove", move);
      track.removeEventListener("pointerup", up);
      if (Math.abs(e.clientX - startX) >= 3) return;
      if (target.classList.contains("bar")) {
        for (const old of document.querySelectorAll(".bar.chosen")) old.classList.remove("chosen");
        target.classList.add("chosen");
        listClips(lane, parseIso(target.dataset.start), parseIso(target.dataset.end), 0);
      }
    };
    track.addEventListener("pointermove", move);
    track.addEventListener("pointerup", up);
  });
}

function attachControls() {
  const timeline = $("timeline");
  timeline.addEventListener("wheel", (event) => {
    event.preventDefault();
    const track = state.lanes.length ? state.lanes[0].track : $("axis");
    if (event.shiftKey || Math.abs(event.deltaX) > Math.abs(event.deltaY)) {
      pan((event.deltaX || event.deltaY) / 1000);
    } else {
      zoom(Math.exp(event.deltaY * (event.ctrlKey ? 0.01 : 0.002)), timeAt(track, event.clientX));
    }
  }, { passive: false });
  // Pinch: two fingers apart zoom in around their middle; one finger pans.
  const touches = new Map();
  let pinch = null;
  timeline.addEventListener("pointerdown", (event) => {
    if (event.pointerType !== "touch") return;
    touches.set(event.pointerId, event.clientX);
    pinch = { from: state.from, to: state.to, points: new Map(touches) };
  });
  timeline.addEventListener("pointermove", (event) => {
    if (event.pointerType !== "touch" || !touches.has(event.pointerId) || !pinch) return;
    touches.set(event.pointerId, event.clientX);
    const box = $("axis").getBoundingClientRect();
    const then = [...pinch.points.values()], now = [...touches.values()];
    const length = pinch.to - pinch.from;
    const at = (x) => pinch.from + (x - box.left) / box.width * length;
    if (then.length >= 2 && now.length >= 2) {
      const factor = Math.abs(then[0] - then[1]) / Math.max(1, Math.abs(now[0] - now[1]));
      const middle = at((then[0] + then[1]) / 2);
      const moved = ((now[0] + now[1]) - (then[0] + then[1])) / 2 / box.width * length * factor;
      setView(middle - (middle - pinch.from) * factor - moved,
        middle + (pinch.to - middle) * factor - moved, false);
    } else if (then.length === 1) {
      const moved = (now[0] - then[0]) / box.width * length;
      setView(pinch.from - moved, pinch.to - moved, false);
    }
  });
  const lift = (event) => {
    touches.delete(event.pointerId);
    pinch = touches.size ? { from: state.from, to: state.to, points: new Map(touches) } : null;
  };
  timeline.addEventListener("pointerup", lift);
  timeline.addEventListener("pointercancel", lift);

  const axis = $("axis");
  axis.addEventListener("pointerdown", (event) => {
    if (event.pointerType === "touch") return;
    axis.setPointerCapture(event.pointerId);
    const startX = event.clientX, from = state.from, to = state.to;
    const width = axis.getBoundingClientRect().width;
    const move = (e) => {
      const shift = (e.clientX - startX) / width * (to - from);
      setView(from - shift, to - shift, false);
    };
    const up = () => {
      axis.removeEventListener("pointermove", move);
      axis.removeEventListener("pointerup", up);
    };
    axis.addEventListener("pointermove", move);
    axis.addEventListener("pointerup", up);
  });

  $("whole").onclick = showWhole;
  $("zoom-in").onclick = () => zoom(0.5);
  $("zoom-out").onclick = () => zoom(2);
  $("pan-left").onclick = () => pan(-0.25);
  $("pan-right").onclick = () => pan(0.25);
  $("zoom-selection").onclick = () => {
    if (state.selection) setView(state.selection.from, state.selection.to, false);
  };
  $("clips-more").onclick = () => {
    const clips = state.clips;
    if (clips) listClips(clips.lane, clips.start, clips.end, clips.shown);
  };
  $("goto").addEventListener("submit", (event) => {
    event.preventDefault();
    const from = Date.parse($("goto-from").value.trim() + "Z");
    const to = Date.parse($("goto-to").value.trim() + "Z");
    if (isNaN(from) || isNaN(to) || from >= to) {
      showError("give two times such as 2024-03-01T12:00 and 2024-03-01T12:05, the first earlier");
      return;
    }
    showError("");
    setView(from, to, false);
  });
  document.addEventListener("keydown", (event) => {
    if (event.target.tagName === "INPUT") return;
    const keys = { "+": () => zoom(0.5), "=": () => zoom(0.5), "-": () => zoom(2),
      ArrowLeft: () => pan(-0.25), ArrowRight: () => pan(0.25), Home: showWhole };
    if (keys[event.key]) { event.preventDefault(); keys[event.key](); }
  });
  window.addEventListener("resize", scheduleDraw);
}

// --- Following the recording.

let refreshPending = null;
function refreshSoon() {
  if (refreshPending) return;
  refreshPending = setTimeout(async () => {
    refreshPending = null;
    try {
      await loadRecording();
    } catch (error) {
      showError(error.message);
      return;
    }
    if (state.whole) showWhole(); else scheduleDraw();
    if (state.clips) listClips(state.clips.lane, state.clips.start, state.clips.end, 0);
  }, 100);
}

function follow() {
  const events = new EventSource("/api/events");
  const live = $("live");
  events.addEventListener("open", () => live.classList.add("on"));
  events.addEventListener("error", () => live.classList.remove("on"));
  for (const name of ["clip", "loaded", "reset"]) events.addEventListener(name, refreshSoon);
}

async function start() {
  attachControls();
  try {
    await loadRecording();
  } catch (error) {
    showError(error.message);
  }
  showWhole();
  follow();
}

start();
