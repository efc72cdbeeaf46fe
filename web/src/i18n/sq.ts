import type { TranslationTree } from './en';

/** Albanian texts: the language the interface starts in. */
const nav: TranslationTree['nav'] = {
  home: 'Ballina',
};

const home: TranslationTree['home'] = {
  title: 'Sistemi i Menaxhimit të Klinikës',
  subtitle: 'Zgjidhni një opsion për të vazhduar',
  newVisit: {
    title: 'Vizitë e Re',
    description: 'Krijo një vizitë të re për një pacient',
  },
  schedule: {
    title: 'Orari',
    description: 'Shiko dhe menaxho orarin e vizitave',
  },
  pastVisits: {
    title: 'Vizita të Kaluara',
    description: 'Shiko historinë e vizitave të mëparshme',
  },
  patients: {
    title: 'Pacientët',
    description: 'Menaxho të dhënat e pacientëve',
  },
  settings: {
    title: 'Konfigurimet',
    description: 'Konfiguro parametrat e aplikacionit',
  },
  about: {
    title: 'Informacion',
    description: 'Rreth Sanelos dhe zhvilluesit',
  },
};

const patientRegistration: TranslationTree['patientRegistration'] = {
  title: 'Regjistrimi i Pacientit',
  subtitle: 'Ju lutemi plotësoni të gjitha informacionet e kërkuara',
  personalInfo: 'Informacion Personal',
  medicalInfo: 'Informacion Mjekësor',
  required: 'E domosdoshme',
  fields: {
    firstName: 'Emri',
    firstNamePlaceholder: 'Shkruani emrin',
    lastName: 'Mbiemri',
    lastNamePlaceholder: 'Shkruani mbiemrin',
    personalNumber: 'Numri Personal',
    personalNumberPlaceholder: 'Shkruani numrin personal',
    dateOfBirth: 'Data e Lindjes',
    gender: 'Gjinia',
    male: 'Mashkull',
    female: 'Femër',
    other: 'Tjetër',
    phone: 'Numri i Telefonit',
    phonePlaceholder: '+383 XX XXX XXX',
    city: 'Qyteti',
    cityPlaceholder: 'Qyteti',
    email: 'Email',
    emailPlaceholder: 'emri.mbiemri@shembull.com',
    bloodType: 'Grupi i Gjakut',
    bloodTypePlaceholder: 'Zgjidhni grupin e gjakut',
    allergies: 'Alergji të Njohura',
    allergiesPlaceholder: 'Listoni çdo alergjі të njohur...',
    medicalHistory: 'Historia Mjekësore',
    medicalHistoryPlaceholder: 'Historia e shkurtër mjekësore, gjendje kronike, etj...',
  },
  buttons: {
    reset: 'Pastro',
    register: 'Regjistro Pacientin',
    registering: 'Duke regjistruar...',
  },
  messages: {
    success: 'Pacienti u regjistrua me sukses!',
    error: 'Dështoi regjistrimi i pacientit. Ju lutemi provoni përsëri.',
    duplicatePersonalNumber: 'Një pacient me këtë numër personal tashmë ekziston.',
  },
};

const scheduleVisit: TranslationTree['scheduleVisit'] = {
  title: 'Orari',
  subtitle: 'Kliko mbi cilëndo hapësirë kohore për të planifikuar vizitë',
  clickDayHint: 'Kliko mbi cilëndo hapësirë kohore për të planifikuar vizitë të re',
  scheduled: 'planifikuar',
  upcoming: 'Vizitat e Ardhshme',
  noUpcoming: 'Nuk ka vizita të ardhshme',
  registeredPatient: 'Pacient i regjistruar',
  newVisitFor: 'Vizitë e re — {{date}}',
  required: 'E domosdoshme',
  fields: {
    linkPatient: 'Lidh me pacient të regjistruar (opsionale)',
    linkPatientHint: 'Kërko sipas emrit, telefonit ose numrit personal',
    linkPatientPlaceholder: 'Kërko pacientë...',
    name: 'Emri i Pacientit',
    namePlaceholder: 'Emri i plotë',
    phone: 'Numri i Telefonit',
    phonePlaceholder: '+383 XX XXX XXX',
    vitals: 'Shenjat Vitale (opsionale)',
    bp: 'Presioni i Gjakut',
    bpPlaceholder: '120/80',
    heartRate: 'Rrahjet e Zemrës',
    heartRatePlaceholder: 'rr/min',
    temperature: 'Temperatura',
    temperaturePlaceholder: '°C',
    spo2: 'SpO₂',
    spo2Placeholder: '%',
    weight: 'Pesha',
    weightPlaceholder: 'kg',
  },
  buttons: {
    newEncounter: 'Vizitë e Re',
    schedule: 'Shto',
    scheduling: 'Duke planifikuar...',
    cancel: 'Anulo',
    close: 'Mbyll',
    cancelVisit: 'Anulo Vizitën',
    cancelling: 'Duke anuluar...',
  },
  messages: {
    error: 'Dështoi planifikimi i vizitës. Ju lutemi provoni përsëri.',
  },
};

