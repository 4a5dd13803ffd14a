// Line now: a card per station, its tiles as the station window shows them, today's figures.
'use strict';

(async () => {
  const { t, el, phase, percent } = Line;
  await Line.loadTexts();
  Line.nav('now');
  const cards = document.getElementById('cards');

  function status(station) {
    if (!station.heard) return el('div', 'status offline', t('never_heard'));
    if (station.online) return el('div', 'status online', t('online'));
    return el('div', 'status offline', t('offline_since', Line.localTime(station.updated_at)));
  }

  function tile(slot) {
    const look = phase(slot.phase);
    const word = look.words[Math.min(look.words.length - 1, Math.max(0, slot.percent ?? 0))];
    const node = el('div', 'tile ' + look.colour, null, [
      el('div', 'name', slot.name || slot.port),
      el('div', 'word', word),
    ]);
    if (slot.serial) node.appendChild(el('div', 'serial', slot.serial));
    if (slot.reason) node.appendChild(el('div', 'reason', slot.reason));
    node.dataset.slot = slot.name || slot.port;
    return node;
  }

  function today(figures) {
    const f = figures ?? { written: 0, failed: 0, first_pass_yield: null, final_yield: null, per_hour: 0, few: true };
    const line = el('div', 'today' + (f.few ? ' few' : ''),
      t('today_figures', f.written, f.failed, percent(f.first_pass_yield), percent(f.final_yield), f.per_hour));
    if (f.few) line.title = t('few_serials');
    return line;
  }

  function card(station) {
    const node = el('div', 'card' + (station.online ? '' : ' offline'), null, [
      el('h2', 'name', station.station),
      status(station),
    ]);
    node.dataset.station = station.station;
    node.dataset.online = station.online ? 'yes' : 'no';
    if (station.heard) {
      node.appendChild(el('div', 'line', station.image_label
        ? t('image_of', station.image_label, station.image_digest) : t('no_image')));
      node.appendChild(el('div', station.armed ? 'armed' : 'not-armed', t(station.armed ? 'armed' : 'not_armed')));
      if (station.operator) node.appendChild(el('div', 'line', t('operator_of', station.operator)));
      if (station.lot) node.appendChild(el('div', 'line', t('lot_of', station.lot)));
      node.appendChild(el('div', 'tiles', null, station.slots.map(tile)));
    }
    node.appendChild(today(station.today));
    return node;
  }

  async function load() {
    const now = await Line.getJson('/api/now?since=' + encodeURIComponent(Line.localMidnight().toISOString()));
    cards.replaceChildren(...now.stations.map(card));
    document.body.dataset.loaded = String(Number(document.body.dataset.loaded ?? 0) + 1);
  }

  // Offline is a matter of time: looked at again every few seconds besides each change.
  Line.live(load, 5000);
})();
