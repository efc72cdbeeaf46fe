import { Card, CardHeader, Link, makeStyles, Text, tokens } from '@fluentui/react-components';
import { LinkRegular, MailRegular, PersonRegular } from '@fluentui/react-icons';
import type { ReactElement, ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { PageHeader } from '../shared/PageHeader';
import { addressWithoutScheme, contactEmail, developerProfileUrl } from './developerContact';

const useStyles = makeStyles({
  container: {
    display: 'flex',
    flexDirection: 'column',
    boxSizing: 'border-box',
    minHeight: 'calc(100vh - 48px)',
    padding: '16px 20px',
    width: '100%',
    maxWidth: '860px',
    margin: '0 auto',
    gap: '16px',
  },
  card: {
    width: '100%',
    padding: '16px',
  },
  cardIcon: {
    fontSize: '24px',
    color: tokens.colorBrandBackground,
  },
  section: {
    display: 'flex',
    flexDirection: 'column',
    gap: '8px',
    marginTop: '12px',
  },
  paragraph: {
    margin: 0,
    color: tokens.colorNeutralForeground2,
  },
  linkRow: {
    display: 'flex',
    alignItems: 'center',
    gap: '8px',
    marginTop: '8px',
  },
  linkIcon: {
    color: tokens.colorBrandBackground,
    flexShrink: 0,
  },
  link: {
    fontSize: tokens.fontSizeBase300,
    overflowWrap: 'anywhere',
  },
});

interface AboutCardProps {
  icon: ReactElement;
  title: string;
  children: ReactNode;
}

function AboutCard({ icon, title, children }: AboutCardProps) {
  const styles = useStyles();
  return (
    <Card className={styles.card}>
      <CardHeader
        image={icon}
        header={
          <Text as="h2" size={500} weight="semibold" style={{ margin: 0 }}>
            {title}
          </Text>
        }
      />
      <div className={styles.section}>{children}</div>
    </Card>
  );
}

/**
 * Introduces the application and its developer. Both links open with the system's default
 * program: `target="_blank"` hands a plain click to the opener, so the program's only page never
 * navigates away.
 */
export function AboutScreen() {
  const styles = useStyles();
  const { t } = useTranslation();
  return (
    <div className={styles.container}>
      <PageHeader title={t('about.title')} subtitle={t('about.subtitle')} />
      <AboutCard icon={<PersonRegular className={styles.cardIcon} />} title={t('about.developer.title')}>
        <Text as="p" size={300} className={styles.paragraph}>
          {t('about.developer.bio')}
        </Text>
        <div className={styles.linkRow}>
          <LinkRegular className={styles.linkIcon} aria-hidden />
          <Link className={styles.link} href={developerProfileUrl} target="_blank" rel="noopener noreferrer">
            {addressWithoutScheme(developerProfileUrl)}
          </Link>
        </div>
      </AboutCard>
      <AboutCard icon={<MailRegular className={styles.cardIcon} />} title={t('about.contact.title')}>
        <Text as="p" size={300} className={styles.paragraph}>
          {t('about.contact.description')}
        </Text>
        <Text as="p" size={300} className={styles.paragraph}>
          {t('about.contact.largerClinic')}
        </Text>
        <div className={styles.linkRow}>
          <MailRegular className={styles.linkIcon} aria-hidden />
          <Link className={styles.link} href={`mailto:${contactEmail}`} target="_blank" rel="noopener noreferrer">
            {contactEmail}
          </Link>
        </div>
      </AboutCard>
    </div>
  );
}
