import { makeStyles, shorthands, tokens } from '@fluentui/react-components';
import { scrollingPageFrame } from '../shared/pageFrame';

const labelText = {
  fontSize: tokens.fontSizeBase100,
  fontWeight: tokens.fontWeightSemibold,
  color: tokens.colorNeutralForeground3,
  textTransform: 'uppercase',
  letterSpacing: '0.4px',
} as const;

const twoColumns = {
  display: 'grid',
  // minmax(0, 1fr): a long unbroken value wraps inside its column instead of widening it.
  gridTemplateColumns: 'minmax(0, 1fr) minmax(0, 1fr)',
} as const;

export const usePatientDetailStyles = makeStyles({
  loading: {
    display: 'flex',
    justifyContent: 'center',
    padding: tokens.spacingVerticalXXL,
  },
  container: scrollingPageFrame,
  topBar: {
    display: 'flex',
    alignItems: 'center',
    justifyContent: 'space-between',
    gap: tokens.spacingHorizontalM,
  },
  nameRow: {
    display: 'flex',
    alignItems: 'center',
    gap: tokens.spacingHorizontalM,
    minWidth: 0,
  },
  avatar: {
    width: '48px',
    height: '48px',
    borderRadius: '50%',
    flexShrink: 0,
    display: 'flex',
    alignItems: 'center',
    justifyContent: 'center',
    backgroundColor: tokens.colorBrandBackground,
    color: tokens.colorNeutralForegroundOnBrand,
    fontSize: '17px',
    fontWeight: 700,
  },
  nameBlock: {
    display: 'flex',
    flexDirection: 'column',
    minWidth: 0,
    overflowWrap: 'anywhere',
  },
  name: {
    margin: 0,
  },
  muted: {
    color: tokens.colorNeutralForeground3,
  },
  card: {
    width: '100%',
    padding: tokens.spacingVerticalL,
  },
  cardHeader: {
    display: 'flex',
    alignItems: 'center',
    justifyContent: 'space-between',
    marginBottom: tokens.spacingVerticalM,
  },
  cardTitle: {
    display: 'flex',
    alignItems: 'center',
    gap: tokens.spacingHorizontalS,
  },
  viewGrid: {
    ...twoColumns,
    rowGap: tokens.spacingVerticalM,
    columnGap: tokens.spacingHorizontalXXL,
  },
  detailItem: {
    display: 'flex',
    flexDirection: 'column',
    gap: '3px',
    minWidth: 0,
  },
  detailValue: {
    overflowWrap: 'anywhere',
    whiteSpace: 'pre-wrap',
  },
  label: labelText,
  fullWidth: {
    gridColumn: '1 / -1',
  },
  separator: {
    gridColumn: '1 / -1',
    borderTop: `1px solid ${tokens.colorNeutralStroke2}`,
    margin: `${tokens.spacingVerticalXS} 0`,
  },
  editGrid: {
    ...twoColumns,
    gap: tokens.spacingVerticalM,
  },
  editActions: {
    display: 'flex',
    justifyContent: 'flex-end',
    gap: tokens.spacingHorizontalM,
    marginTop: tokens.spacingVerticalL,
    paddingTop: tokens.spacingVerticalM,
    borderTop: `1px solid ${tokens.colorNeutralStroke2}`,
  },
  empty: {
    display: 'block',
    textAlign: 'center',
    padding: tokens.spacingVerticalL,
    color: tokens.colorNeutralForeground3,
  },
  list: {
    display: 'flex',
    flexDirection: 'column',
    gap: tokens.spacingVerticalXS,
  },
  visitRow: {
    display: 'flex',
    alignItems: 'center',
    justifyContent: 'space-between',
    padding: `${tokens.spacingVerticalS} ${tokens.spacingHorizontalM}`,
    borderRadius: tokens.borderRadiusMedium,
    backgroundColor: tokens.colorNeutralBackground2,
    gap: tokens.spacingHorizontalM,
  },
  visitInfo: {
    display: 'flex',
    alignItems: 'center',
    gap: tokens.spacingHorizontalM,
    flexWrap: 'wrap',
  },
  iconText: {
    display: 'flex',
    alignItems: 'center',
    gap: tokens.spacingHorizontalXS,
  },
  icon: {
    fontSize: '14px',
    color: tokens.colorNeutralForeground3,
  },
  dangerText: {
    color: tokens.colorStatusDangerForeground1,
    flexShrink: 0,
  },
  encounter: {
    border: `1px solid ${tokens.colorNeutralStroke2}`,
    borderRadius: tokens.borderRadiusMedium,
    overflow: 'hidden',
  },
  encounterHeader: {
    display: 'flex',
    alignItems: 'center',
    justifyContent: 'space-between',
    gap: tokens.spacingHorizontalM,
    padding: `${tokens.spacingVerticalS} ${tokens.spacingHorizontalM}`,
    cursor: 'pointer',
    backgroundColor: tokens.colorNeutralBackground2,
    ':hover': {
      backgroundColor: tokens.colorNeutralBackground2Hover,
    },
  },
  encounterSummary: {
    display: 'flex',
    alignItems: 'center',
    gap: tokens.spacingHorizontalM,
    minWidth: 0,
  },
  // The texts of a visit row and an entry header, as the toolkit's Text draws sizes 300
  // (semibold) and 200.
  timeRange: {
    fontSize: tokens.fontSizeBase300,
    lineHeight: tokens.lineHeightBase300,
    fontWeight: tokens.fontWeightSemibold,
  },
  rowDate: {
    fontSize: tokens.fontSizeBase200,
    lineHeight: tokens.lineHeightBase200,
    color: tokens.colorNeutralForeground3,
    flexShrink: 0,
  },
  encounterPreview: {
    fontSize: tokens.fontSizeBase300,
    lineHeight: tokens.lineHeightBase300,
    color: tokens.colorNeutralForeground2,
    minWidth: 0,
    overflowWrap: 'anywhere',
  },
  chevron: {
    color: tokens.colorNeutralForeground3,
    flexShrink: 0,
  },
  encounterBody: {
    ...twoColumns,
    gap: tokens.spacingVerticalM,
    padding: tokens.spacingVerticalM,
    borderTop: `1px solid ${tokens.colorNeutralStroke2}`,
    backgroundColor: tokens.colorNeutralBackground1,
  },
  soapItem: {
    display: 'flex',
    flexDirection: 'column',
    gap: '4px',
    minWidth: 0,
  },
  preWrap: {
    whiteSpace: 'pre-wrap',
    overflowWrap: 'anywhere',
  },
  prescriptions: {
    gridColumn: '1 / -1',
    display: 'flex',
    flexDirection: 'column',
    gap: '4px',
  },
  prescriptionsTitle: {
    color: tokens.colorNeutralForeground3,
    textTransform: 'uppercase',
    letterSpacing: '0.4px',
  },
  prescription: {
    padding: `${tokens.spacingVerticalXS} ${tokens.spacingHorizontalM}`,
    backgroundColor: tokens.colorNeutralBackground2,
    borderRadius: tokens.borderRadiusMedium,
    border: `1px solid ${tokens.colorNeutralStroke2}`,
    overflowWrap: 'anywhere',
  },
  prescriptionDetails: {
    color: tokens.colorNeutralForeground3,
    marginLeft: tokens.spacingHorizontalS,
  },
  prescriptionNote: {
    display: 'block',
    marginTop: '2px',
    color: tokens.colorNeutralForeground2,
    fontStyle: 'italic',
  },
  dialogSurface: {
    maxWidth: '360px',
  },
  dialogWhen: {
    display: 'flex',
    alignItems: 'center',
    gap: tokens.spacingHorizontalS,
    marginTop: tokens.spacingVerticalM,
  },
  // The two actions keep their labels on one line within the narrow dialog.
  dialogAction: {
    whiteSpace: 'nowrap',
  },
  dialogDanger: {
    whiteSpace: 'nowrap',
    color: tokens.colorStatusDangerForeground1,
    ...shorthands.borderColor(tokens.colorStatusDangerBorder1),
  },
});

export type PatientDetailStyles = ReturnType<typeof usePatientDetailStyles>;
