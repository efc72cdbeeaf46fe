import { describe, expect, it } from 'vitest';
import { readPrescriptionItems } from './prescriptions';

describe('readPrescriptionItems', () => {
  it.each([
    { stored: null, items: [] },
    { stored: undefined, items: [] },
    { stored: '', items: [] },
    { stored: 'not json', items: [] },
    { stored: '{}', items: [] },
    { stored: 'null', items: [] },
    { stored: '"[]"', items: [] },
    { stored: '[null, "x", 3, [], {"drug": {}}, {"drug": null}, {"dose": "5 mg"}]', items: [] },
    // A number counts as its digits; any other non-text field is left out of the item.
    { stored: '[{"drug": 5, "dose": {}, "instructions": null, "notes": true}]', items: [{ drug: '5' }] },
    {
      stored: '[{"drug":"Amoksicilinë","dose":"500 mg","instructions":"3× në ditë, pas ushqimit"}]',
      items: [{ drug: 'Amoksicilinë', dose: '500 mg', instructions: '3× në ditë, pas ushqimit' }],
    },
    {
      stored: '[{"drug":"Ibuprofen","dose":"","frequency":"2x","duration":7,"notes":"","extra":"kept out"}]',
      items: [{ drug: 'Ibuprofen', dose: '', frequency: '2x', duration: '7', notes: '' }],
    },
  ])('reads $stored', ({ stored, items }) => {
    expect(readPrescriptionItems(stored)).toEqual(items);
  });

  it('keeps the order of the stored list and skips only the bad entries', () => {
    const stored = JSON.stringify([{ drug: 'B' }, 'junk', { drug: 'A', dose: '1' }, { drug: '' }]);
    expect(readPrescriptionItems(stored).map((item) => item.drug)).toEqual(['B', 'A', '']);
  });
});
