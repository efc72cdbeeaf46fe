import { tokens, type GriffelStyle } from '@fluentui/react-components';

/**
 * The root box of a screen whose page scrolls under the top bar: at least the viewport less the
 * 48 px bar, its content in one padded column.
 */
export const scrollingPageFrame: GriffelStyle = {
  display: 'flex',
  flexDirection: 'column',
  boxSizing: 'border-box',
  minHeight: 'calc(100vh - 48px)',
  padding: `${tokens.spacingVerticalL} ${tokens.spacingHorizontalXL}`,
  width: '100%',
  gap: tokens.spacingVerticalL,
};
