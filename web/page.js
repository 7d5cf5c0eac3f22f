// The page around the program: the settings the desktop's dialog asks for, the browser checks,
// Web Audio for the program's music player, and the two entries for scripts:
//   index.html?run                   starts at once as if Run were pressed with the defaults
//   index.html?frame=MS&size=WxH     draws the frame at MS ms into a W x H canvas at the top-left
//                                    corner, then sets the title to "frame ready" / "frame failed: …"
// Everything but Module stays inside this function: the program's own script shares the page's
// global scope (it has a global run(), for one).
(function () {
'use strict';

const params = new URLSearchParams(location.search);
const frameMode = params.has('frame');
const runAtOnce = params.has('run');
const $ = (id) => document.getElementById(id);

// What this browser lacks for the show; empty when it has everything.
function missingFeatures() {
  if (typeof WebAssembly !== 'object') return ['WebAssembly'];
  const canvas = document.createElement('canvas');
  const gl = canvas.getContext('webgl2');
  if (!gl) return ['WebGL2'];
  const needs = [['EXT_color_buffer_float', 'float render targets (EXT_color_buffer_float)'],
                 ['OES_texture_float_linear', 'filtered float textures (OES_texture_float_linear)'],
                 ['EXT_float_blend', 'blending into float targets (EXT_float_blend)']];
  const missing = needs.filter(([name]) => !gl.getExtension(name)).map(([, what]) => what);
  const lose = gl.getExtension('WEBGL_lose_context');
  if (lose) lose.loseContext();
  return missing;
}

function setStatus(text, problem) {
  $('status').textContent = text;
  $('status').classList.toggle('problem', !!problem);
}

// The program's message boxes: shown over the page, answered by OK; the program does not wait.
function messageBox(caption, text) {
  $('message-caption').textContent = caption;
  $('message-text').textContent = text;
  $('message').hidden = false;
  $('message-ok').focus();
}
$('message-ok').addEventListener('click', () => { $('message').hidden = true; });

// --- Web Audio for the program's player (platform/audio/web/bass_web.cpp) ---------------------

const lvAudio = {
  ctx: null,
  buffers: new Map(),
  sources: new Map(),
  next: 1,
  // Made (or resumed) in the click that starts the show: browsers play sound only after one.
  prepare() {
    try {
      if (!this.ctx) this.ctx = new (window.AudioContext || window.webkitAudioContext)({ latencyHint: 'interactive' });
      if (this.ctx.state !== 'running') return this.ctx.resume().catch(() => {});
    } catch (e) {
      this.ctx = null;
    }
    return Promise.resolve();
  },
  open() { return !!this.ctx && this.ctx.state === 'running'; },
  // The context time of the sample being heard now.
  heardTime() {
    const c = this.ctx;
    if (c.getOutputTimestamp) {
      const t = c.getOutputTimestamp();
      if (t.contextTime > 0 && t.performanceTime > 0)
        return Math.min(c.currentTime, t.contextTime + Math.max(0, performance.now() - t.performanceTime) / 1000);
    }
    return Math.max(0, c.currentTime - (c.outputLatency || c.baseLatency || 0));
  },
  startTime() { return this.ctx.currentTime; },
  load(samples, frames, channels, rate) {
    const buffer = this.ctx.createBuffer(channels, frames, rate);
    for (let ch = 0; ch < channels; ++ch) {
      const out = buffer.getChannelData(ch);
      for (let i = 0, j = ch; i < frames; ++i, j += channels) out[i] = samples[j];
    }
    const id = this.next++;
    this.buffers.set(id, buffer);
    return id;
  },
  play(id, when, offset) {
    this.stop(id);
    const buffer = this.buffers.get(id);
    if (!buffer) return;
    const source = this.ctx.createBufferSource();
    source.buffer = buffer;
    source.connect(this.ctx.destination);
    source.start(when, Math.max(0, offset));
    this.sources.set(id, source);
  },
  stop(id) {
    const source = this.sources.get(id);
    if (!source) return;
    try { source.stop(); } catch (e) { /* never started */ }
    source.disconnect();
    this.sources.delete(id);
  },
  free(id) {
    this.stop(id);
    this.buffers.delete(id);
  },
};

// --- running the show -------------------------------------------------------------------------

// Figures for the tests and the README: frames drawn while playing, when loading started and
// when the music started.
window.lvStats = { ready: 0, runStart: 0, playing: 0, ended: 0, frames: 0, timeMs: 0, exitCode: null };

function chosenSize() {
  const v = $('resolution').value;
  if (v === 'window') {
    const dpr = window.devicePixelRatio || 1;
    return [Math.max(1, Math.round(innerWidth * dpr)), Math.max(1, Math.round(innerHeight * dpr))];
  }
  return v.split('x').map(Number);
}

function showCanvas(width, height) {
  const canvas = $('canvas');
  const dpr = window.devicePixelRatio || 1;
  canvas.style.width = `${width / dpr}px`;
  canvas.style.height = `${height / dpr}px`;
  $('start').hidden = true;
  $('stage').hidden = false;
  canvas.focus();
}

async function run(width, height, windowed) {
  $('run').disabled = true;
  if (!windowed && $('stage').requestFullscreen) {
    $('stage').hidden = false;
    $('stage').requestFullscreen().catch(() => {});
  }
  // The click is what lets the page play sound; wait (briefly) for the audio output to start.
  await Promise.race([lvAudio.prepare(), new Promise((r) => setTimeout(r, 1000))]);
  if (!lvAudio.open()) console.warn('lumivane: no sound (the browser has not started audio for this page)');
  showCanvas(width, height);
  lvStats.runStart = performance.now();
  lvStats.frames = 0;
  const code = Module.ccall('lv_run', 'number', ['number', 'number', 'number'], [width, height, windowed ? 1 : 0]);
  if (code !== 0) backToStart();
}

function backToStart() {
  if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
  $('stage').hidden = true;
  $('start').hidden = false;
  $('run').disabled = false;
  document.title = 'Tandrel - Lumivane';
}

$('run').addEventListener('click', () => {
  const [w, h] = chosenSize();
  run(w, h, $('windowed').checked);
});

// "?frame=MS&size=WxH"
function drawFrame() {
  const ms = params.get('frame');
  const size = /^(\d{1,5})x(\d{1,5})$/.exec(params.get('size') || '');
  if (!/^\d{1,9}$/.test(ms || '')) { document.title = 'frame failed: frame must be a whole number of milliseconds'; return; }
  if (!size || +size[1] < 1 || +size[2] < 1 || +size[1] > 8192 || +size[2] > 8192) {
    document.title = 'frame failed: size must be WxH, each 1 to 8192';
    return;
  }
  const w = +size[1], h = +size[2];
  document.body.classList.add('frame');
  $('start').hidden = true;
  $('stage').hidden = false;
  const canvas = $('canvas');
  canvas.style.width = `${w}px`;
  canvas.style.height = `${h}px`;
  // Let the page lay itself out before the (long) load blocks it.
  requestAnimationFrame(() => setTimeout(() => Module.ccall('lv_frame', null, ['number', 'number', 'number'], [+ms, w, h]), 0));
}

// --- the program ----------------------------------------------------------------------------------

const Module = {
  canvas: $('canvas'),
  lvAudio,
  lvMessageBox: messageBox,
  lvFrames: 0,
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),  // the program's diagnostics; real errors throw
  onAbort: (what) => {
    setStatus(`The program stopped: ${what}`, true);
    if (frameMode) document.title = `frame failed: the program stopped (${what})`;
  },
  setStatus: (text) => { if (text && !frameMode) setStatus(text.replace(/\(\d+\/\d+\)/, '').trim()); },
  lvEvent(name, value, text) {
    if (name === 'ready') {
      lvStats.ready = performance.now();
      setStatus('');
      $('run').disabled = false;
      if (frameMode) drawFrame();
      else if (runAtOnce) run(1280, 720, true);
    } else if (name === 'playing') {
      lvStats.playing = performance.now();
      console.log('lumivane: playing');
    } else if (name === 'ended') {
      lvStats.ended = performance.now();
      lvStats.exitCode = value;
      console.log(`lumivane: ended (exit code ${value})`);
      backToStart();
    } else if (name === 'failed') {
      setStatus(text, true);
    }
  },
};
window.Module = Module;

const missing = missingFeatures();
if (missing.length) {
  const text = missing[0] === 'WebAssembly' || missing[0] === 'WebGL2'
    ? `This browser cannot show Tandrel - Lumivane: it has no ${missing[0]}.`
    : `This browser cannot show Tandrel - Lumivane: its WebGL2 lacks ${missing.join(', ')}.`;
  setStatus(`${text}\nA current Chrome, Edge or Firefox on a machine with graphics drivers has all of it.`, true);
  console.warn(`lumivane: ${text}`);
  if (frameMode) document.title = `frame failed: ${text}`;
} else {
  const script = document.createElement('script');
  script.src = 'lumivane.js';
  script.onerror = () => setStatus('The program (lumivane.js) could not be loaded.', true);
  document.body.appendChild(script);
}
})();
