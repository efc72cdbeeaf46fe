import { Button, Text, makeStyles, tokens } from '@fluentui/react-components';
import { ChevronLeftRegular, ChevronRightRegular } from '@fluentui/react-icons';
import { useTranslation } from 'react-i18next';

const useStyles = makeStyles({
  pager: {
    display: 'flex',
    justifyContent: 'space-between',
    alignItems: 'center',
    flexShrink: 0,
    paddingTop: tokens.spacingVerticalXS,
  },
  pageText: {
    color: tokens.colorNeutralForeground3,
  },
});

export interface PagerProps {
  /** The page shown, from 0. */
  page: number;
  /** How many pages there are, at least 1. */
  pages: number;
  /** Both arrows are disabled while true (a page is loading). */
  busy?: boolean;
  onPrevious: () => void;
  onNext: () => void;
}

/** The row under a paged list: previous arrow, "Page n of m", next arrow. */
export function Pager({ page, pages, busy = false, onPrevious, onNext }: PagerProps) {
  const styles = useStyles();
  const { t } = useTranslation();
  const pageName = (index: number) => t('patientList.page', { page: index + 1, total: pages });
  return (
    <div className={styles.pager}>
      {/* Each arrow is named by the page it leads to (the first and last for a disabled one). */}
      <Button
        appearance="subtle"
        icon={<ChevronLeftRegular />}
        aria-label={pageName(Math.max(page - 1, 0))}
        disabled={page === 0 || busy}
        onClick={onPrevious}
      />
      <Text size={200} className={styles.pageText}>
        {pageName(page)}
      </Text>
      <Button
        appearance="subtle"
        icon={<ChevronRightRegular />}
        aria-label={pageName(Math.min(page + 1, pages - 1))}
        disabled={page >= pages - 1 || busy}
        onClick={onNext}
      />
    </div>
  );
}
