// Playwright fixtures: the built page served from the dist folder under a fixed origin, with
// the fake host injected before any page script runs.
import { test as base, expect } from '@playwright/test';
import { readFileSync, existsSync } from 'node:fs';
import { join, dirname, extname } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
export const PAGE_DIST = process.env.LUMARELLO_PAGE_DIST || join(here, '../../build/page/dist');
export const PAGE_ORIGIN = 'http://lumarello.test';

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png' };

export const test = base.extend({
  // Set before navigation to run code ahead of the page (for example seeding localStorage).
  page: async ({ page }, use) => {
    if (!existsSync(join(PAGE_DIST, 'index.html'))) throw new Error(`built page not found in ${PAGE_DIST}`);
    await page.route(`${PAGE_ORIGIN}/**`, (route) => {
      const path = new URL(route.request().url()).pathname;
      const file = join(PAGE_DIST, path === '/' ? 'index.html' : path);
      if (!file.startsWith(PAGE_DIST) || !existsSync(file)) return route.fulfill({ status: 404, body: 'not found' });
      return route.fulfill({
        status: 200,
        contentType: TYPES[extname(file)] || 'application/octet-stream',
        body: readFileSync(file),
      });
    });
    await page.addInitScript({ path: join(here, 'fake-host.js') });
    await use(page);
  },
});

// Opens the page, optionally with localStorage seeded before the page's scripts run.
export async function openPage(page, { storage = {}, protectedToken = '' } = {}) {
  await page.addInitScript(([entries, token]) => {
    if (!sessionStorage.getItem('__seeded')) {
      for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
      sessionStorage.setItem('__seeded', '1');
    }
    globalThis.__lumarelloProtected.uploadToken = token;
  }, [storage, protectedToken]);
  await page.goto(`${PAGE_ORIGIN}/index.html`);
  await page.waitForFunction(() => document.getElementById('app')?.childElementCount > 0);
}

export { expect };
