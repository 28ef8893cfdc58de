// Loads the style sheet without blocking the first paint (a script, because the page's
// Content-Security-Policy allows no inline handlers).
for (const link of document.querySelectorAll('link[data-async-style]')) link.media = 'all';