const patientList: TranslationTree['patientList'] = {
  title: 'Lista e Pacientëve',
  addPatient: 'Shto Pacient',
  searchPlaceholder: 'Kërko pacientë sipas emrit, mbiemrit, numrit personal...',
  totalPatients: '{{count}} pacientë gjithsej',
  loading: 'Duke u ngarkuar...',
  noPatients: 'Nuk ka pacientë të regjistruar',
  noResults: 'Nuk u gjet asnjë pacient që përputhet me kërkimin tuaj',
  addFirstPatient: 'Shto Pacientin e Parë',
  table: {
    name: 'Emri',
    personalNumber: 'Numri Personal',
    dateOfBirth: 'Data e Lindjes',
    gender: 'Gjinia',
    phone: 'Telefoni',
    city: 'Qyteti',
    actions: 'Veprimet',
  },
  view: 'Shiko',
  page: 'Faqja {{page}} nga {{total}}',
  messages: {
    loadError: 'Dështoi ngarkimi i pacientëve',
  },
};

const update: TranslationTree['update'] = {
  title: 'Përditësim i disponueshëm',
  body: 'Një version i ri ({{version}}) është i disponueshëm. Përditësoni tani për përmirësimet më të fundit.',
  mandatoryNote: 'Ky është një përditësim i detyrueshëm.',
  updateNow: 'Përditëso tani',
  later: 'Më vonë',
  retry: 'Provo përsëri',
  downloading: 'Duke shkarkuar përditësimin…',
  downloadingPct: 'Duke shkarkuar përditësimin… {{pct}}%',
  failed: 'Përditësimi nuk u instalua. Ju lutemi provoni përsëri.',
};

const about: TranslationTree['about'] = {
  title: 'Informacion',
  subtitle: 'Sanelo — Sistemi i Menaxhimit të Klinikës',
  developer: {
    title: 'Rreth Zhvilluesit',
    bio:
      'Sanelo ndërtohet dhe mirëmbahet nga Varnel Studios, një studio e vogël softueri me më shumë se ' +
      'dhjetë vjet përvojë në ndërtimin e softuerit për biznese. Synimi ynë është softuer praktik për ' +
      'profesionistët e shëndetësisë, që është i shpejtë, i mban të dhënat e pacientëve private në ' +
      'kompjuterin tuaj dhe është i lehtë për t’u përdorur, pa abonime të kushtueshme apo konfigurime ' +
      'të ndërlikuara të IT-së.',
  },
  contact: {
    title: 'Keni Nevoja Specifike?',
    description:
      'Nëse keni kërkesa specifike për klinikën ose spitalin tuaj — flukse pune të personalizuara, ' +
      'integrime, raporte apo çdo gjë tjetër — mos hezitoni të kontaktoni. Jam i disponueshëm për ' +
      'zhvillim të personalizuar sipas nevojave tuaja.',
    largerClinic:
      'Drejtoni një klinikë më të madhe, me recepsion, disa mjekë dhe radhë pacientësh për të ' +
      'menaxhuar? Një version online i Sanelos po ndërtohet për klinika si e juaja. Na kontaktoni për të ' +
      'mësuar më shumë.',
  },
};

export const sqTranslation: TranslationTree = {
  nav,
  home,
  patientRegistration,
  scheduleVisit,
  patientList,
  update,
  about,
};
