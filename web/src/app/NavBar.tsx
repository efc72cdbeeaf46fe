import { Button, makeStyles } from '@fluentui/react-components';
import { HomeRegular } from '@fluentui/react-icons';
import { useTranslation } from 'react-i18next';

const useStyles = makeStyles({
  bar: {
    position: 'fixed',
    top: 0,
    left: 0,
    right: 0,
    zIndex: 1000,
    display: 'flex',
    alignItems: 'center',
    padding: '8px 16px',
    borderBottom: '1px solid rgba(255, 255, 255, 0.18)',
    backgroundColor: 'rgba(246, 246, 246, 0.6)',
    backdropFilter: 'blur(20px) saturate(180%)',
    WebkitBackdropFilter: 'blur(20px) saturate(180%)',
  },
});

export interface NavBarProps {
  onGoHome: () => void;
}

/** The fixed top bar over every screen but the hub; content scrolls blurred beneath it. */
export function NavBar({ onGoHome }: NavBarProps) {
  const styles = useStyles();
  const { t } = useTranslation();
  return (
    <nav className={styles.bar}>
      <Button appearance="subtle" icon={<HomeRegular />} onClick={() => onGoHome()}>
        {t('nav.home')}
      </Button>
    </nav>
  );
}
