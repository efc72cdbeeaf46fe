import { render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { ProgressRow } from './ProgressRow';

describe('ProgressRow', () => {
  it.each([
    { done: 1, total: 3, percent: 33 },
    { done: 1, total: 200, percent: 1 },
    { done: 0, total: 0, percent: 0 },
    { done: 12_345, total: 30_000, percent: 41 },
  ])('shows $done of $total as $percent %', ({ done, total, percent }) => {
    render(<ProgressRow label="Visits" done={done} total={total} />);
    expect(screen.getByText(`${done.toLocaleString()} / ${total.toLocaleString()} (${percent}%)`)).toBeVisible();
    const bar = screen.getByRole('progressbar', { name: 'Visits' });
    expect(bar).toHaveAttribute('aria-valuenow', String(percent));
    expect((bar.firstElementChild as HTMLElement).style.width).toBe(`${percent}%`);
  });

  it('groups the digits of the default locale', () => {
    render(<ProgressRow label="Patients" done={10_000} total={10_000} />);
    expect(screen.getByText(`${(10_000).toLocaleString()} / ${(10_000).toLocaleString()} (100%)`)).toBeVisible();
    expect((10_000).toLocaleString()).not.toBe('10000');
  });
});
