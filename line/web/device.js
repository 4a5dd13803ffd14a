// Device: one serial's every job on every station, newest first, and what it now holds.
'use strict';

(async () => {
  const { t, el } = Line;
  await Line.loadTexts();
  Line.nav('device');
  const form = document.getElementById('find');
  const out = document.getElementById('device');
  const serial = el('input');
  serial.name = 'serial';
  serial.value = new URLSearchParams(location.search).get('serial') ?? '';
  const find = el('button', '', t('find'));
  find.type = 'submit';
  form.append(el('label', '', t('serial'), [serial]), find);

  function holds(state) {
    if (state.state === 'written') {
      return t('holds_image', state.image, state.digest, Line.localTime(state.at), state.station);
    }
    return state.state === 'partial' ? t('holds_part') : t('holds_nothing');
  }

  async function load() {
    if (!serial.value) {
      out.replaceChildren();
      return;
    }
    const query = 'serial=' + encodeURIComponent(serial.value);
    const data = await Line.getJson('/api/device?' + query);
    const format = (column, value) =>
      column === 'started_at' || column === 'finished_at' ? Line.localTime(value) : value;
    out.replaceChildren(
      el('div', 'holds', holds(data.holds)),
      el('section', '', null, [
        el('h2', '', serial.value, [Line.csvLink('/api/device?' + query + '&csv=jobs')]),
        Line.table(data.jobs, format)]));
    document.body.dataset.loaded = String(Number(document.body.dataset.loaded ?? 0) + 1);
  }

  const reload = Line.live(load);
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    history.replaceState(null, '', '?serial=' + encodeURIComponent(serial.value));
    reload();
  });
})();
