// The ward's page: what the station sends over /ws, shown as it comes; the
// page judges nothing of a bed. Sound (after the nurse's first tap, as
// browsers ask), vibration and a notification for each new alarm; the screen
// kept awake while the page is open; and a black banner whenever the page is
// not live, since a silent phone must never pass for a quiet ward.
"use strict";

const kNotLiveMs = 12000;   // no word from the station (it beats every 5 s)
const kRepeatMs = { high: 5000, medium: 15000 };
// The tones of each priority: a fast, high burst for the bed's alarm, a slow,
// lower one for a technical alarm.
const kTones = {
  high: { hz: 988, beeps: 5, onMs: 120, gapMs: 80 },
  medium: { hz: 523, beeps: 3, onMs: 200, gapMs: 250 },
};

let audio = null;
let wakeLock = null;
let lastWord = 0;
let alarmsNow = new Map(); // bed -> priority
let lastPlayed = { high: 0, medium: 0 };
let colours = {};           // by priority, the station's own (tile colours, flashing)

function $(id) { return document.getElementById(id); }

function play(priority) {
  if (!audio) return;
  const t = kTones[priority];
  let at = audio.currentTime + 0.02;
  for (let i = 0; i < t.beeps; ++i) {
    const osc = audio.createOscillator();
    const gain = audio.createGain();
    osc.frequency.value = t.hz;
    gain.gain.value = 0.4;
    osc.connect(gain).connect(audio.destination);
    osc.start(at);
    osc.stop(at + t.onMs / 1000);
    at += (t.onMs + t.gapMs) / 1000;
  }
  lastPlayed[priority] = Date.now();
}

async function keepAwake() {
  try {
    if ("wakeLock" in navigator && document.visibilityState === "visible")
      wakeLock = await navigator.wakeLock.request("screen");
  } catch (e) { /* refused: the page still works, the screen may sleep */ }
}

function enableAlerts() {
  if (!audio) {
    const Ctx = window.AudioContext || window.webkitAudioContext;
    if (Ctx) audio = new Ctx();
  }
  if (audio && audio.state === "suspended") audio.resume();
  if ("Notification" in window && Notification.permission === "default") Notification.requestPermission();
  keepAwake();
  $("sound").hidden = true;
}

// A tile in the colours of its priority, flashing as the station's does.
function paint(el, priority) {
  const c = colours[priority];
  if (!c) return;
  const on = !c.periodMs || (Date.now() % c.periodMs) < c.onMs;
  el.style.background = on ? c.back : c.offBack;
  el.style.color = on ? c.ink : c.offInk;
}

function flash() {
  for (const el of document.querySelectorAll("[data-priority]")) paint(el, el.dataset.priority);
}

function tell(alarm) {
  if (!(alarm.priority in kTones)) return; // a low priority is shown, not sounded
  if (navigator.vibrate) navigator.vibrate(alarm.priority === "high" ? [400, 150, 400, 150, 400] : [300]);
  play(alarm.priority);
  if ("Notification" in window && Notification.permission === "granted" && document.visibilityState !== "visible") {
    try { new Notification(alarm.bed + " — " + alarm.words, { tag: "bed-" + alarm.bed, renotify: true }); } catch (e) { }
  }
}

function item(text, cls) {
  const li = document.createElement("li");
  li.textContent = text;
  if (cls) li.className = cls;
  return li;
}

function show(ward) {
  $("ward").textContent = "nimbrel 病棟 " + ward.ward;
  colours = ward.colours || {};
  const link = $("link");
  link.hidden = !ward.linkWords;
  link.textContent = ward.linkWords || "";

  const alarms = $("alarms");
  alarms.replaceChildren(...ward.alarms.map(a => {
    const li = item("ベッド " + a.bed + "　" + a.words);
    li.dataset.bed = a.bed;
    li.dataset.priority = a.priority;
    return li;
  }));
  const beds = $("beds");
  beds.replaceChildren(...ward.beds.map(b => {
    const li = document.createElement("li");
    if (b.paused) li.classList.add("paused");
    li.dataset.bed = b.name;
    li.dataset.priority = b.priority;
    const name = document.createElement("div");
    name.className = "name";
    name.textContent = b.name;
    const words = document.createElement("div");
    words.textContent = b.words.length ? b.words.join("・") : (b.flow || "");
    li.append(name, words);
    return li;
  }));

  flash();
  const next = new Map(ward.alarms.map(a => [a.bed, a.priority]));
  for (const a of ward.alarms)
    if (alarmsNow.get(a.bed) !== a.priority) tell(a);
  alarmsNow = next;
}

// While an alarm stands, its sound comes back, as the station's does.
function repeat() {
  const now = Date.now();
  for (const p of ["high", "medium"]) {
    if ([...alarmsNow.values()].includes(p) && now - lastPlayed[p] >= kRepeatMs[p]) {
      play(p);
      break;
    }
  }
}

function setLive(live) {
  const el = $("live");
  el.className = live ? "live" : "notlive";
  el.textContent = live ? "接続中" : "接続していません — この画面の警報は届きません";
}

function connect() {
  const ws = new WebSocket("wss://" + location.host + "/ws");
  ws.onmessage = (e) => {
    lastWord = Date.now();
    setLive(true);
    const m = JSON.parse(e.data);
    if (m.type === "ward") show(m);
  };
  ws.onclose = () => {
    setLive(false);
    setTimeout(connect, 2000);
  };
}

function watch() {
  if (Date.now() - lastWord > kNotLiveMs) setLive(false);
  repeat();
}

$("sound").addEventListener("click", enableAlerts);
document.addEventListener("pointerdown", enableAlerts, { once: true });
document.addEventListener("visibilitychange", () => { if (wakeLock !== null) keepAwake(); });
setInterval(watch, 1000);
setInterval(flash, 125);
connect();
