import { makeStyles, shorthands, tokens, type GriffelStyle } from '@fluentui/react-components';
import { slotHeight } from './week';

const narrow = '@media (max-width: 768px)';
const slotRowHeight = `${slotHeight}px`;

/** The header row and the slot rows share their columns, so each day's header stands over its slots. */
const weekColumns: GriffelStyle = {
  display: 'grid',
  gridTemplateColumns: '52px repeat(7, 1fr)',
  minWidth: '480px',
};

/** The booking form's framed rows: the linked patient and the time range. */
const bookingBand: GriffelStyle = {
  display: 'flex',
  alignItems: 'center',
  gap: tokens.spacingHorizontalS,
  padding: `${tokens.spacingVerticalS} ${tokens.spacingHorizontalM}`,
  borderRadius: tokens.borderRadiusMedium,
  marginTop: tokens.spacingVerticalM,
};

/**
 * The schedule's styles: its screen, its dialogs and the booking form. Cells and chips are
 * composed in a fixed order (see WeekGrid and VisitChip in ScheduleScreen.tsx): base, full
 * hour, today, past, so that a past slot in today's column looks past.
 */
export const useScheduleStyles = makeStyles({
  root: {
    display: 'flex',
    height: 'calc(100vh - 48px)',
    overflow: 'hidden',
    boxSizing: 'border-box',
    padding: `${tokens.spacingVerticalS} ${tokens.spacingHorizontalM}`,
    gap: tokens.spacingHorizontalM,
    [narrow]: {
      flexDirection: 'column',
      height: 'auto',
      overflowY: 'auto',
    },
  },
  calendarCol: {
    flex: 1,
    minWidth: 0,
    display: 'flex',
    flexDirection: 'column',
    overflow: 'hidden',
  },
  calendarNav: {
    display: 'flex',
    alignItems: 'center',
    gap: tokens.spacingHorizontalS,
    paddingBottom: tokens.spacingVerticalXS,
  },
  weekLabel: {
    flex: 1,
    display: 'flex',
    alignItems: 'center',
    justifyContent: 'center',
    gap: tokens.spacingHorizontalS,
  },
  weekWrapper: {
    flex: 1,
    minHeight: 0,
    display: 'flex',
    flexDirection: 'column',
    border: `1px solid ${tokens.colorNeutralStroke2}`,
    borderRadius: tokens.borderRadiusMedium,
    overflow: 'hidden',
  },
  weekHeaderGrid: {
    ...weekColumns,
    borderBottom: `2px solid ${tokens.colorNeutralStroke2}`,
    flexShrink: 0,
  },
  weekScrollBody: {
    flex: 1,
    minHeight: 0,
    overflow: 'auto',
  },
  weekGrid: weekColumns,
  timeGutter: {
    backgroundColor: tokens.colorNeutralBackground3,
    borderRight: `1px solid ${tokens.colorNeutralStroke2}`,
  },
  dayHeaderCell: {
    display: 'flex',
    flexDirection: 'column',
    alignItems: 'center',
    gap: '1px',
    padding: `${tokens.spacingVerticalXS} ${tokens.spacingHorizontalXS}`,
    backgroundColor: tokens.colorNeutralBackground3,
    borderRight: `1px solid ${tokens.colorNeutralStroke2}`,
  },
  dayHeaderToday: {
    backgroundColor: tokens.colorBrandBackground2,
  },
  dayName: {
    color: tokens.colorNeutralForeground3,
  },
  dayNumber: {
    color: tokens.colorNeutralForeground1,
  },
  todayText: {
    color: tokens.colorBrandForeground1,
  },
  timeLabelCell: {
    height: slotRowHeight,
    boxSizing: 'border-box',
    display: 'flex',
    justifyContent: 'flex-end',
    alignItems: 'flex-start',
    paddingRight: '6px',
    paddingTop: '2px',
    fontSize: '10px',
    lineHeight: '12px',
    color: tokens.colorNeutralForeground3,
    backgroundColor: tokens.colorNeutralBackground2,
    borderRight: `1px solid ${tokens.colorNeutralStroke2}`,
  },
  timeLabelHour: {
    borderTop: `1px solid ${tokens.colorNeutralStroke2}`,
  },
  slotCell: {
    height: slotRowHeight,
    boxSizing: 'border-box',
    // A cell out of view is not laid out or painted inside: its size comes from the grid and
    // its height, and it clips its content already, so it looks the same when it comes into view.
    contentVisibility: 'auto',
    display: 'flex',
    flexDirection: 'column',
    padding: '1px 3px',
    overflow: 'hidden',
    cursor: 'pointer',
    borderRight: `1px solid ${tokens.colorNeutralStroke3}`,
    borderBottom: `1px solid ${tokens.colorNeutralStroke3}`,
    ':hover': { backgroundColor: tokens.colorNeutralBackground1Hover },
    ':focus-visible': {
      outline: `2px solid ${tokens.colorStrokeFocus2}`,
      outlineOffset: '-2px',
    },
  },
  slotCellHour: {
    borderTop: `1px solid ${tokens.colorNeutralStroke2}`,
  },
  slotCellToday: {
    backgroundColor: tokens.colorBrandBackground2,
    ':hover': { backgroundColor: tokens.colorBrandBackground2Hover },
  },
  slotCellPast: {
    backgroundColor: tokens.colorNeutralBackground3,
    cursor: 'default',
    ':hover': { backgroundColor: tokens.colorNeutralBackground3 },
  },
  visitChip: {
    display: 'flex',
    alignItems: 'center',
    gap: '2px',
    padding: '0 5px',
    flex: 1,
    minWidth: 0,
    maxWidth: '100%',
    boxSizing: 'border-box',
    borderRadius: tokens.borderRadiusSmall,
    backgroundColor: tokens.colorBrandBackground,
    color: tokens.colorNeutralForegroundOnBrand,
    fontSize: '10px',
    whiteSpace: 'nowrap',
    overflow: 'hidden',
    cursor: 'pointer',
    ':hover': { backgroundColor: tokens.colorBrandBackgroundHover },
  },
  visitChipCompleted: {
    backgroundColor: tokens.colorNeutralBackground5,
    color: tokens.colorNeutralForeground3,
    ':hover': { backgroundColor: tokens.colorNeutralBackground5Hover },
  },
  chipName: {
    overflow: 'hidden',
    textOverflow: 'ellipsis',
    minWidth: 0,
  },
  chipLink: {
    fontSize: '9px',
    flexShrink: 0,
  },
  calendarFooter: {
    display: 'flex',
    alignItems: 'center',
    gap: tokens.spacingHorizontalM,
    paddingTop: tokens.spacingVerticalXS,
    color: tokens.colorNeutralForeground3,
    [narrow]: { display: 'none' },
  },
  sidebarCol: {
    width: '240px',
    flexShrink: 0,
    display: 'flex',
    flexDirection: 'column',
    overflow: 'hidden',
    [narrow]: {
      width: '100%',
      maxHeight: '220px',
    },
  },
  sidebarHeader: {
    display: 'flex',
    alignItems: 'center',
    justifyContent: 'space-between',
    paddingBottom: tokens.spacingVerticalXS,
  },
  sidebarList: {
    flex: 1,
    minHeight: 0,
    overflowY: 'auto',
    border: `1px solid ${tokens.colorNeutralStroke2}`,
    borderRadius: tokens.borderRadiusMedium,
  },
  sidebarItem: {
    display: 'flex',
    flexDirection: 'column',
    width: '100%',
    boxSizing: 'border-box',
    padding: `${tokens.spacingVerticalXS} ${tokens.spacingHorizontalS}`,
    cursor: 'pointer',
    border: 'none',
    borderBottom: `1px solid ${tokens.colorNeutralStroke3}`,
    backgroundColor: 'transparent',
    textAlign: 'left',
    font: 'inherit',
    color: 'inherit',
    ':hover': { backgroundColor: tokens.colorNeutralBackground1Hover },
    ':focus-visible': {
      outline: `2px solid ${tokens.colorStrokeFocus2}`,
      outlineOffset: '-2px',
    },
  },
  sidebarItemRow: {
    display: 'flex',
    alignItems: 'center',
    gap: tokens.spacingHorizontalXS,
    minWidth: 0,
  },
  sidebarItemMeta: {
    color: tokens.colorNeutralForeground3,
  },
  sidebarItemName: {
    overflow: 'hidden',
    textOverflow: 'ellipsis',
    whiteSpace: 'nowrap',
    minWidth: 0,
  },
  sidebarSpinner: {
    display: 'flex',
    justifyContent: 'center',
    padding: tokens.spacingVerticalS,
  },
  sidebarEmpty: {
    flex: 1,
    display: 'flex',
    flexDirection: 'column',
    alignItems: 'center',
    justifyContent: 'center',
    gap: tokens.spacingVerticalXS,
    border: `1px solid ${tokens.colorNeutralStroke2}`,
    borderRadius: tokens.borderRadiusMedium,
    color: tokens.colorNeutralForeground3,
  },
  brandIcon: {
    color: tokens.colorBrandForeground1,
    flexShrink: 0,
  },
  mutedIcon: {
    color: tokens.colorNeutralForeground3,
    flexShrink: 0,
  },
  // Visit and crowded-slot dialogs.
  smallDialog: {
    maxWidth: '360px',
  },
  visitDialogContent: {
    display: 'flex',
    flexDirection: 'column',
    alignItems: 'flex-start',
    gap: tokens.spacingVerticalS,
    marginTop: tokens.spacingVerticalS,
  },
  slotDialogContent: {
    display: 'flex',
    flexDirection: 'column',
    gap: tokens.spacingVerticalXS,
    marginTop: tokens.spacingVerticalS,
  },
  iconLine: {
    display: 'flex',
    alignItems: 'center',
    gap: tokens.spacingHorizontalS,
  },
  mutedText: {
    color: tokens.colorNeutralForeground3,
  },
  registeredButton: {
    color: tokens.colorBrandForeground1,
  },
  dangerButton: {
    color: tokens.colorStatusDangerForeground1,
    ...shorthands.borderColor(tokens.colorStatusDangerBorder1),
  },
  slotVisitBox: {
    display: 'flex',
    flexDirection: 'column',
    alignItems: 'flex-start',
    gap: '2px',
    padding: `${tokens.spacingVerticalXS} ${tokens.spacingHorizontalM}`,
    borderRadius: tokens.borderRadiusMedium,
    backgroundColor: tokens.colorNeutralBackground2,
    border: `1px solid ${tokens.colorNeutralStroke2}`,
    cursor: 'pointer',
    textAlign: 'left',
    font: 'inherit',
    color: 'inherit',
    ':hover': { backgroundColor: tokens.colorNeutralBackground2Hover },
  },
  // The booking dialog.
  bookingDialog: {
    maxWidth: '480px',
  },
  linkedPatient: {
    ...bookingBand,
    justifyContent: 'space-between',
    backgroundColor: tokens.colorBrandBackground2,
    border: `1px solid ${tokens.colorBrandStroke1}`,
  },
  linkedPatientInfo: {
    display: 'flex',
    flexWrap: 'wrap',
    alignItems: 'center',
    gap: tokens.spacingHorizontalS,
    minWidth: 0,
  },
  formGrid: {
    display: 'grid',
    // minmax(0, ...): an input's intrinsic width must not widen its column past the dialog.
    gridTemplateColumns: 'repeat(2, minmax(0, 1fr))',
    gap: tokens.spacingHorizontalM,
    marginTop: tokens.spacingVerticalM,
  },
  fieldInput: {
    // The input's own width (its size attribute) must not push it past a narrow column.
    width: '100%',
    minWidth: 0,
  },
  timeRangeDisplay: {
    ...bookingBand,
    backgroundColor: tokens.colorNeutralBackground2,
    border: `1px solid ${tokens.colorNeutralStroke2}`,
  },
  timeRangeText: {
    flex: 1,
  },
  durationSelect: {
    width: '110px',
  },
  vitalsLabel: {
    display: 'block',
    marginTop: tokens.spacingVerticalM,
    marginBottom: tokens.spacingVerticalXXS,
    color: tokens.colorNeutralForeground3,
  },
  vitalsGrid: {
    display: 'grid',
    gridTemplateColumns: 'repeat(3, minmax(0, 1fr))',
    gap: tokens.spacingHorizontalS,
    marginTop: tokens.spacingVerticalXS,
  },
});
