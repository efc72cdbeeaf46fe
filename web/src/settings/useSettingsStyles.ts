import { makeStyles, shorthands, tokens } from '@fluentui/react-components';
import { scrollingPageFrame } from '../shared/pageFrame';

const NARROW = '@media (max-width: 768px)';

export const useSettingsStyles = makeStyles({
  container: scrollingPageFrame,
  card: { width: '100%', padding: tokens.spacingVerticalL, boxSizing: 'border-box' },
  cardHeader: { margin: 0, fontSize: tokens.fontSizeBase500, fontWeight: tokens.fontWeightSemibold },
  fieldGrid: {
    display: 'grid',
    gridTemplateColumns: 'minmax(0, 1fr) minmax(0, 1fr)',
    gap: tokens.spacingHorizontalM,
    marginTop: tokens.spacingVerticalM,
    [NARROW]: { gridTemplateColumns: 'minmax(0, 1fr)' },
  },
  fullWidth: { gridColumn: '1 / -1' },
  imageGrid: {
    display: 'grid',
    gridTemplateColumns: 'minmax(0, 1fr) minmax(0, 1fr)',
    gap: tokens.spacingHorizontalXL,
    marginTop: '12px',
    [NARROW]: { gridTemplateColumns: 'minmax(0, 1fr)' },
  },
  saveRow: {
    display: 'flex',
    alignItems: 'center',
    gap: '12px',
    marginTop: '16px',
    justifyContent: 'flex-end',
  },
  saved: { fontSize: tokens.fontSizeBase200, color: tokens.colorStatusSuccessForeground1 },
  languageField: { marginTop: '12px' },
  languageRow: { display: 'flex', gap: tokens.spacingHorizontalS, marginTop: '12px' },

  // Data management card.
  tools: { display: 'flex', flexDirection: 'column', gap: '12px', marginTop: '12px' },
  tool: { display: 'flex', flexDirection: 'column', alignItems: 'flex-start' },
  ruledTool: { borderTop: `1px solid ${tokens.colorNeutralStroke2}`, paddingTop: '12px' },
  toolLabel: {
    display: 'block',
    fontWeight: tokens.fontWeightSemibold,
    fontSize: tokens.fontSizeBase300,
    marginBottom: '4px',
  },
  toolHint: {
    display: 'block',
    fontSize: tokens.fontSizeBase200,
    color: tokens.colorNeutralForeground3,
    marginBottom: '8px',
  },
  dangerButton: {
    color: tokens.colorStatusDangerForeground1,
    ...shorthands.borderColor(tokens.colorStatusDangerBorder1),
  },
  smallDialog: { maxWidth: '400px' },
  clearDialog: { maxWidth: '380px' },
  warningRow: { display: 'flex', gap: '8px', marginTop: '8px' },
  clearWarningRow: { display: 'flex', alignItems: 'center', gap: '8px', marginTop: '8px' },
  warningIcon: { fontSize: '20px', color: tokens.colorStatusWarningForeground1, flexShrink: 0 },
  dangerIcon: { fontSize: '20px', color: tokens.colorStatusDangerForeground1, flexShrink: 0 },
  countText: { display: 'block', fontSize: tokens.fontSizeBase200, color: tokens.colorNeutralForeground3, marginTop: '8px' },
  clearBody: { fontSize: tokens.fontSizeBase300 },
  spreadActions: { display: 'flex', justifyContent: 'space-between', width: '100%' },
  progressContent: {
    display: 'flex',
    flexDirection: 'column',
    alignItems: 'center',
    gap: '16px',
    padding: '16px 0',
  },
  progressBody: { fontSize: tokens.fontSizeBase300, textAlign: 'center', color: tokens.colorNeutralForeground2 },
  progressRows: { display: 'flex', flexDirection: 'column', gap: '4px', width: '100%' },
  // Above the fixed top bar, so nothing outside the progress dialog can be clicked while it runs.
  aboveTopBar: { zIndex: 1001 },
});
