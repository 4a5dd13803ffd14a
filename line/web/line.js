// What every page shares: the words in the browser's language, elements made with their text
// as text (never as markup), tables with their CSV download, and the bell from the server.
'use strict';

const Line = (() => {
  let words = { language: 'ru', texts: {}, phases: {} };

  async function loadTexts() {
    const response = await fetch('/api/texts', { credentials: 'same-origin' });
    words = await response.json();
    document.documentElement.lang = words.language;
    return words;
  }

  // The text of key with %1, %2... replaced by the arguments, each as plain text.
  function t(key, ...args) {
    const pattern = words.texts[key] ?? key;
    return pattern.replace(/%([1-9])/g, (whole, n) =>
      Number(n) <= args.length ? String(args[Number(n) - 1]) : whole);
  }

  function phase(key) {
    return words.phases[key] ?? { words: [key], colour: 'neutral' };
  }

  // An element with its class and text; children appended in order.
  function el(tag, className, text, children) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined && text !== null) node.textContent = String(text);
    for (const child of children ?? []) node.appendChild(child);
    return node;
  }

  function nav(active) {
    const bar = el('nav');
    bar.appendChild(el('span', 'title', 'korvalin-line'));
    for (const [page, key] of [['now', 'page_now'], ['yield', 'page_yield'], ['device', 'page_device']]) {
      const link = el('a', page === active ? 'active' : '', t(key));
      link.href = '/' + page + '.html';
      bar.appendChild(link);
    }
    document.body.prepend(el('div', 'stale', t('stale')));
    document.body.prepend(bar);
    document.title = t('title') + ' — ' + t('page_' + active);
  }

  function percent(value) {
    return value === null || value === undefined ? '—' : value.toFixed(1) + ' %';
  }

  function localTime(iso) {
    return iso ? new Date(iso).toLocaleString(words.language) : '';
  }

  // A table of {columns, rows}; format(column, value) gives a cell's text.
  function table(data, format) {
    const head = el('tr', '', null, data.columns.map((column) => el('th', '', t(column))));
    const body = data.rows.map((row) => el('tr', '', null, row.map((value, i) => {
      const text = format ? format(data.columns[i], value, row) : value;
      return el('td', typeof value === 'number' ? 'number' : '', text ?? '');
    })));
    return el('table', '', null, [el('thead', '', null, [head]), el('tbody', '', null, body)]);
  }

  function csvLink(url) {
    const link = el('a', 'csv', t('download_csv'));
    link.href = url;
    link.download = '';
    return link;
  }

  async function getJson(url) {
    const response = await fetch(url, { credentials: 'same-origin' });
    if (response.status === 401) {
      location.href = '/signin.html';
      throw new Error('sign in');
    }
    const body = await response.json();
    if (!response.ok) throw new Error(body.error ?? String(response.status));
    return body;
  }

  // Calls load now and after every change the server rings; one load at a time, the last change
  // never lost. every: also this often (ms), for what time alone changes.
  function live(load, every) {
    let running = false;
    let again = false;
    const run = async () => {
      if (running) { again = true; return; }
      running = true;
      do {
        again = false;
        try { await load(); } catch (error) { console.log(error); }
      } while (again);
      running = false;
    };
    const stale = document.querySelector('.stale');
    const events = new EventSource('/events');
    events.addEventListener('change', run);
    events.onopen = () => stale.classList.remove('shown');
    events.onerror = () => stale.classList.add('shown');
    // A page left behind gives its stream back: browsers allow a host only a few connections.
    window.addEventListener('pagehide', () => events.close());
    if (every) setInterval(run, every);
    return run;
  }

  function localMidnight(daysBack) {
    const day = new Date();
    day.setHours(0, 0, 0, 0);
    day.setDate(day.getDate() - (daysBack ?? 0));
    return day;
  }

  return { loadTexts, t, phase, el, nav, percent, localTime, table, csvLink, getJson, live, localMidnight };
})();
