// The sign-in page: its words in the browser's language (the words need no session).
'use strict';

(async () => {
  const response = await fetch('/api/texts', { credentials: 'same-origin' });
  const words = response.ok ? await response.json() : { texts: {} };
  const text = (key, fallback) => words.texts?.[key] ?? fallback;
  document.querySelector('#token-label span').textContent = text('token', 'Token');
  document.querySelector('button').textContent = text('sign_in', 'Sign in');
  document.title = 'korvalin-line — ' + text('sign_in', 'Sign in');
  if (new URLSearchParams(location.search).has('wrong')) {
    document.getElementById('wrong').textContent = text('token_wrong', 'Wrong token');
  }
})();
