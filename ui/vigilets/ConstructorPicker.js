// The web constructor's picking script. It runs at the start of every document the visual view
// shows (the page's own scripts never run there) and talks to the program through the one
// message handler "mqpick", as JSON text. Once the document is parsed, the program's [mql] index
// (`indexOf`, given by the program around this script) finds the numbered elements, and the
// marks the program gave for this document (`window.__mqMarks`) go on, before the page is first
// styled and laid out. The program starts picking once the page has loaded (start); until then
// and while a click is handled (busy) nothing is posted but the hover state.
//
// The script changes nothing but inline styles. The first time it changes an element it keeps
// the element's style attribute as downloaded, so the markup as downloaded is always at hand
// (those attributes put back) without a second copy of the document.
(function (indexOf) {
  'use strict';
  if (window.__mqPicker) return;
  var MAX_SOURCE = 65536;
  var MAX_MARKUP = 1048576;
  var channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.mqpick;
  var post = function (message) {
    if (channel) channel.postMessage(JSON.stringify(message));
  };

  // Timings the benchmarks read (milliseconds), a bounded number of each; `marked` and `painted`
  // are the wall times at which the given marks went on and were first shown.
  var timings = {setup: 0, marked: 0, painted: 0, move: [], outline: [], post: [], mark: []};
  var keep = function (list, value) { if (list.length < 16384) list.push(value); };

  var keyOf = function (tag, mql) { return String(tag).toLowerCase() + '\n' + String(mql).toLowerCase(); };
  var notParsed = function () { return null; };
  var findOnPage = notParsed;

  var load = 0;
  var busy = false;
  var marks = new Map();  // key -> {bg, border}
  // A run keeps no record of table rows, so a picked row would never be found again: its cells
  // and the table itself are picked instead.
  var skipped = {HTML: 1, BODY: 1, HEAD: 1, TR: 1};

  var pickable = function (node) {
    return node && node.nodeType === 1 && node.hasAttribute('mql') && !skipped[node.tagName.toUpperCase()];
  };
  var attr = function (el, name) { var v = el.getAttribute(name); return v === null ? '' : v; };
  // element -> its style attribute as downloaded (null: none), for every element changed.
  var originals = new Map();
  var touch = function (el) { if (!originals.has(el)) originals.set(el, el.getAttribute('style')); };
  var setStyleText = function (el, text) {
    if (text === null) el.removeAttribute('style'); else el.setAttribute('style', text);
  };
  // The elements changed inside `el` (itself included).
  var changedIn = function (el) {
    var inside = [];
    originals.forEach(function (text, changed) { if (el === changed || el.contains(changed)) inside.push(changed); });
    return inside;
  };
  // The markup of `el` as downloaded.
  var sourceOf = function (el) {
    var inside = changedIn(el);
    if (!inside.length) return el.outerHTML;
    var now = inside.map(function (changed) { return changed.getAttribute('style'); });
    inside.forEach(function (changed) { setStyleText(changed, originals.get(changed)); });
    var text = el.outerHTML;
    inside.forEach(function (changed, i) { setStyleText(changed, now[i]); });
    return text;
  };
  var cut = function (text, limit) {
    if (text.length <= limit) return text;
    var end = limit;
    var c = text.charCodeAt(end - 1);
    if (c >= 0xD800 && c <= 0xDBFF) --end;
    return text.substring(0, end) + '\u2026';
  };

  var hoverStyle = function (el) {
    touch(el);
    el.style.borderColor = '#333';
    el.style.borderWidth = '2px';
    el.style.borderStyle = 'dotted';
    el.style.cursor = 'pointer';
  };
  var pickedStyle = function (el, mark) {
    touch(el);
    el.style.backgroundColor = mark.bg;
    el.style.borderColor = mark.border;
    el.style.borderWidth = '2px';
    el.style.borderStyle = 'dotted';
    el.style.cursor = 'auto';
  };
  var plainStyle = function (el) {
    if (!originals.has(el)) return;
    setStyleText(el, originals.get(el));
    originals.delete(el);
  };
  var restyle = function (el) {
    var mark = marks.get(keyOf(el.tagName, attr(el, 'mql')));
    if (mark) pickedStyle(el, mark); else plainStyle(el);
  };
  var describe = function (el, markup) {
    return {mql: attr(el, 'mql'), tag: el.tagName.toUpperCase(), id: attr(el, 'id'), cls: attr(el, 'class'),
            name: attr(el, 'name'), html: markup};
  };

  // Hover information: at most once per frame, for the last element.
  var pending = undefined;
  var scheduled = false;
  var flush = function () {
    scheduled = false;
    var el = pending;
    pending = undefined;
    if (el === undefined || !load) return;
    var begin = performance.now();
    if (el === null) {
      post({kind: 'leave', load: load});
    } else {
      var message = describe(el, cut(sourceOf(el), MAX_SOURCE));
      message.kind = 'hover';
      message.load = load;
      post(message);
    }
    keep(timings.post, performance.now() - begin);
  };
  var queue = function (el) {
    pending = el;
    if (!scheduled) { scheduled = true; window.requestAnimationFrame(flush); }
  };

  document.addEventListener('mouseover', function (e) {
    var el = e.target;
    if (!load || !pickable(el)) return;
    var begin = performance.now();
    queue(el);
    hoverStyle(el);
    var end = performance.now();
    keep(timings.move, end - begin);
    keep(timings.outline, end - e.timeStamp);
  }, true);
  document.addEventListener('mouseout', function (e) {
    var el = e.target;
    if (!load || busy || !pickable(el)) return;
    var begin = performance.now();
    restyle(el);
    queue(null);
    keep(timings.move, performance.now() - begin);
  }, true);
  var click = function (e) {
    e.preventDefault();
    e.stopPropagation();
    var el = e.target;
    if (e.type !== 'click' || !load || busy || !pickable(el)) return;
    busy = true;
    var message = describe(el, cut(el.outerHTML, MAX_MARKUP));
    message.kind = 'click';
    message.load = load;
    post(message);
  };
  document.addEventListener('click', click, true);
  document.addEventListener('auxclick', click, true);
  document.addEventListener('submit', function (e) { e.preventDefault(); e.stopPropagation(); }, true);
  document.addEventListener('dragstart', function (e) { e.preventDefault(); }, true);
  document.addEventListener('drop', function (e) { e.preventDefault(); }, true);

  var setMarks = function (items) {
    var begin = performance.now();
    var next = new Map();
    for (var i = 0; i < items.length; ++i) next.set(keyOf(items[i].tag, items[i].mql), items[i]);
    var previous = marks;
    marks = next;
    previous.forEach(function (mark, key) {
      if (next.has(key)) return;
      var el = findOnPage(mark.tag, mark.mql);
      if (el) plainStyle(el);
    });
    var found = 0;
    next.forEach(function (mark) {
      var el = findOnPage(mark.tag, mark.mql);
      if (el) { pickedStyle(el, mark); ++found; }
    });
    keep(timings.mark, performance.now() - begin);
    return found;
  };

  var parsed = function () {
    if (findOnPage !== notParsed) return;
    var begin = performance.now();
    findOnPage = indexOf(document);
    timings.setup = performance.now() - begin;
    var given = window.__mqMarks;
    if (!given || given.url !== location.href || !Array.isArray(given.items)) return;
    setMarks(given.items);
    timings.marked = performance.timeOrigin + performance.now();
    // Just after the first frame that shows them.
    window.requestAnimationFrame(function () {
      setTimeout(function () { timings.painted = performance.timeOrigin + performance.now(); }, 0);
    });
  };
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', parsed, true);
  else parsed();

  window.__mqPicker = Object.freeze({
    // Picking starts for load number `number` with the picked elements marked.
    start: function (number, items) {
      parsed();
      load = number;
      busy = false;
      var found = setMarks(items);
      post({kind: 'ready', load: load, count: document.querySelectorAll('[mql]').length});
      return found;
    },
    mark: function (items) { return setMarks(items); },
    done: function () { busy = false; },
    // The element's description as JSON text, or '' when it is not on the page.
    find: function (mql, tag) {
      var el = findOnPage(tag, mql);
      return el ? JSON.stringify(describe(el, cut(el.outerHTML, MAX_MARKUP))) : '';
    },
    // The element goes back to its markup as downloaded; the marks inside it are put on again.
    restore: function (mql, tag) {
      var el = findOnPage(tag, mql);
      if (!el) return false;
      changedIn(el).forEach(plainStyle);
      marks.delete(keyOf(tag, mql));
      setMarks(Array.from(marks.values()));
      return true;
    },
    // The timings kept so far, as JSON text; they start again.
    timings: function () {
      var text = JSON.stringify(timings);
      timings = {setup: timings.setup, marked: timings.marked, painted: timings.painted, move: [], outline: [], post: [], mark: []};
      return text;
    },
    // The markup of the element as downloaded, with its numbers.
    original: function (mql, tag) {
      var el = findOnPage(tag, mql);
      return el ? sourceOf(el) : '';
    }
  });
})
