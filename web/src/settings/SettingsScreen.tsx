import { Button, Card, Field, Input, Text } from '@fluentui/react-components';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { deleteSetting, getSetting, setSetting } from '../db/ClinicDatabase';
import { PageHeader } from '../shared/PageHeader';
import { DataTools } from './DataTools';
import { ImageCropField } from './ImageCropField';
import { useSaveFeedback } from './useSaveFeedback';
import { useSettingsStyles } from './useSettingsStyles';

/** The clinic's text details, in the order Save writes them. */
const CLINIC_KEYS = ['clinic_name', 'doctor_name', 'doctor_title', 'address', 'city', 'phone', 'email'] as const;
type ClinicKey = (typeof CLINIC_KEYS)[number];
type ClinicTexts = Record<ClinicKey, string>;

const EMPTY_TEXTS: ClinicTexts = {
  clinic_name: '',
  doctor_name: '',
  doctor_title: '',
  address: '',
  city: '',
  phone: '',
  email: '',
};

type ImageKey = 'clinic_logo' | 'doctor_signature';
type LanguageCode = 'sq' | 'en';

const IMAGE_SIZE = 200;

/**
 * Clinic and doctor details, the logo and signature, the interface language and the data tools.
 * Texts are stored on Save; images and the language the moment they change.
 */
export function SettingsScreen() {
  const { t, i18n } = useTranslation();
  const styles = useSettingsStyles();
  const [texts, setTexts] = useState<ClinicTexts>(EMPTY_TEXTS);
  const [logo, setLogo] = useState<string | null>(null);
  const [signature, setSignature] = useState<string | null>(null);
  const [language, setLanguage] = useState<string>(i18n.language === 'sq' ? 'sq' : 'en');
  // Save and typing stay off until every stored value has been read, so a slow or failed load
  // never overwrites stored details with the empty fields, nor the load a typed value.
  const [loaded, setLoaded] = useState(false);
  const { status, trigger } = useSaveFeedback();

  useEffect(() => {
    let active = true;
    const load = async () => {
      for (const key of CLINIC_KEYS) {
        const value = await getSetting(key);
        if (!active) return;
        setTexts((current) => ({ ...current, [key]: value ?? '' }));
      }
      const storedLogo = await getSetting('clinic_logo');
      if (!active) return;
      setLogo(storedLogo);
      const storedSignature = await getSetting('doctor_signature');
      if (!active) return;
      setSignature(storedSignature);
      const storedLanguage = await getSetting('language');
      if (!active) return;
      setLanguage(storedLanguage ?? i18n.language);
      setLoaded(true);
    };
    load().catch((error: unknown) => console.error('Failed to load the settings:', error));
    return () => {
      active = false;
    };
    // Read once when the screen opens.
  }, []);

  const save = async () => {
    try {
      for (const key of CLINIC_KEYS) await setSetting(key, texts[key]);
    } catch (error) {
      console.error('Failed to save the clinic details:', error);
      return;
    }
    trigger();
  };

  const storeImage = (key: ImageKey, value: string | null) => {
    const stored = value === null ? deleteSetting(key) : setSetting(key, value);
    stored.catch((error: unknown) => console.error(`Failed to store ${key}:`, error));
  };

  const switchLanguage = async (code: LanguageCode) => {
    setLanguage(code);
    try {
      await i18n.changeLanguage(code);
      await setSetting('language', code);
    } catch (error) {
      console.error('Failed to switch the language:', error);
    }
  };

  const restoreSettings = async (settings: Record<string, string>) => {
    setTexts(Object.fromEntries(CLINIC_KEYS.map((key) => [key, settings[key] ?? ''])) as ClinicTexts);
    setLogo(settings.clinic_logo ?? null);
    setSignature(settings.doctor_signature ?? null);
    const stored = settings.language;
    if (stored !== undefined) {
      setLanguage(stored);
      await i18n.changeLanguage(stored);
    }
  };

  const textField = (key: ClinicKey, label: string, extra: { type?: 'tel' | 'email'; placeholder?: string; full?: boolean } = {}) => (
    <Field label={label} className={extra.full ? styles.fullWidth : undefined}>
      <Input
        type={extra.type ?? 'text'}
        value={texts[key]}
        placeholder={extra.placeholder}
        // Until the stored details have been read, typing would be overwritten by them.
        readOnly={!loaded}
        onChange={(_, data) => {
          if (loaded) setTexts((current) => ({ ...current, [key]: data.value }));
        }}
      />
    </Field>
  );

  return (
    <div className={styles.container}>
      <PageHeader title={t('settings.title')} subtitle={t('settings.subtitle')} />

      <Card className={styles.card}>
        <Text as="h2" className={styles.cardHeader}>
          {t('settings.sections.clinic')}
        </Text>
        <div className={styles.fieldGrid}>
          {textField('clinic_name', t('settings.fields.clinicName'))}
          {textField('doctor_name', t('settings.fields.doctorName'))}
          {textField('doctor_title', t('settings.fields.doctorTitle'), { placeholder: 'Dr., Prof., ...' })}
          {textField('phone', t('settings.fields.phone'), { type: 'tel' })}
          {textField('address', t('settings.fields.address'), { full: true })}
          {textField('city', t('settings.fields.city'))}
          {textField('email', t('settings.fields.email'), { type: 'email' })}
        </div>
        <div className={styles.saveRow}>
          {status === 'saved' && <Text className={styles.saved}>{t('settings.buttons.saved')}</Text>}
          <Button appearance="primary" disabled={!loaded || status === 'saving'} onClick={() => void save()}>
            {t('settings.buttons.save')}
          </Button>
        </div>
      </Card>

      <Card className={styles.card}>
        <Text as="h2" className={styles.cardHeader}>
          {t('settings.sections.branding')}
        </Text>
        <div className={styles.imageGrid}>
          <ImageCropField
            value={logo}
            onChange={(value) => {
              setLogo(value);
              storeImage('clinic_logo', value);
            }}
            targetWidth={IMAGE_SIZE}
            targetHeight={IMAGE_SIZE}
            label={t('settings.fields.logo')}
            hint={t('settings.fields.logoHint')}
          />
          <ImageCropField
            value={signature}
            onChange={(value) => {
              setSignature(value);
              storeImage('doctor_signature', value);
            }}
            targetWidth={IMAGE_SIZE}
            targetHeight={IMAGE_SIZE}
            label={t('settings.fields.signature')}
            hint={t('settings.fields.signatureHint')}
          />
        </div>
      </Card>

      <Card className={styles.card}>
        <Text as="h2" className={styles.cardHeader}>
          {t('settings.sections.app')}
        </Text>
        <Field label={t('settings.fields.language')} className={styles.languageField}>
          <div className={styles.languageRow} role="group" aria-label={t('settings.fields.language')}>
            <Button
              appearance={language === 'sq' ? 'primary' : 'outline'}
              aria-pressed={language === 'sq'}
              onClick={() => void switchLanguage('sq')}
            >
              Shqip
            </Button>
            <Button
              appearance={language === 'en' ? 'primary' : 'outline'}
              aria-pressed={language === 'en'}
              onClick={() => void switchLanguage('en')}
            >
              English
            </Button>
          </div>
        </Field>
      </Card>

      <DataTools onSettingsRestored={restoreSettings} />
    </div>
  );
}
