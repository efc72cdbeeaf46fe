import { describe, expect, it } from 'vitest';
import { readMeasuredVitals, readVital } from './vitalSigns';

// The screens' shared table (test/vitalCases.ts) covers what a nurse types; these are the
// texts at the edges of the number form.
describe('readVital', () => {
  it.each([
    { vital: 'weight', text: '.5', reading: { value: 0.5 } },
    { vital: 'weight', text: '80,', reading: { value: 80 } },
    { vital: 'weight', text: '\t80,5\n', reading: { value: 80.5 } },
    { vital: 'heartRate', text: '-0', reading: { value: 0 } },
    { vital: 'spo2', text: '100,0', reading: { value: 100 } },
    { vital: 'spo2', text: '100,01', reading: { problem: 'above100' } },
    { vital: 'temperature', text: '200', reading: { value: 200 } },
    { vital: 'weight', text: '-0,5', reading: { problem: 'negative' } },
    { vital: 'weight', text: '1.080,5', reading: { problem: 'notANumber' } },
    { vital: 'weight', text: '37,5,1', reading: { problem: 'notANumber' } },
    { vital: 'weight', text: '1e2', reading: { problem: 'notANumber' } },
    { vital: 'weight', text: 'Infinity', reading: { problem: 'notANumber' } },
    { vital: 'weight', text: '+5', reading: { problem: 'notANumber' } },
    { vital: 'weight', text: '37 5', reading: { problem: 'notANumber' } },
    { vital: 'weight', text: '   ', reading: { value: undefined } },
  ] as const)('reads $vital "$text"', ({ vital, text, reading }) => {
    expect(readVital(vital, text)).toStrictEqual(reading);
  });
});

describe('readMeasuredVitals', () => {
  it('keeps the measured values and names the first refused field in layout order', () => {
    expect(readMeasuredVitals({ heartRate: '0', temperature: 'x', spo2: '', weight: '-1' })).toStrictEqual({
      values: { heartRate: 0 },
      problems: { temperature: 'notANumber', weight: 'negative' },
      firstAtFault: 'temperature',
    });
  });
});
