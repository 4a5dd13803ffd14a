// Yield: first-pass and final yield per station and slot for a period, over time, the failures
// by reason (Pareto) and the devices per hour; every table downloadable as CSV.
'use strict';

(async () => {
  const { t, el, percent } = Line;
  await Line.loadTexts();
  Line.nav('yield');
  const form = document.getElementById('filter');
  const summary = document.getElementById('summary');
  const sections = document.getElementById('sections');
  const charts = {};

  function field(labelKey, input) {
    return el('label', '', t(labelKey), [input]);
  }
  function input(name, type) {
    const node = el('input');
    node.name = name;
    node.type = type ?? 'text';
    return node;
  }
  const period = el('select');
  period.name = 'period';
  for (const [value, key] of [['today', 'period_today'], ['week', 'period_week'], ['range', 'period_range']]) {
    const option = el('option', '', t(key));
    option.value = value;
    period.appendChild(option);
  }
  const from = input('from', 'date');
  const to = input('to', 'date');
  const lot = input('lot');
  const image = input('image');
  const station = input('station');
  const show = el('button', '', t('show'));
  show.type = 'submit';
  form.append(field('period', period), field('from', from), field('to', to), field('lot', lot),
    field('image', image), field('station', station), show);
  const showRange = () => {
    from.disabled = to.disabled = period.value !== 'range';
  };
  period.addEventListener('change', showRange);
  showRange();

  // The selection as the server's query: instants of the browser's own midnights.
  function query() {
    let start = Line.localMidnight(0);
    let end = Line.localMidnight(-1);
    if (period.value === 'week') start = Line.localMidnight(6);
    if (period.value === 'range' && from.value && to.value) {
      start = new Date(from.value + 'T00:00:00');
      end = new Date(to.value + 'T00:00:00');
      end.setDate(end.getDate() + 1);
    }
    const byDay = end - start > 2 * 24 * 3600 * 1000;
    const params = new URLSearchParams({
      from: start.toISOString(), to: end.toISOString(), lot: lot.value, image: image.value,
      station: station.value, tz: Intl.DateTimeFormat().resolvedOptions().timeZone,
      step: byDay ? 'day' : 'hour',
    });
    return params.toString();
  }

  function yieldClass(value) {
    if (value === null || value === undefined) return 'y-none';
    return value >= 95 ? 'y-good' : value >= 80 ? 'y-mid' : 'y-bad';
  }

  // The station x slot grid: a cell per slot with its first-pass and final yield.
  function grid(data) {
    const slots = [...new Set(data.grid.rows.map((row) => row[1]))].sort();
    const stations = new Map(data.stations.rows.map((row) => [row[0], row]));
    const head = el('tr', '', null, [el('th', '', t('station')), ...slots.map((slot) => el('th', '', slot)),
      el('th', '', t('all'))]);
    const cell = (row, stationName, slotName) => {
      if (!row) return el('td', 'y-none', '');
      const [serials, fpy, final, few] = row.slice(-4);
      const node = el('td', yieldClass(fpy) + (few ? ' few' : ''), null, [
        el('div', 'fpy', percent(fpy)), el('div', 'final', percent(final)), el('div', 'serials', serials)]);
      node.dataset.station = stationName;
      node.dataset.slot = slotName;
      if (few) node.title = t('few_serials');
      return node;
    };
    const rows = [...stations.keys()].map((name) => el('tr', '', null, [
      el('th', '', name),
      ...slots.map((slot) => cell(data.grid.rows.find((row) => row[0] === name && row[1] === slot), name, slot)),
      cell(stations.get(name), name, ''),
    ]));
    const legend = el('p', 'line', t('first_pass_yield') + ' / ' + t('final_yield') + ' / ' + t('serials'));
    return el('div', '', null, [legend, el('table', 'grid', null, [el('thead', '', null, [head]), el('tbody', '', null, rows)])]);
  }

  function chart(name, config) {
    if (!window.Chart) return el('div');
    const box = el('div', 'chart', null, [el('canvas')]);
    charts[name]?.destroy();
    config.options = Object.assign({ animation: false, responsive: true, maintainAspectRatio: false }, config.options);
    charts[name] = new window.Chart(box.firstChild, config);
    return box;
  }

  function section(titleKey, table, csvName, extra) {
    const title = el('h2', '', t(titleKey), [Line.csvLink('/api/yield?' + query() + '&csv=' + csvName)]);
    return el('section', '', null, [title, ...(extra ? [extra] : []), table]);
  }

  const tableFormat = (column, value) =>
    ['first_pass_yield', 'final_yield'].includes(column) ? percent(value)
      : column === 'few' ? (value ? '*' : '') : value;

  async function load() {
    const data = await Line.getJson('/api/yield?' + query());
    const [, serials, fpy, final, few] = data.line;
    summary.replaceChildren(
      el('p', few ? 'few' : '', t('first_pass_yield') + ': ' + percent(fpy) + '   ' + t('final_yield') + ': ' +
        percent(final) + '   ' + t('serials') + ': ' + serials + (few ? '  (' + t('few_serials') + ')' : '')),
      el('p', 'line', t('left_out', data.stopped, data.reference)));
    const overTime = data.over_time.rows;
    const pareto = data.reasons.rows;
    const perHour = data.per_hour.rows;
    sections.replaceChildren();
    sections.append(
      section('grid', grid(data), 'grid'),
      section('over_time', Line.table(data.over_time, tableFormat), 'over_time', chart('over_time', {
        type: 'line',
        data: { labels: overTime.map((row) => row[0]), datasets: [
          { label: t('first_pass_yield'), data: overTime.map((row) => row[2]), borderColor: '#2f6fb5' },
          { label: t('final_yield'), data: overTime.map((row) => row[3]), borderColor: '#2e8b3a' }] },
        options: { scales: { y: { min: 0, max: 100 } } },
      })),
      section('reasons', Line.table(data.reasons), 'reasons', chart('reasons', {
        data: { labels: pareto.map((row) => row[0]), datasets: [
          { type: 'bar', label: t('failures'), data: pareto.map((row) => row[1]), backgroundColor: '#c0392b', yAxisID: 'y' },
          { type: 'line', label: t('cumulative_percent'), data: pareto.map((row) => row[2]), borderColor: '#263238', yAxisID: 'percent' }] },
        options: { scales: { y: { beginAtZero: true }, percent: { position: 'right', min: 0, max: 100 } } },
      })),
      section('devices_per_hour', Line.table(data.per_hour), 'per_hour', chart('per_hour', {
        type: 'bar',
        data: { labels: perHour.map((row) => row[0]), datasets: [
          { label: t('devices_per_hour'), data: perHour.map((row) => row[1]), backgroundColor: '#2e8b3a' }] },
      })),
      section('station', Line.table(data.stations, tableFormat), 'stations'),
    );
    document.body.dataset.loaded = String(Number(document.body.dataset.loaded ?? 0) + 1);
  }

  const reload = Line.live(load);
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    reload();
  });
})();
