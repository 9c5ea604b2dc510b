import { defineConfig } from '@playwright/test';
import { availableParallelism } from 'node:os';

export default defineConfig({
  testDir: 'tests/page',
  testMatch: /.*\.pw\.js$/,
  fullyParallel: true,
  // The end-to-end suites run beside these; leave them half the machine.
  workers: Math.max(1, Math.min(4, Math.floor(availableParallelism() / 2))),
  // In CI the failures come right after one short line of dots, where a cut log still shows them.
  reporter: process.env.CI ? [['dot']] : [['list']],
  // A limit, not a measure: beside the desktop sessions of the end-to-end suites a test that runs
  // many requests through the PHP endpoint has taken over 25 s.
  timeout: 90000,
  use: {
    viewport: { width: 1180, height: 760 },
    launchOptions: {
      executablePath: '/usr/bin/chromium',
      args: [
        '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
        '--disable-background-networking', '--disable-component-update', '--disable-sync',
      ],
    },
  },
});
