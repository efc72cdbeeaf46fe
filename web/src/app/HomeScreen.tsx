import { Card, makeStyles, Text, tokens } from '@fluentui/react-components';
import {
  CalendarAddRegular,
  CalendarMonthRegular,
  HistoryRegular,
  InfoRegular,
  PeopleRegular,
  SettingsRegular,
  type FluentIcon,
} from '@fluentui/react-icons';
import { useId } from 'react';
import { useTranslation } from 'react-i18next';
import { buttonKeys } from '../shared/buttonKeys';
import type { ScreenId } from '../shared/screenContracts';

type CardArea = 'newVisit' | 'schedule' | 'pastVisits' | 'patients' | 'settings' | 'about';

interface HubCard {
  id: ScreenId;
  Icon: FluentIcon;
  area: CardArea;
}

/** The hub's cards in display order; each opens the screen of its id. */
const HUB_CARDS: readonly HubCard[] = [
  { id: 'new-visit', Icon: CalendarAddRegular, area: 'newVisit' },
  { id: 'schedule', Icon: CalendarMonthRegular, area: 'schedule' },
  { id: 'past-visits', Icon: HistoryRegular, area: 'pastVisits' },
  { id: 'patients', Icon: PeopleRegular, area: 'patients' },
  { id: 'settings', Icon: SettingsRegular, area: 'settings' },
  { id: 'about', Icon: InfoRegular, area: 'about' },
];

const useStyles = makeStyles({
  container: {
    display: 'flex',
    flexDirection: 'column',
    boxSizing: 'border-box',
    height: '100vh',
    overflowY: 'auto',
    padding: '24px',
    width: '100%',
    maxWidth: '1200px',
    margin: '0 auto',
  },
  header: {
    display: 'flex',
    flexDirection: 'column',
    alignItems: 'center',
    marginBottom: '24px',
  },
  title: {
    margin: 0,
  },
  grid: {
    display: 'grid',
    gridTemplateColumns: 'repeat(auto-fit, minmax(280px, 1fr))',
    gap: '20px',
    '@media (max-width: 768px)': {
      gridTemplateColumns: '1fr',
    },
  },
  card: {
    padding: '24px',
    cursor: 'pointer',
    transition: 'all 0.2s ease',
    ':hover': {
      transform: 'translateY(-4px)',
      boxShadow: tokens.shadow16,
    },
  },
  cardContent: {
    display: 'flex',
    flexDirection: 'column',
    alignItems: 'center',
    gap: '12px',
    textAlign: 'center',
  },
  icon: {
    fontSize: '48px',
    color: tokens.colorBrandBackground,
  },
});

export interface HomeScreenProps {
  onNavigate: (screen: ScreenId) => void;
}

export function HomeScreen({ onNavigate }: HomeScreenProps) {
  const styles = useStyles();
  const { t } = useTranslation();
  const idPrefix = useId();
  return (
    <div className={styles.container}>
      <header className={styles.header}>
        <Text as="h1" size={900} weight="bold" className={styles.title}>
          {t('home.title')}
        </Text>
        <Text size={400}>{t('home.subtitle')}</Text>
      </header>
      <div className={styles.grid}>
        {HUB_CARDS.map(({ id, Icon, area }) => {
          const titleId = `${idPrefix}-${id}`;
          const open = () => onNavigate(id);
          return (
            <Card
              key={id}
              role="button"
              tabIndex={0}
              className={styles.card}
              aria-labelledby={titleId}
              aria-describedby={`${titleId}-description`}
              onClick={open}
              {...buttonKeys(open)}
            >
              <div className={styles.cardContent}>
                <Icon className={styles.icon} aria-hidden />
                <Text id={titleId} size={600} weight="semibold">
                  {t(`home.${area}.title`)}
                </Text>
                <Text id={`${titleId}-description`} size={300}>
                  {t(`home.${area}.description`)}
                </Text>
              </div>
            </Card>
          );
        })}
      </div>
    </div>
  );
}
