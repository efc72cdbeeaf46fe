import { Card, CardHeader, Text, makeStyles, tokens } from '@fluentui/react-components';
import { useTranslation } from 'react-i18next';
import { PageHeader } from '../shared/PageHeader';
import { showMessage } from '../shared/showMessage';
import { trackEvent } from '../shared/usageEvents';
import { scrollingPageFrame } from '../shared/pageFrame';
import { PatientForm } from './PatientForm';

const usePatientRegistrationStyles = makeStyles({
  container: scrollingPageFrame,
  card: {
    width: '100%',
    padding: tokens.spacingVerticalL,
  },
});

export interface PatientRegistrationScreenProps {
  /** Called once the user has acknowledged the success message. */
  onSuccess?: () => void;
}

/** The screen `register`: the patient form inside a card, under the page header. */
export function PatientRegistrationScreen({ onSuccess }: PatientRegistrationScreenProps) {
  const styles = usePatientRegistrationStyles();
  const { t } = useTranslation();

  const handleRegistered = () => {
    void trackEvent('patient_registered');
    // The form has been emptied and its first field has the focus.
    showMessage(t('patientRegistration.messages.success'));
    onSuccess?.();
  };

  return (
    <div className={styles.container}>
      <PageHeader title={t('patientRegistration.title')} subtitle={t('patientRegistration.subtitle')} />
      <Card className={styles.card}>
        <CardHeader
          header={
            <Text weight="semibold" size={500}>
              {t('patientRegistration.personalInfo')}
            </Text>
          }
        />
        <PatientForm onSuccess={handleRegistered} />
      </Card>
    </div>
  );
}
