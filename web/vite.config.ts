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
          // The first test of a file also pays for importing the toolkit, which can pass the
          // default 5 s on a busy machine.
          testTimeout: 15_000,
        },
      },
      {
        extends: true,
        test: {
          name: 'sqlhost',
          environment: 'node',
          include: ['src/**/*.sqlhost.test.ts'],
          testTimeout: 30_000,
          hookTimeout: 30_000,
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
