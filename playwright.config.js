import { defineConfig } from '@playwright/test';

export default defineConfig({
  testDir: 'tests/page',
  testMatch: /.*\.pw\.js$/,
  fullyParallel: true,
  workers: process.env.CI ? 4 : undefined,
  reporter: [['list']],
  timeout: 30000,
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
