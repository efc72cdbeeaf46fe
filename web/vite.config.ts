import react from '@vitejs/plugin-react';
import { defineConfig } from 'vitest/config';

export default defineConfig({
  plugins: [react()],
  base: '/',
  build: {
    // The shell serves the bundle from memory, so one larger file costs no round trips.
    chunkSizeWarningLimit: 4096,
  },
  test: {
    projects: [
      {
        extends: true,
        test: {
          name: 'unit',
          environment: 'jsdom',
          include: ['src/**/*.test.{ts,tsx}'],
          exclude: ['src/**/*.sqlhost.test.ts'],
          setupFiles: ['src/test/setupDom.ts'],
          // The first test of a file also pays for importing the toolkit, and a test that types a
          // whole form key by key can take tens of seconds on a busy machine: the limit only
          // catches a test that hangs.
          testTimeout: 120_000,
        },
      },
      {
        extends: true,
        test: {
          name: 'sqlhost',
          environment: 'node',
          include: ['src/**/*.sqlhost.test.ts'],
          testTimeout: 120_000,
          hookTimeout: 120_000,
        },
      },
      {
        extends: true,
        test: {
          name: 'sqlhost-bench',
          environment: 'node',
          include: ['src/**/*.sqlhost.bench.ts'],
          testTimeout: 600_000,
          hookTimeout: 60_000,
        },
      },
      {
        extends: true,
        test: {
          name: 'documents-bench',
          environment: 'node',
          include: ['src/documents/**/*.bench.tsx'],
          testTimeout: 900_000,
        },
      },
    ],
  },
});
