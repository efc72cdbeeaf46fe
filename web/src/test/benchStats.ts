/** The median of figures (the upper middle one of an even count), for the benches. */
export const median = (values: readonly number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

/** The figure below which `share` of the figures lie (the nearest one), for the benches' spreads. */
export const quantile = (values: readonly number[], share: number) =>
  [...values].sort((a, b) => a - b)[Math.round((values.length - 1) * share)]!;
